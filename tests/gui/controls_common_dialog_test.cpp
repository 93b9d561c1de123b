// The common-dialog class: each wrapper run against its real Qt dialog (answered from a
// timer) or the open-file script, and the outputs its callers read.

#include "controls/file_dialog.h"
#include "controls/ole_color.h"
#include "gui_test_util.h"

#include <QColorDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvi {
namespace {

using namespace cdlg;

// These are the flags the program's own callers pass. The expected outputs below are built on them
// to show which bits survive a call.
constexpr std::uint32_t kCallerFlags = OFN_EXPLORER | OFN_LONGNAMES; // the program's callers

// The request has a two-item filter (music, then video) and hook and template bits that the open
// wrapper drops.
OpenFileArgs MusicRequest(bool multi)
{
    OpenFileArgs a;
    a.Filter = "Music Files|*.mp3;|Video Files|*.mp4;";
    a.MultiSelect = multi;
    a.Flags = kCallerFlags | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    return a;
}

// Scripted answers stand in for the dialog, one per call. A multiple choice comes back as the
// folder followed by each name, joined by "|", with the full paths in Paths and no FileTitle.
// Filter shrinks to the chosen item's description and patterns, NUL-separated, and FilterIndex
// counts from one.
TEST(CommonDialogOpen, ScriptedChoicesGiveTheFolderAndNamesText)
{
    ScopedOpenFileAnswers answers({{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, {"/m/one.mp3"}});
    CDLG dlg;
    OpenFileArgs multi = MusicRequest(true);
    ASSERT_TRUE(dlg.VBGetOpenFileName(multi));
    EXPECT_EQ(multi.Filename, "/m|a.mp3|b.mp3|c.mp3");
    EXPECT_EQ(multi.Paths, (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    EXPECT_EQ(multi.FileTitle, "");
    EXPECT_EQ(multi.FilterIndex, 1);
    EXPECT_EQ(multi.Filter, QString("Music Files") + QChar(0) + "*.mp3;");
    // Hook and template bits are dropped; the chosen options are added.
    EXPECT_EQ(multi.Flags,
              kCallerFlags | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
    EXPECT_EQ(dlg.APIReturn(), 1u);
    EXPECT_EQ(dlg.ExtendedError(), 0u);

    // A single path from a multi-select request is returned whole, with FileTitle set to its name.
    // ReadOnly in the arguments shows as OFN_READONLY in Flags.
    OpenFileArgs single = MusicRequest(true);
    single.ReadOnly = true;
    ASSERT_TRUE(dlg.VBGetOpenFileName(single));
    EXPECT_EQ(single.Filename, "/m/one.mp3"); // one file of a multiple choice: no "|"
    EXPECT_EQ(single.FileTitle, "one.mp3");
    EXPECT_TRUE(single.ReadOnly);
    EXPECT_TRUE(single.Flags & OFN_READONLY);

    // The script has run out: a cancel.
    OpenFileArgs cancelled = MusicRequest(false);
    // The leftover values check that a cancel clears every output instead of keeping the caller's
    // input. FilterIndex becomes -1 here, while the save wrapper's cancel gives 0.
    cancelled.Filename = "left over";
    cancelled.FileTitle = "left over";
    EXPECT_FALSE(dlg.VBGetOpenFileName(cancelled));
    EXPECT_EQ(cancelled.Filename, "");
    EXPECT_EQ(cancelled.FileTitle, "");
    EXPECT_EQ(cancelled.Filter, "");
    EXPECT_EQ(cancelled.Flags, 0u);
    EXPECT_EQ(cancelled.FilterIndex, -1);
    EXPECT_TRUE(cancelled.Paths.isEmpty());
    EXPECT_EQ(dlg.APIReturn(), 0u);
    EXPECT_EQ(dlg.ExtendedError(), 0u);
}

TEST(CommonDialogOpen, ColonSplitsAFilterItemAndOversizedChoicesFail)
{
    CDLG dlg;
    {
        // A colon splits like "|": "Songs: mp3|*.mp3" parses as description "Songs" with pattern "
        // mp3". The trailing "*.mp3" is then a lone description and not an item.
        ScopedOpenFileAnswers answers({{"/m/a.mp3"}});
        OpenFileArgs a;
        a.Filter = "Songs: mp3|*.mp3";
        ASSERT_TRUE(dlg.VBGetOpenFileName(a));
        EXPECT_EQ(a.Filter, QString("Songs") + QChar(0) + " mp3");
    }
    // More names than the result holds: the dialog fails with its own error.
    QStringList many;
    // Each name is about 48 characters, so the 3000 names come to roughly 147,000. The call fails
    // with FNERR_BUFFERTOOSMALL, and FilterIndex and Filename are cleared as on a cancel.
    for (int i = 0; i < 3000; ++i)
        many << QString("/m/%1-a-rather-long-file-name-for-the-buffer.mp3")
                    .arg(i, 5, 10, QChar('0'));
    ScopedOpenFileAnswers answers({many});
    OpenFileArgs a = MusicRequest(true);
    EXPECT_FALSE(dlg.VBGetOpenFileName(a));
    EXPECT_EQ(dlg.ExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_EQ(a.FilterIndex, -1);
    EXPECT_TRUE(a.Filename.isEmpty());
}

// Creates or truncates the file with one byte in it. ASSERT_TRUE here returns only from this
// helper, not from the calling test.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The handler picks the second filter item and types a name, as a user would. FilterIndex then
// reports 2, Filter shrinks to that item, and the path comes back with native separators.
TEST(CommonDialogOpen, RealDialogReportsTheChosenFilterItem)
{
    QTemporaryDir dir;
    Touch(dir.filePath("clip.mp4"));
    CDLG dlg;
    OpenFileArgs a = MusicRequest(false);
    a.InitDir = dir.path();
    auto ran = guitest::WhenModalAppears([&](QWidget* modal) {
        auto* fd = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(fd, nullptr);
        fd->selectNameFilter(fd->nameFilters().at(1));
        fd->findChild<QLineEdit*>("fileNameEdit")->setText("clip.mp4");
        static_cast<QDialog*>(fd)->accept();
    });
    ASSERT_TRUE(dlg.VBGetOpenFileName(a));
    EXPECT_TRUE(*ran);
    EXPECT_EQ(a.Filename, QDir::toNativeSeparators(dir.filePath("clip.mp4")));
    EXPECT_EQ(a.FilterIndex, 2);
    EXPECT_EQ(a.Filter, QString("Video Files") + QChar(0) + "*.mp4;");
}

// Typing "notes" gets DefaultExt appended, giving notes.txt. OverWritePrompt turns on the
// overwrite confirmation in the dialog and OFN_OVERWRITEPROMPT in Flags, while the hook bit the
// caller passed is dropped.
TEST(CommonDialogSave, TypedNameGetsTheDefaultExtensionAndCancelClearsTheOutputs)
{
    QTemporaryDir dir;
    CDLG dlg;
    SaveFileArgs a;
    a.Filter = "Text|*.txt|All|*";
    a.InitDir = dir.path();
    a.DefaultExt = "txt";
    a.OverWritePrompt = true;
    a.Flags = OFN_ENABLEHOOK;
    auto ran = guitest::WhenModalAppears([&](QWidget* modal) {
        auto* fd = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(fd, nullptr);
        EXPECT_EQ(fd->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(fd->testOption(QFileDialog::DontConfirmOverwrite));
        fd->findChild<QLineEdit*>("fileNameEdit")->setText("notes");
        static_cast<QDialog*>(fd)->accept();
    });
    ASSERT_TRUE(dlg.VBGetSaveFileName(a));
    EXPECT_TRUE(*ran);
    EXPECT_EQ(a.Filename, QDir::toNativeSeparators(dir.filePath("notes.txt")));
    EXPECT_EQ(a.FileTitle, "notes.txt");
    EXPECT_EQ(a.Flags, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
    EXPECT_EQ(a.FilterIndex, 1);
    EXPECT_EQ(a.Filter, QString("Text") + QChar(0) + "*.txt");
    EXPECT_EQ(dlg.APIReturn(), 1u);

    ran =
        guitest::WhenModalAppears([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(dlg.VBGetSaveFileName(a));
    EXPECT_EQ(a.Filename, "");
    EXPECT_EQ(a.Filter, "");
    EXPECT_EQ(a.Flags, 0u);
    EXPECT_EQ(a.FilterIndex, 0);
    EXPECT_EQ(dlg.APIReturn(), 0u);
}

// The title is whatever follows the last "/" or "\", so both separators work. A trailing separator
// leaves an empty title, and a name with no folder is its own title.
TEST(CommonDialog, FileTitleAndDialogHook)
{
    CDLG dlg;
    const std::pair<const char*, const char*> cases[] = {
        {"/m/song.mp3", "song.mp3"},
        {"C:\\m\\song.mp3", "song.mp3"},
        {"song", "song"},
        {"/m/", ""},
        {"", ""},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(dlg.VBGetFileTitle(path), title) << path;
    // No hook is ever installed: every message goes unanswered.
    for (std::uint32_t msg : {0x110u, 0x4Eu, 0x82u, 0x1u})
        EXPECT_FALSE(dlg.DialogHook(0, msg, 0, -606).isValid()) << msg;
}

TEST(CommonDialogColor, CustomColoursStartFromSystemColoursAndKeepTheUsersEdits)
{
    CDLG dlg;
    // The sixteen custom-colour slots start as system colours 0 to 15. Indexes outside 0 to 15
    // read as -1.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<std::uint32_t>(dlg.CustomColor(i)), GetSysColor(i)) << i;
    EXPECT_EQ(dlg.CustomColor(16), -1);
    EXPECT_EQ(dlg.CustomColor(-1), -1);
    dlg.SetCustomColor(16, 0x123456);
    dlg.SetCustomColor(-1, 0x123456);
    // Slot 2 is set before the dialog runs, so the handler can see it arrive in QColorDialog's own
    // custom colours.
    dlg.SetCustomColor(2, 0x00ABCDEF);
    EXPECT_EQ(dlg.CustomColor(2), 0x00ABCDEF);

    ChooseColorArgs a;
    a.Color = OleRGB(0, 0, 255);
    // The handler checks the custom colours both ways: slot 2 arrives in the dialog, and slot 3
    // set inside it comes back through CustomColor(3) after the accept.
    auto ran = guitest::WhenModalAppears([](QWidget* modal) {
        auto* cd = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(cd, nullptr);
        EXPECT_EQ(cd->currentColor(), QColor(0, 0, 255)); // starts from the given colour
        EXPECT_EQ(QColorDialog::customColor(2), RgbToQColor(0x00ABCDEF));
        QColorDialog::setCustomColor(3, QColor(0, 255, 0));
        cd->setCurrentColor(QColor(255, 0, 0));
        cd->accept();
    });
    ASSERT_TRUE(dlg.VBChooseColor(a));
    EXPECT_TRUE(*ran);
    EXPECT_EQ(a.Color, OleRGB(255, 0, 0));
    EXPECT_EQ(a.Flags, CC_SOLIDCOLOR | CC_RGBINIT);
    EXPECT_EQ(dlg.CustomColor(3), OleRGB(0, 255, 0));

    ran =
        guitest::WhenModalAppears([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(dlg.VBChooseColor(a));
    EXPECT_EQ(a.Color, -1);
    EXPECT_EQ(dlg.APIReturn(), 0u);
}

// A font of this machine with a bold italic style, at 40 points; the default font when
// there is none.
QFont BoldItalicFont()
{
    // Searches every family's style names for one with Bold and either Italic or Oblique, so the
    // test can check that bold and italic pass through the wrapper. 40 points is above the MaxSize
    // used later.
    for (const QString& family : QFontDatabase::families()) {
        for (const QString& style : QFontDatabase::styles(family)) {
            if (style.contains("Bold") && (style.contains("Italic") || style.contains("Oblique")))
                return QFontDatabase::font(family, style, 40);
        }
    }
    QFont f;
    f.setPointSize(40);
    return f;
}

// A PrinterDC of -1 reads as screen fonts and comes back as 0. The chosen 40-point font is clamped
// to MaxSize 20 and keeps its family, weight, slant and the underline set on it. The colour passes
// through, and Flags come back rebuilt with CF_ENABLEHOOK and CF_APPLY gone.
TEST(CommonDialogFont, ChosenFontComesBackWithinTheSizeLimits)
{
    QFont chosen = BoldItalicFont();
    chosen.setUnderline(true);
    CDLG dlg;
    ChooseFontArgs a;
    a.CurFont = QFont("Sans Serif", 10);
    a.Color = OleRGB(1, 2, 3);
    a.MinSize = 8;
    a.MaxSize = 20;
    a.PrinterDC = -1;
    a.Flags = CF_ENABLEHOOK | CF_APPLY;
    auto ran = guitest::WhenModalAppears([chosen](QWidget* modal) {
        auto* fd = qobject_cast<QFontDialog*>(modal);
        ASSERT_NE(fd, nullptr);
        fd->setCurrentFont(chosen);
        fd->accept();
    });
    ASSERT_TRUE(dlg.VBChooseFont(a));
    EXPECT_TRUE(*ran);
    EXPECT_EQ(a.CurFont.pointSize(), 20); // 40 is above the limit
    EXPECT_EQ(a.CurFont.family(), chosen.family());
    EXPECT_EQ(a.CurFont.bold(), chosen.bold());
    EXPECT_EQ(a.CurFont.italic(), chosen.italic());
    EXPECT_TRUE(a.CurFont.underline());
    EXPECT_EQ(a.PrinterDC, 0);
    EXPECT_EQ(a.Color, OleRGB(1, 2, 3));
    EXPECT_EQ(a.Flags, CF_SCREENFONTS | CF_EFFECTS | CF_LIMITSIZE | CF_INITTOLOGFONTSTRUCT);

    // With a printer context, no colour and no size limits, the rebuilt Flags hold only
    // CF_PRINTERFONTS and CF_INITTOLOGFONTSTRUCT, even though the dialog is cancelled.
    a.PrinterDC = 7; // a printer context: printer fonts, not screen fonts
    a.Flags = 0;
    a.Color = 0;
    a.MinSize = a.MaxSize = 0;
    ran =
        guitest::WhenModalAppears([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(dlg.VBChooseFont(a));
    EXPECT_EQ(a.Flags, CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT);
    EXPECT_EQ(a.CurFont.pointSize(), 20); // unchanged by a cancel
}

// Printing to a PDF file lets the dialog run without an installed printer. PrintRange 1 opens the
// dialog on a page range, and print-to-file and selection are offered by default. The hook and
// template bits give way to flags built from the range, collate and copies.
TEST(CommonDialogPrint, ConfirmedDialogReportsRangeCopiesAndFlags)
{
    CDLG dlg;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QTemporaryDir dir;
    printer.setOutputFileName(dir.filePath("out.pdf"));
    PrintArgs a;
    a.Printer = &printer;
    a.PrintRange = 1;
    a.FromPage = 2;
    a.ToPage = 5;
    a.Copies = 3;
    a.Collate = true;
    a.Flags = PD_ENABLEPRINTHOOK | PD_ENABLESETUPTEMPLATE;
    auto ran = guitest::WhenModalAppears([](QWidget* modal) {
        auto* pd = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(pd, nullptr);
        EXPECT_EQ(pd->printRange(), QAbstractPrintDialog::PageRange);
        EXPECT_TRUE(pd->testOption(QAbstractPrintDialog::PrintToFile));
        EXPECT_TRUE(pd->testOption(QAbstractPrintDialog::PrintSelection));
        pd->accept();
    });
    ASSERT_TRUE(dlg.VBPrintDlg(a));
    EXPECT_TRUE(*ran);
    EXPECT_EQ(a.PrintRange, 1);
    EXPECT_EQ(a.FromPage, 2);
    EXPECT_EQ(a.ToPage, 5);
    EXPECT_EQ(a.Copies, 3);
    EXPECT_TRUE(a.Collate);
    EXPECT_TRUE(a.PrintToFile);
    EXPECT_EQ(dlg.SelectedPrinterName, ""); // a file is no installed printer
    EXPECT_EQ(a.Flags, PD_PAGENUMS | PD_COLLATE | PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE);
    // The copies count is also kept in the CDLG object's saved device settings.
    EXPECT_EQ(dlg.SavedDeviceSettings().copies, 3);
    EXPECT_EQ(dlg.APIReturn(), 1u);

    // Print to file hidden, selection and page numbers switched off; then cancelled.
    a.ShowPrintToFile = false;
    a.DisableSelection = true;
    a.DisablePageNumbers = true;
    a.PrintRange = 0;
    // The handler finds the three options off before the dialog shows. The cancel still leaves the
    // matching PD_ flags in Flags.
    ran = guitest::WhenModalAppears([](QWidget* modal) {
        auto* pd = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(pd, nullptr);
        EXPECT_FALSE(pd->testOption(QAbstractPrintDialog::PrintToFile));
        EXPECT_FALSE(pd->testOption(QAbstractPrintDialog::PrintSelection));
        EXPECT_FALSE(pd->testOption(QAbstractPrintDialog::PrintPageRange));
        pd->reject();
    });
    EXPECT_FALSE(dlg.VBPrintDlg(a));
    EXPECT_TRUE(*ran);
    EXPECT_TRUE(a.Flags & PD_HIDEPRINTTOFILE);
    EXPECT_TRUE(a.Flags & PD_NOSELECTION);
    EXPECT_TRUE(a.Flags & PD_NOPAGENUMS);
    EXPECT_EQ(dlg.APIReturn(), 0u);
}

// setFullPage keeps the printer's minimum margins from moving the values. With Units 1
// (millimetres), margins of 10 to 13 mm make the round trip within 0.01 mm. Paper size comes back
// as the page size's Windows id, and orientation as 1.
TEST(CommonDialogPageSetup, MarginsComeBackInTheUnitsAndWholeNumbersRoundHalvesToEven)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setFullPage(true); // no minimum margins in the way
    CDLG dlg;
    PageSetupArgs2 f;
    f.Printer = &printer;
    f.Units = 1; // millimetres
    f.LeftMargin = 10;
    f.TopMargin = 11;
    f.RightMargin = 12;
    f.BottomMargin = 13;
    auto ran = guitest::WhenModalAppears([](QWidget* modal) {
        auto* pd = qobject_cast<QPageSetupDialog*>(modal);
        ASSERT_NE(pd, nullptr);
        pd->accept();
    });
    ASSERT_TRUE(dlg.VBPageSetupDlg2(f));
    EXPECT_TRUE(*ran);
    EXPECT_NEAR(f.LeftMargin, 10, 0.01);
    EXPECT_NEAR(f.TopMargin, 11, 0.01);
    EXPECT_NEAR(f.RightMargin, 12, 0.01);
    EXPECT_NEAR(f.BottomMargin, 13, 0.01);
    EXPECT_EQ(f.PaperSize, printer.pageLayout().pageSize().windowsId());
    EXPECT_EQ(f.Orientation, 1);
    EXPECT_EQ(dlg.APIReturn(), 0u); // this wrapper records no result

    // The whole-number wrapper starts from zero margins; the dialog's 2.5 and 3.5 mm come
    // back as 2 and 4.
    PageSetupArgs w;
    w.Printer = &printer;
    w.Units = 1;
    // LeftMargin 99 is set only to show that the wrapper ignores it: the handler finds the left
    // spin box at 0.
    w.LeftMargin = 99;
    ran = guitest::WhenModalAppears([](QWidget* modal) {
        auto* pd = qobject_cast<QPageSetupDialog*>(modal);
        ASSERT_NE(pd, nullptr);
        // The spin boxes are found by their object names inside Qt's page setup dialog. The
        // ASSERTs end the handler if either name is not found.
        auto* left = pd->findChild<QDoubleSpinBox*>("leftMargin");
        auto* top = pd->findChild<QDoubleSpinBox*>("topMargin");
        ASSERT_NE(left, nullptr);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(left->value(), 0);
        left->setValue(2.5);
        top->setValue(3.5);
        pd->accept();
    });
    ASSERT_TRUE(dlg.VBPageSetupDlg(w));
    EXPECT_TRUE(*ran);
    EXPECT_EQ(w.LeftMargin, 2);
    EXPECT_EQ(w.TopMargin, 4);
    EXPECT_EQ(w.RightMargin, 0);
}

} // namespace
} // namespace korvi
