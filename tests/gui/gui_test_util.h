#pragma once
// Helpers for the GUI tests: deferred deletes, answering modal dialogs from a timer,
// and a layout check that no two visible controls overlap.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace korvi::guitest {

// Tests that the window's thread never waits on a stick or a disk that stopped answering
// allow it pauses up to kHeldMs: far above what a loaded machine adds, far below how
// long such a stick stays stopped (a fake volume until the test lets it go, or the
// volumes' ten-second time limit; a frozen FUSE stick kFrozenFor at least), so that only
// a wait on the stick goes over.
inline constexpr qint64 kHeldMs = 5000;
inline constexpr std::chrono::seconds kFrozenFor{15};

// The longest pause between the ticks of a 50 ms timer on the window's thread since
// it was made: what a wait on the window's thread holds up.
class TickGaps {
public:
    TickGaps()
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        timer_.start(50);
    }
    qint64 longest() const { return std::max(longest_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Runs the deletes that closed windows (WA_DeleteOnClose) and deleteLater() queued.
inline void FlushDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Calls `act` with the first modal window that appears (polled every 10 ms). Arm it
// before the call that opens the modal dialog. While that window stays open, `act` is
// tried again every 300 ms (a file dialog may still be reading its folder). Past
// `timeoutMs`, a watchdog rejects whatever modal window is open, so a test fails instead
// of hanging. The returned flag tells afterwards whether `act` ran.
inline std::shared_ptr<bool> WhenModalAppears(std::function<void(QWidget*)> act,
                                              int timeoutMs = 10000)
{
    struct State {
        QPointer<QWidget> handled;
        QElapsedTimer sinceAct;
        bool done = false;
    };
    auto ran = std::make_shared<bool>(false);
    auto state = std::make_shared<State>();
    auto* poll = new QTimer;
    auto* watchdog = new QTimer;
    auto finish = [poll, watchdog, state] {
        state->done = true;
        poll->stop();
        watchdog->stop();
        poll->deleteLater();
        watchdog->deleteLater();
    };
    QObject::connect(poll, &QTimer::timeout, [act, ran, state, finish] {
        if (state->done)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (state->sinceAct.isValid()) {
            if (!state->handled || !state->handled->isVisible()) {
                finish();
            } else if (state->sinceAct.elapsed() > 300 && modal == state->handled) {
                state->sinceAct.restart();
                act(modal);
            }
            return;
        }
        if (modal && modal->isVisible()) {
            state->handled = modal;
            state->sinceAct.start();
            *ran = true;
            act(modal);
        }
    });
    QObject::connect(watchdog, &QTimer::timeout, [watchdog, state, finish] {
        if (state->done)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            finish();
            return;
        }
        ADD_FAILURE() << "a modal window was still open after the test's time: rejected";
        if (auto* dlg = qobject_cast<QDialog*>(modal))
            dlg->reject();
        else
            modal->close();
        watchdog->start(100); // again, for a modal window behind it
    });
    poll->start(10);
    watchdog->setSingleShot(true);
    watchdog->start(timeoutMs);
    return ran;
}

// Every pair of visible sibling widgets inside `window` (at any depth) that overlap,
// and every visible widget that sticks out of its parent, as readable lines.
inline std::vector<std::string> LayoutProblems(const QWidget* window)
{
    std::vector<std::string> problems;
    auto name = [](const QWidget* w) {
        return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                          : w->objectName())
            .toStdString();
    };
    std::function<void(const QWidget*)> walk = [&](const QWidget* parent) {
        std::vector<const QWidget*> kids;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && !w->isHidden())
                kids.push_back(w);
        }
        for (std::size_t i = 0; i < kids.size(); ++i) {
            if (!parent->rect().contains(kids[i]->geometry()))
                problems.push_back(name(kids[i]) + " sticks out of " + name(parent));
            for (std::size_t j = i + 1; j < kids.size(); ++j) {
                if (kids[i]->geometry().intersects(kids[j]->geometry()))
                    problems.push_back(name(kids[i]) + " overlaps " + name(kids[j]));
            }
        }
        for (const QWidget* k : kids) {
            // Composite controls lay out their own parts.
            if (k->inherits("QAbstractScrollArea") || k->inherits("QComboBox") ||
                k->inherits("QAbstractSpinBox"))
                continue;
            walk(k);
        }
    };
    walk(window);
    return problems;
}

} // namespace korvi::guitest
