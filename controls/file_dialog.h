#pragma once
// The common dialogs: open and save file, file title, colour, font, print and page set-up.
// The program's windows call only the open-file dialog, through the free function
// VBGetOpenFileName below; the class CDLG holds the whole set with the in/out arguments
// and the results its callers read (see further down).
//
// The filter text keeps the program's own form: "desc|*.a;*.b;|desc|*.c;" — descriptions and
// pattern lists alternate, separated by "|" (and, as the platform does, by ":").
// Patterns match file names regardless of letter case: "*.pbp" finds EBOOT.PBP.
//
// The free function returns the list of the chosen files' full paths, in the dialog's
// order (an empty list means cancelled); CDLG::VBGetOpenFileName gives the platform's
// "folder|name|name" text beside that list.
//
// Tests (and GUI tests of the windows that call it) script the open-file dialog, also
// CDLG's, with ScopedOpenFileAnswers instead of a modal dialog.

#include "controls/scripted_answers.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>

#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class QPrinter;
class QWidget;

namespace korvi {

struct OpenFileRequest {
    QWidget* owner = nullptr;
    QString filter;      // "desc|patterns|desc|patterns"
    int filterIndex = 1; // 1-based item shown first
    QString title;       // DlgTitle
    QString initDir;     // empty: the dialog's own choice
    bool multiSelect = false;
    bool fileMustExist = true;
};

// One item of a filter: its description and its patterns ("*.pbp", ...).
struct FileFilterItem {
    QString description;
    QStringList patterns;
    friend bool operator==(const FileFilterItem&, const FileFilterItem&) = default;
};

// Splits the filter text at every "|" and ":" into description / pattern-list pairs; an
// empty description or pattern text ends the list, as the platform's double NUL does, and
// a description without its pattern text is dropped. A pattern list splits at ";" with
// blanks trimmed and empty entries dropped.
std::vector<FileFilterItem> ParseDialogFilter(const QString& filter);

// "*.pbp" -> "*.[pP][bB][pP]": the pattern matched regardless of letter case by any
// glob matcher (Qt's own dialog, a desktop's native dialog).
QString CaseBlindPattern(const QString& pattern);

// The Qt name filter of one item: the description, then the case-blind patterns in
// parentheses ("EBOOT Files (*.pbp) (*.[pP][bB][pP])"). The dialog shows the description
// alone (QFileDialog::HideNameFilterDetails).
QString QtNameFilter(const FileFilterItem& item);
QStringList QtNameFilters(const QString& filter);

// Whether a file name (no folder) matches one of the item's patterns, letter case aside.
bool FilterMatches(const FileFilterItem& item, const QString& fileName);

// The filters the main window and the thumbnail window build.
// Extensions are given without the dot. Every pattern list ends with ";".
QString BuildAddFilesFilter(const QStringList& photoExts, const QStringList& musicExts,
                            const QStringList& videoExts);
QString BuildThumbnailFilter(const QStringList& photoExts);
inline constexpr const char* kDemoFilter = "EBOOT Files (*.pbp)|*.pbp";
inline constexpr const char* kArchiveFilter = "Archive Files (*.zip *.rar)|*.zip;*.rar";

// The dialog VBGetOpenFileName runs (not yet shown), for tests that look at it. Without
// a start folder it opens in the folder of the file last chosen in a dialog, when there is
// one.
std::unique_ptr<QFileDialog> CreateOpenFileDialog(const OpenFileRequest& request);

// VBGetOpenFileName: modal; returns the full paths of the chosen files (one for a
// single choice), or an empty list when the user cancels.
QStringList VBGetOpenFileName(const OpenFileRequest& request);

// The dialog the save wrapper runs (not yet shown), for tests that look at it.
struct SaveFileRequest {
    QWidget* owner = nullptr;
    QString filename; // proposed name or path
    QString filter;
    int filterIndex = 1;
    QString title;
    QString initDir;
    QString defaultExt; // added to a typed name without one
    bool overwritePrompt = false;
};
std::unique_ptr<QFileDialog> CreateSaveFileDialog(const SaveFileRequest& request);

// Test hook: while set, VBGetOpenFileName asks it instead of opening the dialog. An empty
// function restores the dialog. Returns the hook that was set before.
using OpenFileHook = std::function<QStringList(const OpenFileRequest&)>;
OpenFileHook SetOpenFileHook(OpenFileHook hook);

// Scripted answers for the open-file dialog, in order; every request is recorded. When
// the answers run out the dialog answers with an empty list (cancel). Restores the
// previous hook when it goes out of scope.
class ScopedOpenFileAnswers : public ScopedAnswers<OpenFileRequest, QStringList> {
public:
    explicit ScopedOpenFileAnswers(std::vector<QStringList> answers = {})
        : ScopedAnswers(&SetOpenFileHook, std::move(answers))
    {}
};

// The flag values of the common dialogs. The Flags arguments and results carry them, so a
// caller reads the same numbers on every platform.
namespace cdlg {
inline constexpr std::uint32_t OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2,
                               OFN_HIDEREADONLY = 0x4, OFN_ENABLEHOOK = 0x20,
                               OFN_ENABLETEMPLATE = 0x40, OFN_ALLOWMULTISELECT = 0x200,
                               OFN_FILEMUSTEXIST = 0x1000, OFN_EXPLORER = 0x80000,
                               OFN_LONGNAMES = 0x200000;
inline constexpr std::uint32_t CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4,
                               CC_ENABLEHOOK = 0x10, CC_ENABLETEMPLATE = 0x20, CC_SOLIDCOLOR = 0x80,
                               CC_ANYCOLOR = 0x100;
inline constexpr std::uint32_t CF_SCREENFONTS = 0x1, CF_PRINTERFONTS = 0x2, CF_ENABLEHOOK = 0x8,
                               CF_ENABLETEMPLATE = 0x10, CF_INITTOLOGFONTSTRUCT = 0x40,
                               CF_EFFECTS = 0x100, CF_APPLY = 0x200, CF_LIMITSIZE = 0x2000;
inline constexpr std::uint32_t PD_SELECTION = 0x1, PD_PAGENUMS = 0x2, PD_NOSELECTION = 0x4,
                               PD_NOPAGENUMS = 0x8, PD_COLLATE = 0x10, PD_PRINTTOFILE = 0x20,
                               PD_NOWARNING = 0x80, PD_RETURNDC = 0x100,
                               PD_ENABLEPRINTHOOK = 0x1000, PD_ENABLESETUPHOOK = 0x2000,
                               PD_ENABLEPRINTTEMPLATE = 0x4000, PD_ENABLESETUPTEMPLATE = 0x8000,
                               PD_USEDEVMODECOPIESANDCOLLATE = 0x40000,
                               PD_DISABLEPRINTTOFILE = 0x80000, PD_HIDEPRINTTOFILE = 0x100000;
// Extended error after a file dialog whose chosen names do not fit the result buffer.
inline constexpr std::uint32_t FNERR_BUFFERTOOSMALL = 0x3003;
// The size of the file-name results, in characters.
inline constexpr int kFileBufferChars = 102400;
} // namespace cdlg

// The in/out arguments of each wrapper: fields are read before the dialog and written
// back with its results, as the comments say. Hook and event-sink arguments do not exist
// here: no wrapper installs a hook procedure (see CDLG::DialogHook).
struct OpenFileArgs {
    QString Filename;  // out: the full path; with several files "folder|name|name"
    QString FileTitle; // out: the chosen file's name without folder
    bool FileMustExist = true;
    bool MultiSelect = false;
    bool ReadOnly = false;    // out: true when the returned Flags have OFN_READONLY
    bool HideReadOnly = true; // no read-only box on any platform's Qt dialog: ignored
    QString Filter;           // in: "desc|patterns|..."; out: "desc\0patterns" of the chosen item
    int FilterIndex = 1;      // in/out: 1-based; -1 after a cancel
    QString InitDir, DlgTitle;
    QString DefaultExt;       // ignored: Qt's open dialog adds no extension to a typed name
    QWidget* Owner = nullptr; // no owner window when null
    std::uint32_t Flags = 0;  // in/out: OFN_ values; 0 after a cancel
    QStringList Paths;        // out: the full path of each chosen file, in the dialog's order
};

struct SaveFileArgs {
    QString Filename;  // in: proposed name; out: the chosen path
    QString FileTitle; // out
    bool OverWritePrompt = false;
    QString Filter;      // as for OpenFileArgs
    int FilterIndex = 1; // in/out; 0 after a cancel
    QString InitDir, DlgTitle, DefaultExt;
    QWidget* Owner = nullptr;
    std::uint32_t Flags = 0;
};

struct ChooseColorArgs {
    std::int32_t Color = 0; // in/out: 0x00BBGGRR; -1 after a cancel
    bool AnyColor = false;
    bool FullOpen = false;        // Qt's colour dialog always shows its custom part: ignored
    bool DisableFullOpen = false; // likewise ignored
    QWidget* Owner = nullptr;
    std::uint32_t Flags = 0; // out: the CC_ flags the dialog ran with
};

struct ChooseFontArgs {
    QFont CurFont;              // in/out: name, size, weight, bold, italic, underline, strikeout
    std::int32_t PrinterDC = 0; // no device contexts: kept only for its CF_PRINTERFONTS flag
    QWidget* Owner = nullptr;
    std::int32_t Color = 0;       // in/out: kept as given (Qt's font dialog has no colour choice)
    int MinSize = 0, MaxSize = 0; // the chosen size is kept within them when either is set
    std::uint32_t Flags = 0;      // in/out: CF_ values
};

struct PrintArgs {
    int PrintRange = 0; // in/out: 0 all pages, 1 the page range, 2 the selection
    bool DisablePageNumbers = false;
    int FromPage = 0, ToPage = 0; // in/out
    bool DisableSelection = false;
    int Copies = 1; // in/out
    bool ShowPrintToFile = true;
    bool DisablePrintToFile = false;
    bool PrintToFile = false; // in/out
    bool Collate = false;     // in/out
    bool PreventWarning = false;
    QWidget* Owner = nullptr;
    QPrinter* Printer = nullptr; // the printer set up by the dialog (the class's own when null)
    std::uint32_t Flags = 0;
};

// Margins in inches (Units 0) or millimetres (any other Units).
template <class Margin> struct PageSetupArgsT {
    QWidget* Owner = nullptr;
    bool DisableMargins = false, DisableOrientation = false, DisablePaper = false,
         DisablePrinter = false; // Qt's page set-up dialog cannot disable its parts: ignored
    Margin LeftMargin{}, MinLeftMargin{}, RightMargin{}, MinRightMargin{}, TopMargin{},
        MinTopMargin{}, BottomMargin{}, MinBottomMargin{}; // the minimums are the printer's
    int PaperSize = 0;    // out: the paper as a DMPAPER_ number (QPageSize::windowsId)
    int Orientation = 0;  // out: 1 portrait, 2 landscape
    int PrintQuality = 0; // out: the resolution in dots per inch
    int Units = 0;
    QPrinter* Printer = nullptr;
    std::uint32_t Flags = 0; // accepted and not used
};
using PageSetupArgs2 = PageSetupArgsT<float>;
using PageSetupArgs = PageSetupArgsT<std::int32_t>;

// The common-dialog class: one instance per use, one wrapper called. Each wrapper is
// modal and returns true when the user confirmed the dialog.
class CDLG {
public:
    CDLG();
    ~CDLG();
    CDLG(const CDLG&) = delete;
    CDLG& operator=(const CDLG&) = delete;

    // The printer chosen in the last confirmed print dialog: the name of an installed
    // printer, "" before, and "" when the output went to a file.
    QString SelectedPrinterName;

    // The hook procedure of the platform's dialogs routed dialog messages (initialised,
    // file type, folder or selection changed, OK pressed, closed) to a caller's event
    // object. Qt dialogs report these as signals (QFileDialog::filterSelected,
    // directoryEntered, currentChanged, accepted, finished), and no wrapper installs a
    // hook or keeps an event object, so there is nothing to route: the result is empty.
    QVariant DialogHook(std::intptr_t hDlg, std::uint32_t msg, std::intptr_t wParam,
                        std::intptr_t lParam);

    // 1 when the last dialog was confirmed, 0 otherwise; cleared by every wrapper.
    std::uint32_t APIReturn() const { return apiReturn_; }
    // 0 after a confirm or a plain cancel; an FNERR_ value when a dialog failed.
    std::uint32_t ExtendedError() const { return extendedError_; }

    bool VBGetOpenFileName(OpenFileArgs& a);
    bool VBGetSaveFileName(SaveFileArgs& a);
    // The name of the file without its folder; "" for an empty path or a folder path.
    QString VBGetFileTitle(const QString& sFIle);
    bool VBChooseColor(ChooseColorArgs& a);
    // The 16 custom colours of the colour dialog (0x00BBGGRR), first filled from system
    // colours 0 to 15. Reading outside 0-15 gives -1; writing there changes nothing.
    std::int32_t CustomColor(int i);
    void SetCustomColor(int i, std::int32_t value);
    bool VBChooseFont(ChooseFontArgs& a);
    bool VBPrintDlg(PrintArgs& a);
    bool VBPageSetupDlg2(PageSetupArgs2& a);
    // As VBPageSetupDlg2 with whole-number margins; the caller's margins are not passed
    // on, and the results are rounded to the nearest whole number (halves to even).
    bool VBPageSetupDlg(PageSetupArgs& a);

    // The print settings saved by the last confirmed print dialog.
    struct DeviceSettings {
        QString deviceName;
        int copies = 0, orientation = 0, paperSize = 0, printQuality = 0;
        bool collate = false;
    };
    const DeviceSettings& SavedDeviceSettings() const { return devMode_; }

private:
    void clearResult();
    void initCustomColors();
    QPrinter& printer(QPrinter* given);

    std::uint32_t apiReturn_ = 0;
    std::uint32_t extendedError_ = 0;
    std::array<std::int32_t, 16> customColors_{};
    bool customColorsSet_ = false;
    DeviceSettings devMode_;
    std::unique_ptr<QPrinter> ownPrinter_;
};

} // namespace korvi
