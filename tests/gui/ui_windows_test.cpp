// The seven small windows, the splash window and the window registry:
// captions, controls by their object names, buttons and lifetimes.

#include "controls/elided_label.h"
#include "controls/line_control.h"
#include "controls/twips.h"
#include "gui_test_util.h"
#include "ui/dialogs/frm_about.h"
#include "ui/dialogs/frm_add.h"
#include "ui/dialogs/frm_copy.h"
#include "ui/dialogs/frm_end.h"
#include "ui/dialogs/frm_error.h"
#include "ui/dialogs/frm_inv_files.h"
#include "ui/dialogs/frm_log.h"
#include "ui/dialogs/frm_splash.h"
#include "ui/dialogs/window_registry.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

namespace korvi {
namespace {

using guitest::FlushDeletes;
using guitest::LayoutProblems;

// Finds a named child of type T. A missing one is reported with both names, and the null result is
// still returned so the test goes on.
template <class T> T* Child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << "no " << name << " in " << w->objectName().toStdString();
    return c;
}

// Each test gets a fresh registry, so windows loaded in one test never show up in another.
class Windows : public ::testing::Test {
protected:
    // Windows closed during the test are deleted here, before the registry member itself is
    // destroyed.
    void TearDown() override { FlushDeletes(); }
    WindowRegistry reg;
};

TEST_F(Windows, AddWindowCaptionControlsAndCancel)
{
    frmAdd& w = reg.add();
    w.show();
    EXPECT_EQ(w.windowTitle(), "Adding to DB");
    EXPECT_EQ(Child<QLabel>(&w, "Label2")->text(), "Adding:-");
    EXPECT_EQ(Child<QLabel>(&w, "labPath")->text(), "Label1"); // its design text
    auto* chk = Child<QCheckBox>(&w, "chkExit");
    EXPECT_EQ(chk->text(), "Check1");
    EXPECT_FALSE(chk->isChecked());
    auto* cancel = Child<QPushButton>(&w, "cmdCancel");
    EXPECT_EQ(cancel->text(), "Cancel");

    w.setPath("/music/a very long folder name/that goes on and on/song.mp3");
    EXPECT_EQ(w.labPath()->text(), "/music/a very long folder name/that goes on and on/song.mp3");

    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(chk->isChecked()); // Cancel ticks the flag
    EXPECT_TRUE(w.isVisible());    // and nothing else
    EXPECT_TRUE(LayoutProblems(&w).empty());
}

TEST_F(Windows, CopyWindowRefusesToCloseUntilFinished)
{
    frmCopy& w = reg.copy();
    w.show();
    EXPECT_EQ(w.windowTitle(), "Copying");
    EXPECT_EQ(Child<QGroupBox>(&w, "Frame1")->title(), "Copy Files");
    EXPECT_EQ(Child<QLabel>(&w, "Label3")->text(), "Copying:");
    Child<QLabel>(&w, "labFile");
    Child<QLabel>(&w, "labSubFile");
    EXPECT_EQ(Child<QLabel>(&w, "Label1")->text(), "Current File");
    EXPECT_EQ(Child<QLabel>(&w, "Label2")->text(), "Total Progress");
    Child<QProgressBar>(&w, "pgbCurr");
    Child<QProgressBar>(&w, "pgbTotal");
    auto* finish = Child<QLabel>(&w, "labFinish");
    auto* ok = Child<QPushButton>(&w, "cmdOK");
    EXPECT_EQ(finish->text(), "Finished!");
    EXPECT_EQ(ok->text(), "OK");
    // Before finish(), the finish label and OK are hidden and OK is disabled.
    EXPECT_TRUE(finish->isHidden());
    EXPECT_TRUE(ok->isHidden());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(LayoutProblems(&w).empty());

    w.setFile("Song Title");
    w.setSubFile("/music/song.mp3");
    // The current bar takes the maximum 2048 and the value 512 as given, since both fit in an int.
    w.setCurrent(512, 2048);
    w.setTotal(1, 4);
    EXPECT_EQ(w.labFile()->text(), "Song Title");
    EXPECT_EQ(w.labSubFile()->text(), "/music/song.mp3");
    EXPECT_EQ(w.pgbCurr()->maximum(), 2048);
    EXPECT_EQ(w.pgbCurr()->value(), 512);
    EXPECT_EQ(w.pgbTotal()->value(), 1);

    // The QPointer shows whether the refused close still led to deletion.
    QPointer<frmCopy> guard(&w);
    EXPECT_FALSE(w.close()); // refused mid-transfer
    // Flushing deferred deletes proves that the refused close did not schedule one.
    FlushDeletes();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(w.isVisible());
    // The registry still holds the same window after the refused close.
    EXPECT_EQ(reg.copyIfLoaded(), guard);

    // finish() reveals the finish label and enables OK, which also lifts the close refusal.
    w.finish();
    EXPECT_FALSE(finish->isHidden());
    EXPECT_FALSE(ok->isHidden());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(LayoutProblems(&w).empty());
    QTest::mouseClick(ok, Qt::LeftButton); // OK closes and destroys
    // The registry forgets the window at once; the window object is deleted only at the flush.
    EXPECT_TRUE(reg.copyIfLoaded().isNull());
    FlushDeletes();
    EXPECT_TRUE(guard.isNull());
}

// After finish(), a close from the title bar is accepted and the window is deleted.
TEST_F(Windows, CopyWindowClosesFromTheTitleBarOnceFinished)
{
    frmCopy& w = reg.copy();
    w.show();
    w.finish();
    QPointer<frmCopy> guard(&w);
    EXPECT_TRUE(w.close());
    FlushDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST(CopyBar, SixtyFourBitValuesAreScaledIntoTheBarsRange)
{
    // Values that fit in an int pass through unchanged.
    EXPECT_EQ(frmCopy::ScaleForBar(5, 10), std::make_pair(5, 10));
    EXPECT_EQ(frmCopy::ScaleForBar(20, 10), std::make_pair(10, 10)); // clamped
    // A value of 0 with a maximum of 0 becomes 0 of 1.
    EXPECT_EQ(frmCopy::ScaleForBar(0, 0), std::make_pair(0, 1));     // not a busy bar
    const std::uint64_t big = 8ull * 1024 * 1024 * 1024;             // 8 GB
    // 8 GB is beyond INT_MAX, so value and maximum are scaled by the same factor. The maximum ends
    // within int but above a quarter of INT_MAX, and half the total stays half the bar.
    const auto [v, m] = frmCopy::ScaleForBar(big / 2, big);
    EXPECT_LE(m, INT_MAX);
    EXPECT_GT(m, INT_MAX / 4);
    EXPECT_EQ(v, m / 2);
}

TEST_F(Windows, SavingWindowHasNoCaption)
{
    frmEnd& w = reg.end();
    w.show();
    EXPECT_TRUE(w.windowTitle().isEmpty());
    // The saving window has no frame as well as no title.
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(Child<QLabel>(&w, "Picture1")->pixmap().isNull());
    EXPECT_EQ(Child<QLabel>(&w, "lblEnd")->text(), "Saving DB...");
    EXPECT_TRUE(LayoutProblems(&w).empty());
}

TEST_F(Windows, InvalidFilesWindow)
{
    frmInvFiles& w = reg.invFiles();
    // Items added before show() are already in the list when the window appears.
    w.addItem("a.wma");
    w.addItem("b.ogg");
    w.show();
    EXPECT_EQ(w.windowTitle(), "Invalid Files");
    EXPECT_EQ(Child<QLabel>(&w, "Label1")->text(),
              "The following items were not added to the DB, as they are not supported by your "
              "PSP and/or Korvi");
    EXPECT_EQ(Child<QListWidget>(&w, "lstItems")->count(), 2);
    auto* ok = Child<QPushButton>(&w, "cmdOK");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(LayoutProblems(&w).empty());
    QTest::mouseClick(ok, Qt::LeftButton);
    // OK hides the window and the registry drops it at once.
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(reg.invFilesIfLoaded().isNull());
    FlushDeletes();
    // The next use is a fresh, empty window.
    EXPECT_EQ(reg.invFiles().lstItems()->count(), 0);
}

TEST_F(Windows, ErrorWindowOnePerReasonAndUnloadEmptiesTheList)
{
    frmError& first = reg.newError();
    first.setHeading("The following files could not be found:");
    first.addItem("/a.mp3");
    first.show();
    // Unlike the once-only windows, each newError call makes another window.
    frmError& second = reg.newError();
    second.setHeading("The following files are already in the DB:");
    second.addItem("/b.mp3");
    second.addItem("/c.mp3");
    second.show();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(reg.errorWindows().size(), 2);

    EXPECT_EQ(first.windowTitle(), "Errors");
    EXPECT_EQ(Child<QLabel>(&second, "labText")->text(),
              "The following files are already in the DB:");
    EXPECT_EQ(second.items(), (QStringList{"/b.mp3", "/c.mp3"}));
    EXPECT_TRUE(LayoutProblems(&second).empty());

    QListWidget* list = first.lstItems();
    // The list pointer is taken before OK. It stays valid because the window's deletion waits for
    // the flush in TearDown, so the emptied list can still be counted.
    QTest::mouseClick(Child<QPushButton>(&first, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(list->count(), 0);     // the unload handler emptied it
    EXPECT_TRUE(second.isVisible()); // closing one leaves the other
    EXPECT_EQ(reg.errorWindows(), QList<frmError*>{&second});
}

TEST_F(Windows, LogWindowClearAndPlacement)
{
    frmLog& w = reg.log();
    w.show();
    EXPECT_EQ(w.windowTitle(), "Log");
    auto* list = Child<QListWidget>(&w, "lstLog");
    auto* clear = Child<QPushButton>(&w, "cmdClear");
    EXPECT_EQ(clear->text(), "Clear");
    EXPECT_EQ(list->count(), 0); // nothing adds lines to it

    // Against the right edge of the screen.
    const QScreen* screen = w.screen();
    ASSERT_NE(screen, nullptr);
    // frameGeometry's right edge is inclusive, so +1 is the first pixel past the window, which
    // equals the screen width when the window sits flush against the right edge.
    EXPECT_EQ(w.frameGeometry().right() + 1, screen->geometry().width());

    // Left 120 twips, width = outer width - 315 twips; top and height as designed.
    auto expectListPlace = [&] {
        EXPECT_EQ(list->x(), TwipsToPixelsX(120, &w));
        // The width is worked out in twips from the outer frame width, less 315, then converted
        // back to pixels, the same rounding path the window uses.
        EXPECT_EQ(list->width(),
                  TwipsToPixelsX(PixelsToTwipsX(w.frameGeometry().width(), &w) - 315, &w));
        EXPECT_EQ(list->y(), TwipsToPixelsY(frmLog::kListTop, &w));
        EXPECT_EQ(list->height(), TwipsToPixelsY(frmLog::kListHeight, &w));
    };
    expectListPlace();
    EXPECT_TRUE(LayoutProblems(&w).empty());
    const int listHeight = list->height();
    // The window grows by 150 pixels wide and 60 high, and the list is placed again by the same
    // rules.
    w.resize(w.width() + 150, w.height() + 60);
    expectListPlace();
    EXPECT_EQ(list->height(), listHeight);            // only the width follows
    EXPECT_GE(clear->y(), list->geometry().bottom()); // Clear lies below the list

    list->addItem("one");
    list->addItem("two");
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(list->count(), 0);
}

TEST_F(Windows, AboutBox)
{
    frmAbout& w = reg.about();
    w.show();
    EXPECT_EQ(w.windowTitle(), "About Korvi");
    const auto frames = w.findChildren<QGroupBox*>();
    // The window has exactly two group boxes, both without a title.
    ASSERT_EQ(frames.size(), 2);
    for (QGroupBox* f : frames)
        EXPECT_TRUE(f->title().isEmpty());
    EXPECT_EQ(Child<QLabel>(&w, "labAcknowledgements")->text(), "Acknowledgements");
    EXPECT_EQ(Child<QLabel>(&w, "labProduct")->text(), "Korvi");
    EXPECT_EQ(Child<QLabel>(&w, "labVersion")->text(), "Version 2.0");
    const QString creator = Child<QLabel>(&w, "labCreator")->text();
    // The creator label has two lines, the first beginning with kAuthorCredit.
    EXPECT_EQ(creator.split('\n').size(), 2);
    EXPECT_TRUE(creator.startsWith(frmAbout::kAuthorCredit));

    int logos = 0;
    for (QLabel* logo : w.logos()) {
        ASSERT_NE(logo, nullptr);
        EXPECT_FALSE(logo->pixmap().isNull());
        ++logos;
    }
    // Exactly four logo labels, each with a picture loaded.
    EXPECT_EQ(logos, 4);
    QStringList credits;
    for (QLabel* c : w.credits())
        credits << c->text();
    const QString all = credits.join('\n');
    // The credits, joined into one text, name each library the program uses.
    for (const char* lib : {"Qt", "pugixml", "FreeImage", "libarchive"})
        EXPECT_TRUE(all.contains(QLatin1String(lib))) << lib;

    const auto lines = w.findChildren<LineControl*>();
    // Five line controls, of which exactly four are drawn in grey (192, 192, 192).
    ASSERT_EQ(lines.size(), 5);
    int grey = 0;
    for (LineControl* l : lines)
        grey += l->lineColor() == QColor(192, 192, 192) ? 1 : 0;
    EXPECT_EQ(grey, 4);
    EXPECT_TRUE(LayoutProblems(&w).empty());

    auto* ok = Child<QPushButton>(&w, "cmdOK");
    QTest::mouseClick(ok, Qt::LeftButton);
    // OK unloads the About box from the registry.
    EXPECT_TRUE(reg.aboutIfLoaded().isNull());
}

TEST_F(Windows, SplashWindowShowsTheStartPicture)
{
    frmSplash& w = reg.splash();
    w.show();
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    auto* picture = Child<QLabel>(&w, "Image1");
    EXPECT_FALSE(picture->pixmap().isNull());
    // The splash window takes exactly the picture's size.
    EXPECT_EQ(w.size(), picture->pixmap().size());
}

TEST_F(Windows, LoadHandlersApplyTheStyleToTheirWindowsOnly)
{
    // The style source is asked at each window load; kKeepColor leaves the designed colours
    // untouched.
    reg.setStyleSource([] {
        return StyleValues{QStringLiteral("Tahoma"), kKeepColor, kKeepColor};
    });
    auto face = [](QWidget* w) { return w->font().families().value(0); };
    // Touching each window loads it, and its load handler applies the style's font.
    EXPECT_EQ(face(reg.add().Label2()), "Tahoma");
    EXPECT_EQ(face(reg.copy().Label3()), "Tahoma");
    EXPECT_EQ(face(reg.end().lblEnd()), "Tahoma");
    EXPECT_EQ(face(reg.about().labVersion()), "Tahoma");
    // frmInvFiles, frmError and frmLog keep their designed font.
    EXPECT_NE(face(reg.invFiles().heading()), "Tahoma");
    EXPECT_NE(face(reg.newError().heading()), "Tahoma");
    EXPECT_NE(face(reg.log().cmdClear()), "Tahoma");
}

TEST_F(Windows, OnceOnlyWindowsAreMadeAfreshAfterTheyClose)
{
    frmAdd& a = reg.add();
    EXPECT_EQ(&reg.add(), &a);   // one instance
    EXPECT_FALSE(a.isVisible()); // touching creates without showing
    QPointer<frmAdd> old(&a);
    // Ticked so the test can show that the replacement does not inherit the old window's state.
    a.chkExit()->setChecked(true);
    // close() schedules deletion but does not delete yet, so old stays valid below.
    a.close();
    // Touched again before the old one is deleted: a new one in its designed state.
    frmAdd& b = reg.add();
    EXPECT_NE(&b, old.data());
    EXPECT_FALSE(b.chkExit()->isChecked());
    EXPECT_EQ(b.labPath()->text(), "Label1");
    FlushDeletes();
    EXPECT_TRUE(old.isNull());
    // Once the old window is deleted, add() keeps returning the new one.
    EXPECT_EQ(&reg.add(), &b);
}

TEST_F(Windows, UnloadAllClosesEveryWindowInLoadOrder)
{
    std::vector<QString> order;
    auto track = [&order](QWidget* w) {
        QObject::connect(w, &QObject::destroyed,
                         [&order, name = w->objectName()] { order.push_back(name); });
    };
    track(&reg.log());
    track(&reg.copy()); // mid-transfer: refuses a close, destroyed all the same
    auto* other = new QWidget;
    other->setObjectName("frmMain");
    // WA_DeleteOnClose makes the close in unloadAll delete this plain widget too.
    other->setAttribute(Qt::WA_DeleteOnClose);
    reg.noteLoaded(other);
    reg.noteLoaded(other); // once
    track(other);
    frmError& err = reg.newError();
    track(&err);
    err.addItem("x");
    QListWidget* errList = err.lstItems();
    // All four loaded windows are shown (log, copy, frmMain and error), so unloadAll closes
    // visible windows.
    for (QWidget* w : reg.loadedWindows())
        w->show();
    EXPECT_EQ(reg.loadedWindows().size(), 4);

    reg.unloadAll();
    EXPECT_EQ(errList->count(), 0); // its unload handler ran
    EXPECT_TRUE(reg.loadedWindows().isEmpty());
    EXPECT_TRUE(reg.copyIfLoaded().isNull());
    FlushDeletes();
    // Destruction follows load order, with frmMain in the place where noteLoaded first recorded
    // it.
    EXPECT_EQ(order, (std::vector<QString>{"frmLog", "frmCopy", "frmMain", "frmError"}));
}

TEST(WindowRegistryLifetime, DestroysItsWindowsWithIt)
{
    QPointer<QWidget> add;
    QPointer<QWidget> err;
    {
        // The windows are loaded but never shown or closed.
        WindowRegistry reg;
        add = &reg.add();
        err = &reg.newError();
    }
    // The QPointers are null right after the registry's scope ends, with no flush of deferred
    // deletes.
    EXPECT_TRUE(add.isNull());
    EXPECT_TRUE(err.isNull());
}

} // namespace
} // namespace korvi
