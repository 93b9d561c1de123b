#pragma once
// The layout of the main window (frmMain.Form_Resize, with the placing part of
// frmMain.ExpandSyncGrid and of frmMain.ShowPSPCats), as a pure
// function of the window's outer size. Every value is in twips; positions are relative to
// the window's client area (below the menu bar), sizes of the boxes' trees relative to
// their boxes. frmMain converts them to pixels when it places its controls.

namespace korvi {

struct TwipsBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    friend bool operator==(const TwipsBox&, const TwipsBox&) = default;
};

// Design sizes of the controls the layout moves but does not size (twips).
namespace main_design {
inline constexpr int kMargin = 120;       // the gap the layout keeps between controls
inline constexpr int kCatWidth = 2415;    // picCatBack, trvCat, picPSPCatBack, trvPSPCat
inline constexpr int kPSPCatTop = 2415;   // picPSPCatBack's top while no device is connected
inline constexpr int kSyncWidth = 3015;   // grdSync
inline constexpr int kSendWidth = 1455;   // cmdSend "Send To PSP"
inline constexpr int kClearWidth = 1440;  // cmdClear "Clear List"
inline constexpr int kButtonHeight = 495; // cmdSend, cmdClear
inline constexpr int kLogoWidth = 3000;   // imgLogo
inline constexpr int kLogoHeight = 1080;
inline constexpr int kStatWidth = 6435; // fraPSPStat "PSP Status"
inline constexpr int kStatHeight = 1275;
inline constexpr int kThumbWidth = 2400; // shpThumb and imgThumb: a 160 by 120 thumbnail
inline constexpr int kThumbHeight = 1800;
// cmdAddGame "Add Game Item to DB": it stands in a band over the tile grid's tiles, at
// least this wide and wider when its caption needs it, with a gap around it.
inline constexpr int kAddGameMinWidth = 1335;
inline constexpr int kAddGameHeight = 495;
inline constexpr int kAddGameGap = 60;
// Inside fraPSPStat: the status text labPSPStatus (its design place).
inline constexpr TwipsBox kPSPStatus{120, 720, 6195, 495};
} // namespace main_design

// The smallest outer size the window allows. No width or height of the layout may be
// negative: the item list is W - 6030 wide, and the transfer list H - 4890 high while it
// is collapsed (H - 3060 while expanded). The width also keeps the bottom row whole: the
// status frame, placed from the right edge, stops 120 short of the logo, placed from the
// left, so the status text is never cut off or drawn over the logo.
inline constexpr int kMainMinOuterWidth = main_design::kMargin + main_design::kLogoWidth +
                                          main_design::kMargin + main_design::kStatWidth + 240;
inline constexpr int kMainMinOuterHeight = 4890;

struct MainLayout {
    TwipsBox picCatBack;    // library box
    TwipsBox trvCat;        // library tree, inside picCatBack
    TwipsBox picPSPCatBack; // device box (behind the library box)
    TwipsBox trvPSPCat;     // device tree, inside picPSPCatBack
    TwipsBox grdSync;       // transfer list
    TwipsBox grdItems;      // item list; the tile grid and the save-data manager share it
    TwipsBox splCat;        // the bar in the gap between the left column and the item list
    TwipsBox cmdSend;
    TwipsBox cmdClear;
    TwipsBox imgLogo;
    TwipsBox fraPSPStat;
    TwipsBox shpThumb; // the thumbnail mark; imgThumb stands at its left and top
    TwipsBox imgThumb;
    bool thumbVisible = false; // collapsed transfer list: imgThumb shown under it
};

// The layout for a window of outer width `outerW` and height `outerH` (frame, title bar
// and menu bar included), with the left column split for the device tree when
// `connected`, and the transfer list collapsed over the thumbnail when `thumbVisible`
// (ExpandSyncGrid(False); expanded otherwise). Sizes below the minimum give negative
// values: the arithmetic is kept plain so that callers can rely on it, and the window
// never gets that small (kMainMinOuterWidth, kMainMinOuterHeight). `catWidth` is the
// left column's width as the user dragged it; the column is never narrower than its
// design width, nor so wide that the item list gets narrower than that.
MainLayout ComputeMainLayout(int outerW, int outerH, bool connected, bool thumbVisible = false,
                             int catWidth = main_design::kCatWidth);

} // namespace korvi
