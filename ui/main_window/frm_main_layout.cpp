#include "ui/main_window/frm_main_layout.h"

#include <algorithm>
#include <cmath>

namespace korvi {

namespace {

// Round to nearest, halves to even (a twips value assigned to a control).
int RoundTwips(double v)
{
    return static_cast<int>(std::nearbyint(v)); // the default rounding mode: halves to even
}

} // namespace

MainLayout ComputeMainLayout(int W, int H, bool connected, bool thumbVisible, int catWidth)
{
    using namespace main_design;
    MainLayout L;

    // Library box and tree. At the design width the item list is W - 6030 wide; each
    // twip more of the column is one less of the item list.
    const int column = std::clamp(catWidth, kCatWidth, std::max(kCatWidth, W - 6030));
    L.picCatBack = {kMargin, kMargin, column, 0};
    L.trvCat = {0, 0, column, 0};
    // Device box and tree.
    L.picPSPCatBack = {kMargin, kPSPCatTop, column, 0};
    L.trvPSPCat = {0, 0, column, 0};

    // Transfer list.
    L.grdSync.left = W - kSyncWidth - 240;
    L.grdSync.top = kMargin;
    L.grdSync.width = kSyncWidth;
    L.grdSync.height = H - 2445 - kButtonHeight - kMargin;

    // Item list (the tile grid and the save-data manager take the same rectangle).
    L.grdItems.left = L.picCatBack.left + L.picCatBack.width + kMargin;
    L.grdItems.top = kMargin;
    L.grdItems.width = L.grdSync.left - kMargin - L.grdItems.left;
    L.grdItems.height = H - 2445;
    L.splCat = {L.picCatBack.left + L.picCatBack.width, kMargin, kMargin, L.grdItems.height};

    // The two buttons under the transfer list.
    L.cmdSend = {L.grdSync.left, L.grdSync.top + L.grdSync.height + kMargin, kSendWidth,
                 kButtonHeight};
    L.cmdClear = {L.grdSync.left + L.cmdSend.width + kMargin, L.cmdSend.top, kClearWidth,
                  kButtonHeight};

    // Logo under the item list; the status frame at the right, 120 above the logo.
    L.imgLogo = {kMargin, L.grdItems.top + L.grdItems.height + 240, kLogoWidth, kLogoHeight};
    L.fraPSPStat = {W - kStatWidth - 240, L.imgLogo.top - kMargin, kStatWidth, kStatHeight};

    // Thumbnail mark, and the thumbnail at its left and top.
    L.shpThumb = {L.grdSync.left + 240, L.cmdSend.top - 1335, kThumbWidth, kThumbHeight};
    L.imgThumb = L.shpThumb;

    // The transfer list (as ExpandSyncGrid places it): expanded while the thumbnail is hidden.
    L.thumbVisible = thumbVisible;
    if (!thumbVisible) {
        L.grdSync.height = L.grdItems.height - kMargin - L.cmdSend.height;
        L.cmdSend.top = L.grdItems.top + L.grdItems.height - L.cmdSend.height;
        L.cmdClear.top = L.grdItems.top + L.grdItems.height - L.cmdClear.height;
    } else {
        L.grdSync.height = L.shpThumb.top - 240 - L.cmdSend.height;
        L.cmdSend.top = L.shpThumb.top - 60 - L.cmdSend.height;
        L.cmdClear.top = L.shpThumb.top - 60 - L.cmdClear.height;
    }

    // The left column.
    if (!connected) {
        // The library box fills the column and covers the device box. (The device box keeps
        // its top; its height is chosen so that it never reaches below the library box.)
        L.picCatBack.height = H - 2445;
        L.picPSPCatBack.height = std::max(0, L.picCatBack.bottom() - L.picPSPCatBack.top);
    } else {
        // Three quarters to one quarter, with a gap of 120.
        L.picCatBack.height = RoundTwips((H - 2445) / 4.0 * 3.0) - kMargin;
        L.picPSPCatBack.height = L.grdItems.height - L.picCatBack.height - kMargin;
        L.picPSPCatBack.top = L.picCatBack.top + L.picCatBack.height + kMargin;
    }
    L.trvCat.height = L.picCatBack.height;
    L.trvPSPCat.height = L.picPSPCatBack.height;
    return L;
}

} // namespace korvi
