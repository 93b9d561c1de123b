// The colour, font, print and page set-up wrappers of the common-dialog class.

#include "controls/file_dialog.h"
#include "controls/ole_color.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace korvi {

// Wraps Qt's colour, font, print and page set-up dialogs behind the CDLG argument structs. The
// colour, font and print wrappers clear the last result, build the Flags from the struct's
// switches and write them back, run the Qt dialog modally, and on acceptance set APIReturn to 1
// and copy the results into the struct. The custom colours are filled from system colours 0 to 15
// on first use and kept for the instance. The print and page set-up wrappers share one printer:
// the caller's when given, else one the instance creates once and keeps; VBPageSetupDlg runs
// through VBPageSetupDlg2 and rounds its results.
CDLG::CDLG() = default;
CDLG::~CDLG() = default;

void CDLG::initCustomColors()
{
    // The flag makes the fill happen once per instance, so colours set through SetCustomColor or
    // taken back from a dialog are not overwritten by later calls.
    if (customColorsSet_)
        return;
    // Slot i takes system colour i as 0x00BBGGRR from the application palette or the classic
    // value.
    for (int i = 0; i < 16; ++i)
        customColors_[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(GetSysColor(i));
    customColorsSet_ = true;
}

std::int32_t CDLG::CustomColor(int i)
{
    // The fill runs before the range check, so even an out-of-range read fills the colours.
    initCustomColors();
    if (i < 0 || i > 15)
        return -1;
    return customColors_[static_cast<std::size_t>(i)];
}

void CDLG::SetCustomColor(int i, std::int32_t value)
{
    initCustomColors();
    if (i >= 0 && i <= 15)
        customColors_[static_cast<std::size_t>(i)] = value;
}

bool CDLG::VBChooseColor(ChooseColorArgs& a)
{
    using namespace cdlg;
    clearResult();
    initCustomColors();
    // Qt's dialog always offers every colour and its custom part: the flags only report.
    std::uint32_t flags = (a.AnyColor ? CC_ANYCOLOR : CC_SOLIDCOLOR) | CC_RGBINIT;
    if (a.FullOpen)
        flags |= CC_FULLOPEN;
    if (a.DisableFullOpen)
        flags |= CC_PREVENTFULLOPEN;
    // Hook and template bits are always cleared; with both FullOpen and DisableFullOpen set, both
    // bits are reported.
    flags &= ~(CC_ENABLEHOOK | CC_ENABLETEMPLATE);
    a.Flags = flags;

    // The custom colours of Qt's dialog are shared by the whole program: this instance's
    // are put in for the dialog and taken back from it.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(
            i, RgbToQColor(static_cast<std::uint32_t>(customColors_[static_cast<std::size_t>(i)])));
    // RgbToQColor reads the low three bytes as red, green, blue: 0x0000FF00 opens on pure green.
    QColorDialog dlg(RgbToQColor(static_cast<std::uint32_t>(a.Color)), a.Owner);
    // On cancel APIReturn stays 0, Color becomes -1, and the instance's custom colours are not
    // copied back from the dialog.
    if (dlg.exec() != QDialog::Accepted) {
        a.Color = -1;
        return false;
    }
    apiReturn_ = 1;
    for (int i = 0; i < 16; ++i)
        customColors_[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>(QColorToRgb(QColorDialog::customColor(i)));
    a.Color = static_cast<std::int32_t>(QColorToRgb(dlg.selectedColor()));
    return true;
}

bool CDLG::VBChooseFont(ChooseFontArgs& a)
{
    using namespace cdlg;
    clearResult();
    // No device contexts here: a printer context only says "printer fonts" in Flags.
    if (a.PrinterDC == -1)
        a.PrinterDC = 0;
    std::uint32_t flags = a.Flags;
    if (a.PrinterDC != 0)
        flags |= CF_PRINTERFONTS;
    // CF_SCREENFONTS is added only when CF_PRINTERFONTS is absent, whether that bit came from
    // PrinterDC or the caller's Flags.
    if (!(flags & CF_PRINTERFONTS))
        flags |= CF_SCREENFONTS;
    if (a.Color != 0)
        flags |= CF_EFFECTS;
    if (a.MinSize != 0 || a.MaxSize != 0)
        flags |= CF_LIMITSIZE;
    // Hook, template and apply bits are always cleared and CF_INITTOLOGFONTSTRUCT always set,
    // whatever the caller passed.
    flags &= ~(CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_APPLY);
    flags |= CF_INITTOLOGFONTSTRUCT;
    a.Flags = flags;

    QFontDialog dlg(a.CurFont, a.Owner);
    // On cancel CurFont is left as given, but Flags has already been written back.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    apiReturn_ = 1;
    QFont font = dlg.selectedFont();
    // Qt's dialog has no size limits: the chosen size is brought within them instead.
    if ((flags & CF_LIMITSIZE) && font.pointSizeF() > 0) {
        double size = font.pointSizeF();
        if (a.MaxSize > 0)
            size = std::min(size, static_cast<double>(a.MaxSize));
        size = std::max(size, static_cast<double>(a.MinSize));
        font.setPointSizeF(size);
    }
    a.CurFont = font;
    return true;
}

QPrinter& CDLG::printer(QPrinter* given)
{
    // A caller's printer is used as is and never owned; otherwise one printer is made on first
    // need and kept, so print and page set-up calls on one instance share its settings.
    if (given)
        return *given;
    if (!ownPrinter_)
        ownPrinter_ = std::make_unique<QPrinter>();
    return *ownPrinter_;
}

namespace {

CDLG::DeviceSettings SettingsOf(const QPrinter& p)
{
    CDLG::DeviceSettings s;
    // The name is cut to 31 characters, so VBPrintDlg matches installed names as prefixes of it.
    s.deviceName = p.printerName().left(31); // Windows printer settings keep 31
    s.copies = p.copyCount();
    s.collate = p.collateCopies();
    // Any orientation other than landscape reports 1.
    s.orientation = p.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    s.paperSize = p.pageLayout().pageSize().windowsId();
    s.printQuality = p.resolution();
    return s;
}

} // namespace

bool CDLG::VBPrintDlg(PrintArgs& a)
{
    using namespace cdlg;
    clearResult();
    // The copies-and-collate and return-DC bits are always reported, added to the caller's own
    // Flags.
    std::uint32_t flags = a.Flags | PD_USEDEVMODECOPIESANDCOLLATE | PD_RETURNDC;
    if (a.DisablePageNumbers)
        flags |= PD_NOPAGENUMS;
    if (a.DisablePrintToFile)
        flags |= PD_DISABLEPRINTTOFILE;
    if (a.DisableSelection)
        flags |= PD_NOSELECTION;
    if (a.PrintToFile)
        flags |= PD_PRINTTOFILE;
    if (!a.ShowPrintToFile)
        flags |= PD_HIDEPRINTTOFILE;
    if (a.PreventWarning) // Qt warns of no missing printer: nothing to prevent
        flags |= PD_NOWARNING;
    if (a.Collate)
        flags |= PD_COLLATE;
    // A PrintRange other than 1 or 2 adds neither bit and opens the dialog on all pages.
    if (a.PrintRange == 1)
        flags |= PD_PAGENUMS;
    else if (a.PrintRange == 2)
        flags |= PD_SELECTION;
    flags &= ~(PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE | PD_ENABLESETUPHOOK |
               PD_ENABLESETUPTEMPLATE);
    a.Flags = flags;

    QPrinter& p = printer(a.Printer);
    // Copies below 1 become 1.
    p.setCopyCount(std::max(1, a.Copies));
    p.setCollateCopies(a.Collate);
    // The range is passed only when it is valid: From 3, To 5 is set, while From 5, To 3 or From 0
    // leaves the printer's previous range.
    if (a.FromPage >= 1 && a.ToPage >= a.FromPage)
        p.setFromTo(a.FromPage, a.ToPage);
    QPrintDialog dlg(&p, a.Owner);
    dlg.setMinMax(1, 65535);
    // Collate is always offered; the other options follow the switches, with print-to-file only
    // when it is shown and not disabled.
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintCollateCopies;
    if (!a.DisablePageNumbers)
        options |= QAbstractPrintDialog::PrintPageRange;
    if (!a.DisableSelection)
        options |= QAbstractPrintDialog::PrintSelection;
    if (a.ShowPrintToFile && !a.DisablePrintToFile)
        options |= QAbstractPrintDialog::PrintToFile;
    dlg.setOptions(options);
    dlg.setPrintRange(a.PrintRange == 1   ? QAbstractPrintDialog::PageRange
                      : a.PrintRange == 2 ? QAbstractPrintDialog::Selection
                                          : QAbstractPrintDialog::AllPages);
    // On cancel only Flags has changed, and the saved settings and SelectedPrinterName keep the
    // last confirmed dialog's values.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    apiReturn_ = 1;

    a.PrintRange = dlg.printRange() == QAbstractPrintDialog::PageRange   ? 1
                   : dlg.printRange() == QAbstractPrintDialog::Selection ? 2
                                                                         : 0;
    a.FromPage = p.fromPage();
    a.ToPage = p.toPage();
    // Print-to-file is read back from the printer's output file name, not from the switch passed
    // in.
    a.PrintToFile = !p.outputFileName().isEmpty();
    devMode_ = SettingsOf(p);
    SelectedPrinterName.clear();
    if (!a.PrintToFile) {
        // The first installed printer whose non-empty name is a prefix of the saved device name is
        // taken.
        for (const QString& name : QPrinterInfo::availablePrinterNames()) {
            if (!name.isEmpty() && devMode_.deviceName.left(name.size()) == name) {
                SelectedPrinterName = name;
                break;
            }
        }
    }
    // Collate and Copies come back from the saved settings, which were read from the printer after
    // the dialog.
    a.Collate = devMode_.collate;
    a.Copies = devMode_.copies;
    return true;
}

bool CDLG::VBPageSetupDlg2(PageSetupArgs2& a)
{
    clearResult(); // this wrapper leaves both at 0
    // The Disable switches and Flags have no counterpart in Qt's page set-up dialog: they
    // are accepted and ignored. Units 0 means inches, any other millimetres.
    const QPageLayout::Unit unit = a.Units == 0 ? QPageLayout::Inch : QPageLayout::Millimeter;

    // The margins are set in the caller's unit before the dialog, so it opens on them when the
    // layout accepts them.
    QPrinter& p = printer(a.Printer);
    // Margins below the printer's minimum are refused by the layout and leave it as it was.
    p.setPageMargins(QMarginsF(a.LeftMargin, a.TopMargin, a.RightMargin, a.BottomMargin), unit);
    QPageSetupDialog dlg(&p, a.Owner);
    // On cancel every field of the struct keeps its input value.
    if (dlg.exec() != QDialog::Accepted)
        return false;

    // minimumMargins answers in the layout's own units, so a copy switched to the caller's unit
    // gives the minimums in inches or millimetres to match the margins.
    const QPageLayout layout = p.pageLayout();
    const QMarginsF m = layout.margins(unit);
    QPageLayout inUnit = layout;
    inUnit.setUnits(unit);
    const QMarginsF min = inUnit.minimumMargins();
    a.LeftMargin = static_cast<float>(m.left());
    a.TopMargin = static_cast<float>(m.top());
    a.RightMargin = static_cast<float>(m.right());
    a.BottomMargin = static_cast<float>(m.bottom());
    a.MinLeftMargin = static_cast<float>(min.left());
    a.MinTopMargin = static_cast<float>(min.top());
    a.MinRightMargin = static_cast<float>(min.right());
    a.MinBottomMargin = static_cast<float>(min.bottom());
    // The same reading as the print dialog's, but the saved device settings are left untouched.
    const DeviceSettings s = SettingsOf(p);
    a.PaperSize = s.paperSize;
    a.Orientation = s.orientation;
    a.PrintQuality = s.printQuality;
    return true;
}

bool CDLG::VBPageSetupDlg(PageSetupArgs& a)
{
    // Only the switches, units, printer and flags are copied; f's margins keep their zero
    // defaults, and those zeros go to the printer.
    PageSetupArgs2 f;
    f.Owner = a.Owner;
    f.DisableMargins = a.DisableMargins;
    f.DisableOrientation = a.DisableOrientation;
    f.DisablePaper = a.DisablePaper;
    f.DisablePrinter = a.DisablePrinter;
    f.Units = a.Units;
    f.Printer = a.Printer;
    f.Flags = a.Flags;
    // The copy back runs whether or not the dialog was confirmed; after a cancel f still holds its
    // zero defaults, so every margin and the paper results become 0.
    const bool ok = VBPageSetupDlg2(f);
    // std::nearbyint rounds halves to the even neighbour under the default rounding mode.
    auto whole = [](float v) { return static_cast<std::int32_t>(std::nearbyint(v)); };
    // Examples: 25.4 gives 25, 12.5 gives 12, and 13.5 gives 14.
    a.LeftMargin = whole(f.LeftMargin);
    a.MinLeftMargin = whole(f.MinLeftMargin);
    a.RightMargin = whole(f.RightMargin);
    a.MinRightMargin = whole(f.MinRightMargin);
    a.TopMargin = whole(f.TopMargin);
    a.MinTopMargin = whole(f.MinTopMargin);
    a.BottomMargin = whole(f.BottomMargin);
    a.MinBottomMargin = whole(f.MinBottomMargin);
    a.PaperSize = f.PaperSize;
    a.Orientation = f.Orientation;
    a.PrintQuality = f.PrintQuality;
    return ok;
}

} // namespace korvi
