// Every small window renders at its designed size with nothing overlapping. With
// KORVI_SCREENSHOT_DIR set, each window is also saved there as a PNG, to be looked at
// (for example under xvfb-run with QT_QPA_PLATFORM=xcb).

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

#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace korvi {
namespace {

// Shows the window and waits until it is exposed. Each layout problem becomes a separate failure;
// the grab is checked against the window's size and saved as a PNG when KORVI_SCREENSHOT_DIR is
// set.
void Grab(QWidget& w, const char* name)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 10000)) << name;
    // A short wait lets pending layout and paint events settle before the window is measured and
    // grabbed.
    QTest::qWait(30);
    const auto problems = guitest::LayoutProblems(&w);
    for (const std::string& p : problems)
        ADD_FAILURE() << name << ": " << p;
    const QPixmap shot = w.grab();
    ASSERT_FALSE(shot.isNull()) << name;
    // The grab is in device pixels, so dividing by the ratio compares in logical pixels. On a 2x
    // screen, an 800x600 shot matches a 400x300 window.
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), w.size()) << name;
    const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // mkpath creates the folder and any missing parents; it is a no-op when the folder exists.
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QString::fromLatin1(name) + ".png"))) << name;
    }
}

// One registry serves every window. The long paths and headings test whether the labels fit
// without overlapping.
TEST(Screenshots, EveryWindowRendersWithNothingOverlapping)
{
    WindowRegistry reg;

    frmAdd& add = reg.add();
    add.setPath("/home/user/Music/Artist Name/Album Title (2004)/07 - A Song With A Long Name.mp3");
    Grab(add, "frmAdd");

    frmCopy& copy = reg.copy();
    copy.setFile("Album Title (2004)");
    copy.setSubFile("/home/user/Music/Artist Name/Album Title (2004)/07 - A Song.mp3");
    copy.setCurrent(3 * 1024 * 1024, 5 * 1024 * 1024);
    copy.setTotal(7, 12);
    Grab(copy, "frmCopy");
    // The same copy window is grabbed three times: mid-transfer, finished with the default text,
    // and finished with the longest ending text.
    copy.finish();
    Grab(copy, "frmCopy_finished");
    // The longest of the texts the window ends with.
    copy.finish(QStringLiteral("The PSP was removed during the transfer"));
    Grab(copy, "frmCopy_removed");

    Grab(reg.end(), "frmEnd");

    frmInvFiles& inv = reg.invFiles();
    for (const char* n : {"track01.wma", "cover.tiff", "notes.ogg"})
        inv.addItem(QString::fromLatin1(n));
    Grab(inv, "frmInvFiles");

    frmError& err = reg.newError();
    err.setHeading("The following files could not be found, and so were not copied to your PSP:");
    for (const char* n : {"/home/user/Music/gone.mp3", "/home/user/Videos/missing.mp4"})
        err.addItem(QString::fromLatin1(n));
    Grab(err, "frmError");

    frmLog& log = reg.log();
    Grab(log, "frmLog");

    Grab(reg.about(), "frmAbout");
    Grab(reg.splash(), "frmSplash");
}

} // namespace
} // namespace korvi
