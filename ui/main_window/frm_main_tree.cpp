// frmMain: the library category tree: its fixed nodes, the value and group nodes rebuilt
// from the database, choosing a node, renaming a group and dropping rows onto it.

#include "ui/main_window/frm_main.h"

#include "controls/qt_text.h"
#include "core/library/app_state.h"
#include "core/library/categories.h"
#include "core/library/groups.h"
#include "core/library/item_model.h"
#include "ui/views/category_icons.h"
#include "ui/views/category_tree.h"
#include "ui/views/hb_grid.h"
#include "ui/views/item_list_model.h"
#include "ui/views/item_list_view.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

namespace korvi {

void frmMain::ConnectTree()
{
    trvCat_->setAcceptedMimeType(QString::fromLatin1(ItemListModel::kMimeType));
    trvCat_->beforeLabelEdit = [this](QTreeWidgetItem* n) { return trvCat_BeforeLabelEdit(n); };
    trvCat_->afterLabelEdit = [this](QTreeWidgetItem* n, const QString& text) {
        trvCat_AfterLabelEdit(n, text);
    };
    trvCat_->dropped = [this](QTreeWidgetItem* n) { trvCat_DragDrop(n); };
    trvCat_->nodeEvent = [this](QTreeWidgetItem* n) { trvCat_NodeEvent(n); };
    // Every choice by the user's hand fills the list, also a click on the node already
    // selected; the program selects nodes with the tree's signals blocked.
    connect(trvCat_, &CategoryTree::nodeChosen, this, &frmMain::trvCat_NodeClick);
}

void frmMain::SetupCats()
{
    ConnectTree();
    // Root lines are drawn.
    trvCat_->setRootIsDecorated(true);
    auto build = [](CategoryTree* tree, const std::vector<CategoryNode>& nodes) {
        QSignalBlocker quiet(tree);
        for (const CategoryNode& n : nodes) {
            QTreeWidgetItem* parent = tree->nodeByKey(Q(n.parent));
            tree->addNode(n.parent.empty() ? nullptr : parent, Q(n.key), Q(n.caption),
                          CategoryIcon(Q(n.picture)));
        }
    };
    build(trvCat_, LibraryFixedNodes());
    for (const CategoryNode& n : LibraryFixedNodes())
        if (StartsExpanded(n.key))
            trvCat_->nodeByKey(Q(n.key))->setExpanded(true);
    auto lib = [this](const char* key) { return trvCat_->nodeByKey(QString::fromLatin1(key)); };
    nodGames = lib("gameall");
    nodMagazines = lib("magazines");
    nodPhotoGenre = lib("photogenre");
    nodPhotoAlbums = lib("photoalbums");
    nodArtist = lib("artist");
    nodAlbum = lib("album");
    nodMusicGenre = lib("musicgenre");
    nodPlaylists = lib("playlists");
    nodVideoSeries = lib("videoseries");
    nodVideoGenre = lib("videogenre");
    nodHomebrew = lib("homebrew");
    nodSaves = lib("saves");
    nodDemos = lib("demo");

    ResetPSPCats();
}

void frmMain::RefreshCats()
{
    refreshCatsQueued_ = false;
    if (!trvCat_->madeNode(QStringLiteral("master")))
        return; // before SetupCats
    const QString selected = CategoryTree::keyOf(trvCat_->selectedNode());
    const QString selectedParent =
        CategoryTree::keyOf(trvCat_->selectedNode() ? trvCat_->selectedNode()->parent() : nullptr);
    QSignalBlocker quiet(trvCat_);
    trvCat_->setUpdatesEnabled(false);
    const auto& parents = CategoryParents();
    for (const CategoryParent& p : parents)
        trvCat_->clearChildren(trvCat_->madeNode(QString::fromLatin1(p.key)));
    for (const CategoryParent& p : parents) {
        const QString key = QString::fromLatin1(p.key);
        QTreeWidgetItem* parent = trvCat_->madeNode(key);
        // The children are read from the library now, so that a branch opened later
        // shows the library as it is at this refresh; the nodes of a closed branch that
        // does not hold the selection are made only when it is opened.
        std::vector<CategoryNode> children = CategoryChildren(app_.gDBDoc, p);
        if (children.empty())
            continue;
        auto make = [children = std::move(children)] {
            QList<QTreeWidgetItem*> kids;
            kids.reserve(static_cast<qsizetype>(children.size()));
            for (const CategoryNode& n : children)
                kids << CategoryTree::makeNode(Q(n.key), Q(n.caption), CategoryIcon(Q(n.picture)));
            return kids;
        };
        const bool expanded = parent->isExpanded();
        if (expanded || key == selectedParent) {
            trvCat_->addNodes(parent, make());
            parent->setExpanded(expanded);
        } else {
            trvCat_->setDeferredChildren(parent, std::move(make));
        }
    }
    // A selected node that was rebuilt stays selected; one that is gone hands the
    // selection to its parent.
    if (!selected.isEmpty() && CategoryTree::keyOf(trvCat_->selectedNode()) != selected) {
        QTreeWidgetItem* again = trvCat_->madeNode(selected);
        if (!again)
            again = trvCat_->madeNode(selectedParent);
        if (again)
            trvCat_->setCurrentItem(again);
    }
    trvCat_->setUpdatesEnabled(true);
}

void frmMain::RefreshCatsSoon()
{
    if (refreshCatsQueued_)
        return;
    refreshCatsQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshCatsQueued_)
            RefreshCats();
    });
}

void frmMain::SelectNodeQuietly(QTreeWidgetItem* Node)
{
    if (!Node)
        return;
    QSignalBlocker quiet(trvCat_);
    trvCat_->setCurrentItem(Node);
}

void frmMain::trvCat_NodeClick(QTreeWidgetItem* Node)
{
    const std::string key = CategoryTree::keyOf(Node).toStdString();
    // The thumbnail goes, with any picture still being read for it, and the transfer
    // list takes back the room it made for it.
    thumbLoad_.invalidate();
    if (thumbVisible_)
        ExpandSyncGrid(true);
    imgThumb_->hide();
    sSelectedIDs.assign(1, std::string());
    const CategoryClick click = CategoryClickFor(key);
    switch (click.kind) {
    case CategoryClick::Nothing:
        break;
    case CategoryClick::Items:
        grdItems_->hide();
        FillList(click.listType);
        grdItems_->show();
        break;
    case CategoryClick::Values:
        grdItems_->hide();
        FillListWithElement(click.field, click.listType);
        grdItems_->show();
        break;
    case CategoryClick::Tiles:
        svmSaves_->hide();
        hbgHBItems_->hide();
        FillList(click.listType);
        hbgHBItems_->show();
        break;
    case CategoryClick::Saves:
        hbgHBItems_->hide();
        svmSaves_->hide();
        ScanLibrarySaves();
        FillList(click.listType);
        svmSaves_->show();
        break;
    case CategoryClick::Filter:
        grdItems_->hide();
        FillList(-1, key);
        grdItems_->show();
        break;
    case CategoryClick::ShowAgain:
        grdItems_->hide();
        grdItems_->show();
        break;
    }
    if (click.currListType)
        iCurrListType = *click.currListType;
    // With thumbnails shown beside the transfer list, the videos make room for one.
    if (app_.options.gVidThumbMode == 4) {
        const bool videos = key == "videoall";
        ExpandSyncGrid(!videos);
        imgThumb_->setVisible(videos);
    }
}

bool frmMain::trvCat_BeforeLabelEdit(QTreeWidgetItem* Node)
{
    return CategoryRenameRefused(CategoryTree::keyOf(Node).toStdString());
}

void frmMain::trvCat_AfterLabelEdit(QTreeWidgetItem* Node, const QString& NewString)
{
    // Renames a group; for a fixed node no item has the key and only the caption changes.
    app_.gDBDoc.SetDBItemElement(CategoryTree::keyOf(Node).toStdString(), "name",
                                 NewString.toStdString());
}

void frmMain::trvCat_DragDrop(QTreeWidgetItem* Node)
{
    if (!Node)
        return;
    const std::string key = CategoryTree::keyOf(Node).toStdString();
    const ItemType groupType = GetTypeFromDBID(key);
    if (!IsGroupType(groupType) || TypeCode(GetBaseType(groupType)) != iCurrListType)
        return;
    // Only library rows carry item ids: device files and value rows are never members.
    if (bShowingPSP || !bShowingItems)
        return;
    const std::vector<std::string> ids = IdsForGroupDrop(app_.gDBDoc, sSelectedIDs, key);
    if (!ids.empty())
        AddToGroup(app_, ids, key);
}

void frmMain::trvCat_NodeEvent(QTreeWidgetItem* Node)
{
    SelectNodeQuietly(Node);
}

} // namespace korvi
