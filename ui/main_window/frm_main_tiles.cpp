// frmMain: the tile grid of homebrew games and demos, its events, and the commands of
// its pop-up menu.

#include "ui/main_window/frm_main.h"

#include "ui/views/hb_grid.h"

namespace korvi {

void frmMain::BuildTileGrid()
{
    hbgHBItems_ = new HBGrid(app_, client_);
    hbgHBItems_->setObjectName(QStringLiteral("hbgHBItems"));
    hbgHBItems_->hide();
    connect(hbgHBItems_, &HBGrid::IconDragStart, this,
            [this](const QString& id) { hbgHBItems_IconDragStart(id.toStdString()); });
    connect(hbgHBItems_, &HBGrid::ItemClick, this, [this](int button, const QString& id) {
        hbgHBItems_ItemClick(button, id.toStdString());
    });
}

void frmMain::mnuHBDel_Click()
{
    // The tile the menu was opened on; no question is asked, and its files stay.
    const std::string id = sSelectedIDs.front();
    if (!id.empty())
        hbgHBItems_->RemoveItem(id);
}

} // namespace korvi
