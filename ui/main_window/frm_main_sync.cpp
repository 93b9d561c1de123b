// frmMain: the transfer list (adding, dropping, deleting, clearing, sending) and the
// capacity bar in the status frame.

#include "ui/main_window/frm_main.h"

#include "controls/twips.h"
#include "core/library/app_state.h"
#include "core/stick/capacity_bar.h"
#include "core/stick/device.h"
#include "ui/main_window/send_to_psp.h"
#include "ui/views/category_tree.h"
#include "ui/views/sync_list_model.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPushButton>

namespace korvi {

namespace {

// The first column of the transfer list: the row picture only.
constexpr int kSyncPictureColumn = 529;

// The bar inside the status frame (twips): imgPGBDummy gives its width; the coloured
// parts are a little taller.
constexpr int kBarLeft = 120;
constexpr int kBarTop = 240;
constexpr int kBarWidth = 6195;
constexpr int kBarHeight = 390;

// A bar part's picture: black at the top shading to `bright` at the bottom, stretched to
// the part's size.
QPixmap BarGradient(const QColor& bright)
{
    QPixmap pm(5, 24);
    QLinearGradient g(0, 0, 0, 24);
    g.setColorAt(0, Qt::black);
    g.setColorAt(1, bright);
    QPainter p(&pm);
    p.fillRect(pm.rect(), g);
    return pm;
}

} // namespace

void frmMain::BuildSyncList()
{
    grdSync_ = new SyncListView(client_);
    grdSync_->setObjectName(QStringLiteral("grdSync"));
    grdSyncModel_ = new SyncListModel(grdSync_);
    grdSync_->setModel(grdSyncModel_);
    grdSync_->setColumnWidth(0, TwipsToPixelsX(kSyncPictureColumn, this));
    connect(grdSync_, &SyncListView::itemsDropped, this, &frmMain::grdSync_DragDrop);
    connect(grdSync_, &SyncListView::saveDropped, this, &frmMain::TellHowSavesMove);
    connect(grdSync_, &SyncListView::keyDown, this,
            [this](int key, Qt::KeyboardModifiers) { grdSync_KeyDown(key); });

    cmdSend_ = new QPushButton(QStringLiteral("Send To PSP"), client_);
    cmdSend_->setObjectName(QStringLiteral("cmdSend"));
    connect(cmdSend_, &QPushButton::clicked, this, &frmMain::cmdSend_Click);
    cmdClear_ = new QPushButton(QStringLiteral("Clear List"), client_);
    cmdClear_->setObjectName(QStringLiteral("cmdClear"));
    connect(cmdClear_, &QPushButton::clicked, this, &frmMain::cmdClear_Click);
}

void frmMain::BuildCapacityBar()
{
    auto part = [this](const char* name, int l, int t, int w, int h) {
        auto* x = new QLabel(fraPSPStat_);
        x->setObjectName(QString::fromLatin1(name));
        x->setGeometry(TwipsRect(l, t, w, h, this));
        x->hide();
        return x;
    };
    imgPGBDummy_ = part("imgPGBDummy", kBarLeft, kBarTop, kBarWidth, 375);
    imgEmpty_ = part("imgEmpty", kBarLeft, kBarTop, kBarWidth, kBarHeight);
    imgFull_ = part("imgFull", kBarLeft, kBarTop, 105, kBarHeight);
    imgProject_ = part("imgProject", kBarLeft, kBarTop, 105, kBarHeight);
    labFull_ = part("labFull", 120, 720, 1095, 255);
    labEmpty_ = part("labEmpty", 5160, 720, 1095, 255);
    labFullSpace_ = part("labFullSpace", 120, 960, 1095, 255);
    labEmptySpace_ = part("labEmptySpace", 5400, 960, 855, 255);
    labEmpty_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labEmptySpace_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const std::pair<QLabel*, QColor> colours[] = {{imgFull_, QColor(255, 0, 0)},
                                                  {imgEmpty_, QColor(0, 255, 0)},
                                                  {imgProject_, QColor(255, 255, 0)}};
    for (const auto& [img, colour] : colours) {
        img->setScaledContents(true);
        img->setPixmap(BarGradient(colour));
    }
}

// --- The list ------------------------------------------------------------------------

std::optional<std::uint64_t> frmMain::PSPFreeBytes()
{
    // The space as last read: a stick whose space is unknown is not held against the
    // item.
    if (!app_.device.gPSPConnected || !app_.device.space)
        return std::nullopt;
    return app_.device.space->freeBytes;
}

void frmMain::AddToTransferList(const std::string& sDBID)
{
    AddIdsToTransferList({sDBID});
}

void frmMain::AddIdsToTransferList(const std::vector<std::string>& ids)
{
    // Nothing is written while the ids are added: one free space for all.
    const std::optional<std::uint64_t> freeBytes = PSPFreeBytes();
    for (const std::string& id : ids) {
        if (!id.empty())
            grdSyncModel_->addItem(app_.gDBDoc, id, freeBytes, InvalidFiles);
    }
    RefreshSizeBar(false);
}

void frmMain::FormSyncList(std::vector<std::string>& sSyncList) const
{
    sSyncList = grdSyncModel_->list().FormSyncList();
}

std::uint64_t frmMain::GetSizeOfSyncList() const
{
    return grdSyncModel_->list().GetSizeOfSyncList();
}

void frmMain::cmdSend_Click()
{
    if (grdSyncModel_->rowCount() == 0)
        return;
    // The list stays as it is; the transfer refreshes the device status when it ends.
    std::vector<std::string> ids;
    FormSyncList(ids);
    SendToPSP(app_, ids);
}

void frmMain::cmdClear_Click()
{
    grdSyncModel_->clearRows();
    RefreshSizeBar(false);
}

void frmMain::grdSync_KeyDown(int key)
{
    if (key != Qt::Key_Delete)
        return;
    grdSyncModel_->removeRowsAt(grdSync_->selectedRowNumbers());
    RefreshSizeBar(false);
}

void frmMain::TellHowSavesMove()
{
    app_.ui().messageBox(
        "To transfer a save, drag it to the respective side of the manager.\r\n\r\n"
        "For instance, to transfer a save from the DB to the PSP, then drag the save from "
        "the DB side to the PSP side");
}

void frmMain::grdSync_DragDrop()
{
    if (CategoryTree::keyOf(trvCat_->selectedNode()) == QLatin1String("saves")) {
        TellHowSavesMove();
        return;
    }
    AddIdsToTransferList(sSelectedIDs);
    ShowTransferErrors(app_, InvalidFiles);
}

void frmMain::mnuAddToTransfer_Click()
{
    std::vector<std::string> ids;
    GetSelectedDBIDs(ids);
    AddIdsToTransferList(ids);
    ShowTransferErrors(app_, InvalidFiles);
}

void frmMain::mnuHBTransfer_Click()
{
    // The tile that was clicked.
    AddIdsToTransferList({sSelectedIDs.front()});
    ShowTransferErrors(app_, InvalidFiles);
}

// --- The capacity bar ----------------------------------------------------------------

void frmMain::RefreshSizeBar(bool bHideBar)
{
    for (QLabel* l :
         {labEmpty_, labFull_, imgEmpty_, imgFull_, imgProject_, labEmptySpace_, labFullSpace_})
        l->hide();
    PlaceStatusText();
    imgEmpty_->setGeometry(imgFull_->x(), imgEmpty_->y(), imgPGBDummy_->width(),
                           imgEmpty_->height());
    const std::optional<StickSpace>& space = app_.device.space;
    if (bHideBar || !app_.device.gPSPConnected || !space)
        return;
    const std::optional<CapacityBar> bar =
        ComputeCapacityBar(space->freeBytes, space->totalBytes, GetSizeOfSyncList(), kBarLeft,
                           kBarWidth, QLocale().decimalPoint().toStdString());
    if (!bar)
        return;
    // Each edge on its own, as controls are placed from twips.
    auto place = [this](QLabel* img, double left, double width) {
        img->setGeometry(TwipsToPixelsX(left, this), TwipsToPixelsY(kBarTop, this),
                         TwipsToPixelsX(width, this), TwipsToPixelsY(kBarHeight, this));
    };
    place(imgEmpty_, bar->emptyLeft, bar->emptyWidth);
    place(imgFull_, bar->fullLeft, bar->fullWidth);
    place(imgProject_, bar->projectLeft, bar->projectWidth);
    imgProject_->raise();
    imgProject_->setVisible(bar->projectVisible);
    // Each figure is as wide as its text, so that no digit is cut: the left labels grow
    // to the right, the right-aligned ones to the left.
    auto text = [](QLabel* l, const std::string& t) {
        l->setText(QString::fromStdString(t));
        const int need = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->margin() + 2;
        const QRect r = l->geometry();
        if (l->alignment() & Qt::AlignRight)
            l->setGeometry(r.right() + 1 - need, r.y(), need, r.height());
        else
            l->setGeometry(r.x(), r.y(), need, r.height());
    };
    text(labEmpty_, bar->labEmpty);
    text(labFull_, bar->labFull);
    text(labFullSpace_, bar->labFullSpace);
    text(labEmptySpace_, bar->labEmptySpace);
    for (QLabel* l : {labEmpty_, labFull_, labEmptySpace_, labFullSpace_, imgEmpty_, imgFull_})
        l->show();
    PlaceStatusText();
}

void frmMain::PlaceStatusText()
{
    using main_design::kPSPStatus;
    QRect r = TwipsRect(kPSPStatus.left, kPSPStatus.top, kPSPStatus.width, kPSPStatus.height, this);
    // Centred as designed, and as wide as the room the figures at both ends leave, with
    // a space's width between.
    const int centre = r.center().x();
    const int gap = labPSPStatus_->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    int half = r.width() / 2;
    for (QLabel* l : {labFull_, labFullSpace_}) {
        if (!l->isHidden() && l->geometry().intersects(r))
            half = std::min(half, centre - (l->geometry().right() + 1) - gap);
    }
    for (QLabel* l : {labEmpty_, labEmptySpace_}) {
        if (!l->isHidden() && l->geometry().intersects(r))
            half = std::min(half, l->geometry().left() - gap - centre);
    }
    r.setLeft(centre - std::max(0, half));
    r.setRight(centre + std::max(0, half));
    labPSPStatus_->setGeometry(r);
}

} // namespace korvi
