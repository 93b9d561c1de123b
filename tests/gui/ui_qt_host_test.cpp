// QtHost, the Qt side of core's Host: message boxes, prompts, progress sinks, report
// windows, life-cycle windows, refresh hooks and yield.

#include "gui_test_util.h"
#include "ui/dialogs/frm_add.h"
#include "ui/dialogs/frm_copy.h"
#include "ui/dialogs/frm_end.h"
#include "ui/dialogs/frm_error.h"
#include "ui/dialogs/frm_inv_files.h"
#include "ui/dialogs/frm_log.h"
#include "ui/dialogs/frm_splash.h"
#include "ui/dialogs/qt_host.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace korvi {
namespace {

using guitest::FlushDeletes;
using guitest::WhenModalAppears;

class QtHostTest : public ::testing::Test {
protected:
    QtHostTest()
    {
        host.setExitHandler([this] { ++exits; });
    }
    void TearDown() override { FlushDeletes(); }

    // Each test gets a fresh host, so no window, hook or factory carries over from an earlier
    // test.
    QtHost host;
    // Counts calls to the exit handler set in the constructor. Because of that handler, quit() is
    // observed here and does not end the test process: the unload test expects exactly 1.
    int exits = 0;
};

// Records what the box showed. The timer callback fills it in while the box is modal, and the test
// reads it after messageBox has returned.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Stays NoButton when the box has no default button, so a test can tell "no default" apart
    // from a real one.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Arms a timer that records the next message box and presses `press` on it.
std::shared_ptr<SeenBox> PressOnNextBox(QMessageBox::StandardButton press)
{
    // A shared pointer, because the callback runs later inside the modal loop. A reference to a
    // local here would dangle once this function returns, while the caller still needs the record.
    auto seen = std::make_shared<SeenBox>();
    // The callback runs while host.messageBox is blocked in its modal loop, so clicking a button
    // is what lets the call return to the test.
    WhenModalAppears([seen, press](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        // defaultButton() is null when the box names none; the recorded default then stays
        // NoButton.
        if (auto* def = box->defaultButton())
            seen->defaultButton = box->standardButton(def);
        // button(press) is null when the box lacks that standard button, which means the host
        // built a different button set than the test expects.
        QAbstractButton* b = box->button(press);
        ASSERT_NE(b, nullptr);
        // The click closes the box; messageBox then maps the pressed standard button to the
        // MsgAnswer that the test compares.
        b->click();
    });
    return seen;
}

// Each block arms a new press before its call, since one arming handles only the next box that
// appears.
TEST_F(QtHostTest, MessageBoxShowsTitleTextButtonsAndIconAndReturnsTheAnswer)
{
    auto seen = PressOnNextBox(QMessageBox::Ok);
    EXPECT_EQ(host.messageBox("This file already exists in the DB", MsgButtons::OK, MsgIcon::None,
                              kProgramTitle),
              MsgAnswer::OK);
    EXPECT_EQ(seen->title, "Korvi");
    EXPECT_EQ(seen->text, "This file already exists in the DB");
    EXPECT_EQ(seen->icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    seen = PressOnNextBox(QMessageBox::No);
    EXPECT_EQ(host.messageBox("Delete?", MsgButtons::YesNo, MsgIcon::Question, "Confirm"),
              MsgAnswer::No);
    EXPECT_EQ(seen->title, "Confirm");
    EXPECT_EQ(seen->icon, QMessageBox::Question);
    EXPECT_EQ(seen->buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen->defaultButton, QMessageBox::Yes); // none named: the first of the set

    seen = PressOnNextBox(QMessageBox::Retry);
    EXPECT_EQ(host.messageBox("Insert the stick", MsgButtons::RetryCancel, MsgIcon::Exclamation,
                              kProgramTitle),
              MsgAnswer::Retry);
    // MsgIcon::Exclamation is shown with Qt's Warning icon, the same mapping that IconFor checks
    // below.
    EXPECT_EQ(seen->icon, QMessageBox::Warning);

    seen = PressOnNextBox(QMessageBox::Ignore);
    EXPECT_EQ(host.messageBox("?", MsgButtons::AbortRetryIgnore, MsgIcon::Critical, kProgramTitle),
              MsgAnswer::Ignore);
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
    EXPECT_EQ(seen->buttons, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);

    seen = PressOnNextBox(QMessageBox::Cancel);
    EXPECT_EQ(host.messageBox("?", MsgButtons::YesNoCancel, MsgIcon::Information, ""),
              MsgAnswer::Cancel);
    EXPECT_EQ(seen->title, "Korvi"); // an empty title is the program's
    EXPECT_EQ(seen->icon, QMessageBox::Information);
}

// Each case names a default (or none) and checks which button Enter presses and what messageBox
// returns for it.
TEST_F(QtHostTest, EnterOnAQuestionThatDeletesAnswersNo)
{
    // The named default is the button Enter presses; one the set lacks is ignored.
    struct Case {
        MsgButtons buttons;
        // nullopt means no default is named, and the box picks the first button of its set.
        std::optional<MsgAnswer> named;
        QMessageBox::StandardButton def;
        // The answer that messageBox returns when Enter is pressed on the box.
        MsgAnswer enter;
    } cases[] = {
        {MsgButtons::YesNo, MsgAnswer::No, QMessageBox::No, MsgAnswer::No},
        {MsgButtons::YesNoCancel, MsgAnswer::No, QMessageBox::No, MsgAnswer::No},
        {MsgButtons::YesNo, std::nullopt, QMessageBox::Yes, MsgAnswer::Yes},
        {MsgButtons::OK, MsgAnswer::No, QMessageBox::Ok, MsgAnswer::OK},
    };
    for (const Case& c : cases) {
        // The button set is traced as its number. Two cases share YesNo, so their failures are
        // told apart by the order of the traces.
        SCOPED_TRACE(static_cast<int>(c.buttons));
        // Shared so the callback can write the default it saw; the loop reads it only after
        // messageBox returns.
        auto def = std::make_shared<QMessageBox::StandardButton>(QMessageBox::NoButton);
        WhenModalAppears([def](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            if (auto* b = box->defaultButton())
                *def = box->standardButton(b);
            // Return presses the box's default button, which closes it and produces the answer
            // checked below.
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(host.messageBox("Delete?", c.buttons, MsgIcon::None, kProgramTitle, c.named),
                  c.enter);
        // In the last case the named No is not in the OK set, so the box falls back to Ok and
        // Enter answers OK.
        EXPECT_EQ(*def, c.def);
    }
}

// The static mapping helpers are checked directly, with no box shown.
TEST(QtHostMapping, ButtonsAndAnswers)
{
    EXPECT_EQ(QtHost::ButtonsFor(MsgButtons::OKCancel), QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(QtHost::AnswerFor(QMessageBox::Yes, MsgButtons::YesNo), MsgAnswer::Yes);
    EXPECT_EQ(QtHost::AnswerFor(QMessageBox::Abort, MsgButtons::AbortRetryIgnore),
              MsgAnswer::Abort);
    // Closed without a button.
    EXPECT_EQ(QtHost::AnswerFor(QMessageBox::NoButton, MsgButtons::OK), MsgAnswer::OK);
    // With no button pressed, the answer falls to the set's closing choice. It is OK for OK alone,
    // Cancel for OKCancel and No for YesNo.
    EXPECT_EQ(QtHost::AnswerFor(QMessageBox::NoButton, MsgButtons::OKCancel), MsgAnswer::Cancel);
    EXPECT_EQ(QtHost::AnswerFor(QMessageBox::NoButton, MsgButtons::YesNo), MsgAnswer::No);
    EXPECT_EQ(QtHost::IconFor(MsgIcon::Exclamation), QMessageBox::Warning);
    // With no named default, the first button of the set is the default: Retry for RetryCancel.
    EXPECT_EQ(QtHost::DefaultButtonFor(MsgButtons::RetryCancel), QMessageBox::Retry);
}

// No WhenModalAppears is armed in this test, so the calls pass only if the hook answers in place
// of a dialog.
TEST_F(QtHostTest, MessageBoxHookAnswersWithoutADialog)
{
    std::vector<MessageBoxRequest> asked;
    // The hook gets the whole request, and whatever it returns is the answer messageBox gives
    // back.
    host.setMessageBoxHook([&](const MessageBoxRequest& r) {
        asked.push_back(r);
        return MsgAnswer::Yes;
    });
    EXPECT_EQ(host.messageBox("Sure?", MsgButtons::YesNo, MsgIcon::Question, kProgramTitle),
              MsgAnswer::Yes);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Sure?");
    // kProgramTitle reaches the hook already resolved, the same text the real box shows as its
    // title.
    EXPECT_EQ(asked[0].title, "Korvi");
    EXPECT_EQ(asked[0].buttons, MsgButtons::YesNo);
    // No default was named, so the request carries nullopt rather than the Yes that a shown box
    // would make its default.
    EXPECT_EQ(asked[0].defaultAnswer, std::nullopt);
    // The fifth argument names No as the default, and the hook sees it in defaultAnswer.
    host.messageBox("Delete?", MsgButtons::YesNo, MsgIcon::None, kProgramTitle, MsgAnswer::No);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].defaultAnswer, MsgAnswer::No);
}

TEST_F(QtHostTest, InputBoxReturnsTheTextOrNothingOnCancel)
{
    QString seenLabel, seenTitle, seenDefault;
    // The callback reads the label, title and preset text the dialog shows, then types a new value
    // and accepts it.
    WhenModalAppears([&](QWidget* modal) {
        auto* dlg = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(dlg, nullptr);
        seenLabel = dlg->labelText();
        seenTitle = dlg->windowTitle();
        seenDefault = dlg->textValue();
        dlg->setTextValue("My Group");
        // accept() ends the modal dialog, and inputBox returns the edited text rather than the
        // preset one.
        dlg->accept();
    });
    EXPECT_EQ(host.inputBox("Enter a name for the group", kProgramTitle, "New Group"),
              std::optional<std::string>("My Group"));
    EXPECT_EQ(seenLabel, "Enter a name for the group");
    EXPECT_EQ(seenTitle, "Korvi");
    EXPECT_EQ(seenDefault, "New Group");

    // reject() stands for Cancel. inputBox then returns nullopt, which is distinct from an empty
    // string, so an empty answer and a cancel stay apart.
    WhenModalAppears([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(host.inputBox("Name?", "Title", ""), std::nullopt);

    // With an input hook set, no dialog appears; the hook's result comes back unchanged, here the
    // preset "x" plus "!".
    host.setInputBoxHook(
        [](const InputBoxRequest& r) -> std::optional<std::string> { return r.defaultText + "!"; });
    EXPECT_EQ(host.inputBox("Name?", kProgramTitle, "x"), std::optional<std::string>("x!"));
}

TEST_F(QtHostTest, AddProgressDrivesTheAddingWindowAndItsCancelFlag)
{
    // One AddProgress reference is held for the whole test, while the window behind it is replaced
    // below.
    AddProgress& add = host.addProgress();
    add.show();
    // addIfLoaded only looks: it returns null when no window exists and never creates one.
    QPointer<frmAdd> w = host.windows().addIfLoaded();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    add.setPath("/music/a.mp3");
    EXPECT_EQ(w->labPath()->text(), "/music/a.mp3");
    EXPECT_FALSE(add.cancelled());

    // Cancel sets the operation's cancel flag; the window shows it as chkExit ticked.
    QTest::mouseClick(w->cmdCancel(), Qt::LeftButton);
    EXPECT_TRUE(add.cancelled());
    EXPECT_TRUE(w->chkExit()->isChecked());

    // The scan closes the window on cancel; within the same operation the flag stays.
    add.close();
    // After close the registry forgets the window at once, even though its deletion is deferred.
    EXPECT_TRUE(host.windows().addIfLoaded().isNull());
    add.setPath("/music/b.mp3"); // touched again: a fresh window, not shown
    QPointer<frmAdd> again = host.windows().addIfLoaded();
    ASSERT_TRUE(again);
    EXPECT_NE(again, w);
    EXPECT_FALSE(again->isVisible());
    EXPECT_FALSE(again->chkExit()->isChecked());
    // The cancel flag belongs to the progress object, not the window, so it survives the window
    // being replaced within one operation.
    EXPECT_TRUE(add.cancelled());

    // The next operation starts clear.
    add.show();
    // show() starts a new operation, which clears the flag left by the earlier cancel.
    EXPECT_FALSE(add.cancelled());
    // show() reuses the already loaded, hidden window instead of making another.
    EXPECT_TRUE(again->isVisible());
    QTest::mouseClick(again->cmdCancel(), Qt::LeftButton);
    EXPECT_TRUE(add.cancelled());
    add.close();
}

TEST_F(QtHostTest, BackgroundScanWritesThePathWithoutShowingTheWindow)
{
    // setPath alone loads the window without showing it, which is how a background scan reports a
    // path.
    host.addProgress().setPath("/watch/x.jpg");
    QPointer<frmAdd> w = host.windows().addIfLoaded();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->labPath()->text(), "/watch/x.jpg");
}

TEST_F(QtHostTest, TransferProgressStartsEachTransferInTheDesignedState)
{
    TransferProgress& copy = host.transferProgress();
    // start() loads the copy window and shows it.
    copy.start();
    QPointer<frmCopy> w = host.windows().copyIfLoaded();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    copy.setFile("Album");
    copy.setSubFile("/m/01.mp3");
    // setCurrent(3, 10) sets the current bar to 3 out of a maximum of 10.
    copy.setCurrent(3, 10);
    copy.setTotal(1, 2);
    EXPECT_EQ(w->labFile()->text(), "Album");
    EXPECT_EQ(w->labSubFile()->text(), "/m/01.mp3");
    EXPECT_EQ(w->pgbCurr()->value(), 3);
    EXPECT_EQ(w->pgbCurr()->maximum(), 10);
    EXPECT_EQ(w->pgbTotal()->value(), 1);
    // close() returns false while the transfer is unfinished, and the window stays up.
    EXPECT_FALSE(w->close()); // the user cannot close it mid-transfer
    EXPECT_TRUE(w->isVisible());

    // A finish text replaces the label's designed "Finished!" and enables OK.
    copy.finish("The transfer was cancelled");
    EXPECT_FALSE(w->labFinish()->isHidden());
    EXPECT_EQ(w->labFinish()->text(), "The transfer was cancelled");
    EXPECT_TRUE(w->cmdOK()->isEnabled());

    // The next transfer, with the old window still up: a fresh one.
    copy.start();
    // A start() while the finished window is still up makes a fresh window in its designed state:
    // finish label and OK hidden, OK disabled, file label empty.
    QPointer<frmCopy> next = host.windows().copyIfLoaded();
    ASSERT_TRUE(next);
    EXPECT_NE(next, w);
    EXPECT_TRUE(next->labFinish()->isHidden());
    EXPECT_TRUE(next->cmdOK()->isHidden());
    EXPECT_FALSE(next->cmdOK()->isEnabled());
    EXPECT_TRUE(next->labFile()->text().isEmpty());
    // The replaced window was only scheduled for deletion; it is gone once deferred deletes run.
    FlushDeletes();
    EXPECT_TRUE(w.isNull());
}

// Each showErrorWindow call makes its own frmError; the registry lists them in call order.
TEST_F(QtHostTest, TwoErrorReasonsGiveTwoWindows)
{
    host.showErrorWindow("The following files could not be found:", {"/a.mp3", "/b.mp3"});
    host.showErrorWindow("The following files are not supported:", {"/c.xyz"});
    const QList<frmError*> windows = host.windows().errorWindows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_TRUE(windows[1]->isVisible());
    EXPECT_EQ(windows[0]->labText()->text(), "The following files could not be found:");
    EXPECT_EQ(windows[0]->items(), (QStringList{"/a.mp3", "/b.mp3"}));
    EXPECT_EQ(windows[1]->labText()->text(), "The following files are not supported:");
    EXPECT_EQ(windows[1]->items(), QStringList{"/c.xyz"});

    // OK closes only its own window, and the registry's list drops just that one.
    QTest::mouseClick(windows[0]->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(host.windows().errorWindows(), QList<frmError*>{windows[1]});
}

// showInvalidFiles adds to the open window rather than making a second one.
TEST_F(QtHostTest, InvalidFilesCollectUntilTheWindowCloses)
{
    host.showInvalidFiles({"a.wma", "b.ogg"});
    host.showInvalidFiles({"c.flac"});
    QPointer<frmInvFiles> w = host.windows().invFilesIfLoaded();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->items(), (QStringList{"a.wma", "b.ogg", "c.flac"}));
    QTest::mouseClick(w->cmdOK(), Qt::LeftButton);
    // Once OK has closed the window, the next call starts a fresh, empty one.
    host.showInvalidFiles({"d.wav"});
    ASSERT_TRUE(host.windows().invFilesIfLoaded());
    EXPECT_EQ(host.windows().invFilesIfLoaded()->items(), QStringList{"d.wav"});
}

TEST_F(QtHostTest, SplashAndSavingWindows)
{
    host.showSplash();
    QPointer<frmSplash> splash = host.windows().splashIfLoaded();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    // closeSplash hides the splash and also drops it from the registry.
    host.closeSplash();
    // The check holds whether the splash is already deleted (null pointer) or only hidden.
    EXPECT_FALSE(splash && splash->isVisible());
    EXPECT_TRUE(host.windows().splashIfLoaded().isNull());

    host.showSaving();
    QPointer<frmEnd> end = host.windows().endIfLoaded();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->isVisible());
    // showSaving loads frmEnd and shows it with its "Saving DB..." text.
    EXPECT_EQ(end->lblEnd()->text(), "Saving DB...");
}

TEST_F(QtHostTest, MainWindowComesFromTheFactoryAndUnloadClosesAllInLoadOrder)
{
    host.showMainWindow(); // no factory yet: nothing happens
    EXPECT_EQ(host.mainWindow(), nullptr);

    int made = 0;
    // The factory's window is named "frmMain" so that it can be picked out in the destruction
    // order recorded below.
    host.setMainWindowFactory([&made] {
        ++made;
        auto* w = new QWidget;
        w->setObjectName("frmMain");
        return w;
    });
    // The splash is shown and closed first; since closeSplash drops it from the registry, it is
    // not among the windows unloaded below.
    host.showSplash();
    host.closeSplash();
    host.showMainWindow();
    ASSERT_NE(host.mainWindow(), nullptr);
    EXPECT_TRUE(host.mainWindow()->isVisible());
    // A second call while the main window lives does not call the factory again, so made stays 1.
    host.showMainWindow();
    EXPECT_EQ(made, 1);

    host.windows().log().show();
    host.transferProgress().start(); // a transfer still running
    host.showErrorWindow("Heading", {"x"});
    host.showSaving();

    std::vector<QString> closed;
    // The recorder is the connections' context object. Deleting it after the flush cuts the
    // lambdas that hold closed by reference before closed goes out of scope.
    auto* recorder = new QObject;
    // The name is captured at connect time, because the destroyed signal comes from QObject's
    // destructor, after the widget parts are already torn down.
    for (QWidget* w : host.windows().loadedWindows()) {
        QObject::connect(w, &QObject::destroyed, recorder,
                         [&closed, name = w->objectName()] { closed.push_back(name); });
    }
    // The registry empties at once; the windows themselves are destroyed only when deferred
    // deletes are flushed.
    host.unloadAllWindows();
    EXPECT_TRUE(host.windows().loadedWindows().isEmpty());
    FlushDeletes();
    delete recorder;
    // Destruction follows load order, from the main window through the saving window. The copy
    // window is destroyed even though its transfer never finished.
    EXPECT_EQ(closed, (std::vector<QString>{"frmMain", "frmLog", "frmCopy", "frmError", "frmEnd"}));
    // mainWindow() goes null once the main window has been unloaded.
    EXPECT_EQ(host.mainWindow(), nullptr);

    // quit() calls the exit handler exactly once and records that a quit was requested.
    host.quit();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(host.quitRequested());
}

TEST_F(QtHostTest, StartWizardNeedsAFactory)
{
    // Without a factory showStartWizard returns false and loads nothing.
    EXPECT_FALSE(host.showStartWizard());
    host.setStartWizardFactory([] {
        auto* w = new QWidget;
        w->setObjectName("frmStartWizard");
        return w;
    });
    EXPECT_TRUE(host.showStartWizard());
    // The wizard is the only window the registry knows; no main window or splash came with it.
    ASSERT_EQ(host.windows().loadedWindows().size(), 1);
    EXPECT_TRUE(host.windows().loadedWindows().front()->isVisible());
}

TEST_F(QtHostTest, RefreshCallsReachTheMainWindowWhileItLives)
{
    struct Window : QWidget, MainWindowRefresh {
        std::vector<std::string> calls;
        void refreshCats() override { calls.push_back("cats"); }
        void refreshPSPCats() override { calls.push_back("pspcats"); }
        void refreshPSPStatus() override { calls.push_back("status"); }
        void fillList() override { calls.push_back("fill"); }
        void backScanRunning(bool on) override { calls.push_back(on ? "scan" : "scanned"); }
    };
    host.refreshCats(); // no window: nothing happens
    auto* window = new Window;
    // From here on, the host forwards its refresh calls to this object.
    host.setMainWindowRefresh(window);
    host.refreshCats();
    host.refreshPSPCats();
    host.refreshPSPStatus();
    host.fillList();
    host.backScanRunning(true);
    // backScanRunning(false) is recorded as "scanned", so both states of the call show in the
    // list.
    host.backScanRunning(false);
    EXPECT_EQ(window->calls,
              (std::vector<std::string>{"cats", "pspcats", "status", "fill", "scan", "scanned"}));
    // Nothing unregisters the window before it is deleted, so the calls below pass only if the
    // host notices on its own that the window is gone.
    delete window;
    host.refreshCats(); // the host outlives the window
    host.fillList();
}

TEST_F(QtHostTest, StyleRecordIsReadAtEachLoad)
{
    // A local record with the field names the host reads through bindStyle.
    struct Style {
        std::string FontName = "Verdana";
        std::int32_t BackColor1 = -1;
        std::int32_t BackColor2 = -1;
    } style;
    host.bindStyle(style);
    style.FontName = "Tahoma"; // set after binding, before the window loads
    host.addProgress().show();
    // The font is applied to frmAdd's Label2 when the window loads, so the value read is the one
    // current at that moment.
    EXPECT_EQ(host.windows().addIfLoaded()->Label2()->font().families().value(0), "Tahoma");
    host.addProgress().close();
}

TEST(QtHostQuit, WithoutALoopTheQuitWaitsForTheLoopToStart)
{
    QtHost host;
    host.quit(); // start-up failed: no loop runs yet
    EXPECT_TRUE(host.quitRequested());
    // The program's loop ends as soon as it starts.
    bool timedOut = false;
    QTimer guard; // gone with the test, so it cannot end a later test's loop
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        // The guard fires only if the loop fails to end on its own. Its exit code 1 keeps that
        // case apart from the expected 0.
        QCoreApplication::exit(1);
    });
    guard.start(3000);
    // exec() returns 0 because the pending quit ends the loop as soon as it starts.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

// whenIdle runs its follow-up once the work is idle, while the loop keeps turning; a
// host that is gone before then runs nothing (its program state may be gone with it).
TEST(QtHostWhenIdle, RunsOnceIdleAndNeverAfterTheHostIsGone)
{
    bool idle = false;
    int ran = 0;
    {
        QtHost host;
        // The follow-up only counts its runs; idle is false here, so the first check must not run
        // it.
        host.whenIdle([&idle] { return idle; }, std::chrono::seconds(30), [&ran] { ++ran; });
        // Nothing runs synchronously inside whenIdle while the predicate is false.
        EXPECT_EQ(ran, 0);
        idle = true;
        // qWaitFor spins the event loop, which is what lets the host's idle check run and call the
        // follow-up.
        EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran == 1; }, 10000));

        idle = false;
        // A second follow-up is armed while busy, and then the host is destroyed at the end of the
        // block.
        host.whenIdle([&idle] { return idle; }, std::chrono::seconds(30), [&ran] { ++ran; });
    }
    idle = true;
    // Work turns idle only after the host is gone; 200 ms of event processing gives any leftover
    // check the chance to run, and ran must stay 1.
    QTest::qWait(200);
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace korvi
