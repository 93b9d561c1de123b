// frmMain: the item list: filling it by list type, filter key, group or field values,
// the selection, the second-click cell editing, the Delete key, the double-click and
// the pop-up menu; and the tile grid's two events.

#include "ui/main_window/frm_main.h"

#include "controls/twips.h"
#include "core/library/app_state.h"
#include "core/library/categories.h"
#include "core/library/db_text.h"
#include "core/library/groups.h"
#include "core/library/item_edit.h"
#include "core/library/item_model.h"
#include "core/library/item_queries.h"
#include "platform/ascii.h"
#include "ui/views/category_tree.h"
#include "ui/views/hb_grid.h"
#include "ui/views/item_list_model.h"
#include "ui/views/item_list_view.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace korvi {

void frmMain::BuildItemList()
{
    grdItems_ = new ItemListView(client_);
    grdItems_->setObjectName(QStringLiteral("grdItems"));
    grdItemsModel_ = new ItemListModel(app_.gDBDoc, grdItems_);
    grdItemsModel_->setDecimalPoint(QLocale().decimalPoint());
    grdItems_->setModel(grdItemsModel_);
    ConnectItemList();
}

void frmMain::ConnectItemList()
{
    ItemListView* v = grdItems_;
    connect(v, &ItemListView::mouseDown, this,
            [this](Qt::MouseButton, QPoint) { SetEditingMode(true); });
    connect(v, &ItemListView::mouseMoved, this, [this](Qt::MouseButtons buttons, QPoint pos) {
        if ((buttons & Qt::LeftButton) && grdItems_->rowAt(pos) >= 0)
            GetSelectedDBIDs(sSelectedIDs);
    });
    connect(v, &ItemListView::mouseUp, this, &frmMain::grdItems_MouseUp);
    connect(v, &ItemListView::rowClicked, this, &frmMain::grdItems_ItemClick);
    connect(v, &ItemListView::listDoubleClicked, this, &frmMain::grdItems_DblClick);
    connect(v, &ItemListView::keyDown, this,
            [this](int key, Qt::KeyboardModifiers) { grdItems_KeyDown(key); });
    connect(v, &ItemListView::editEnded, this, &frmMain::grdItems_AfterEdit);
    connect(v, &ItemListView::rowsSelected, this, [this] { GetSelectedDBIDs(sSelectedIDs); });
}

void frmMain::SetEditingMode(bool on)
{
    grdItems_->setEditingMode(on);
}

void frmMain::ShowOneView(QWidget* view)
{
    for (QWidget* w : std::initializer_list<QWidget*>{grdItems_, hbgHBItems_, svmSaves_})
        w->setVisible(w == view);
    cmdAddGame_->setVisible(view == hbgHBItems_);
}

// --- Filling ---------------------------------------------------------------------------

void frmMain::SetupItemList(int itemtype)
{
    std::vector<ItemListModel::Column> columns;
    for (const ListColumn& c : ItemListColumns(itemtype))
        columns.push_back({QString::fromLatin1(c.key), QString::fromLatin1(c.caption)});
    grdItemsModel_->setColumns(std::move(columns));
    const auto& defs = ItemListColumns(itemtype);
    QHeaderView* header = grdItems_->header();
    std::vector<int> widths;
    int path = -1;
    for (const ListColumn& c : defs) {
        const int i = static_cast<int>(widths.size());
        if (std::string_view(c.key) == "path")
            path = i;
        // A column without a width of its own is as wide as its caption, so that the
        // list's columns fit the list at the window's design size.
        widths.push_back(c.widthTwips ? TwipsToPixelsX(c.widthTwips, this)
                                      : header->sectionSizeHint(i));
    }
    // The path is the longest text of a row: it takes the width the others leave.
    grdItems_->setColumnWidths(widths, path, path < 0 ? 0 : header->sectionSizeHint(path));
}

void frmMain::FillList(int iType, const std::string& sFilterString)
{
    grdItemsModel_->clearRows();
    SetEditingMode(true);
    bShowingItems = true;
    bShowingPSP = false;

    Database& db = app_.gDBDoc;
    std::vector<pugi::xml_node> items;
    if (!sFilterString.empty()) {
        // The list type comes from the key; a key that is no filter key lists nothing.
        if (std::optional<FilterKey> f = ParseFilterKey(sFilterString)) {
            iType = f->type;
            items = GetItemsByFilter(db, *f);
        }
    } else if (iType >= 0) {
        items = db.GetDBItemsByType(iType);
    }
    const ItemType type = TypeFromCode(iType);
    SetupItemList(TypeCode(GetBaseType(type)));

    switch (type) {
    case ItemType::Magazine:
    case ItemType::PhotoAlbum:
    case ItemType::VideoSeries:
    case ItemType::Playlist:
        for (pugi::xml_node g : items)
            EnsureGroupSize(app_, g);
        [[fallthrough]];
    case ItemType::Photo:
    case ItemType::Video:
    case ItemType::Music:
        grdItemsModel_->setItemRows(RowKindForList(iType), items);
        break;
    case ItemType::Homebrew:
    case ItemType::Demo:
        hbgHBItems_->Clear();
        for (const TileItem& t : TileItems(db, items, iType))
            hbgHBItems_->AddItem(t.id, t.path, t.name, t.line2, t.sizeText, t.iconPath, t.backPath);
        hbgHBItems_->RefreshGrid();
        break;
    case ItemType::Save:
        FillSaves();
        break;
    default:
        break;
    }

    if (type == ItemType::Homebrew || type == ItemType::Demo)
        ShowOneView(hbgHBItems_);
    else if (type == ItemType::Save)
        ShowOneView(svmSaves_);
    else
        ShowOneView(grdItems_);
}

void frmMain::FillListWithElement(const std::string& sElement, int iMediaType)
{
    grdItemsModel_->clearRows();
    SetEditingMode(false);
    bShowingItems = false;
    // A value list holds library values, never device files: the device's pop-up menu
    // must not be offered over it.
    bShowingPSP = false;
    // The value list lies in front of a tile grid on show, but the grid's button would
    // still cover the list's header.
    cmdAddGame_->hide();
    grdItemsModel_->setColumns(
        {{QString::fromStdString(FilterKeyPrefix(iMediaType, sElement)), QStringLiteral("Item")}});
    grdItems_->setFillColumn(0, 0);
    // Each row shows its value as it was set and keeps the stored form for its key.
    QStringList rows{QStringLiteral("<Unknown>")};
    std::vector<std::string> stored{"<Unknown>"};
    for (pugi::xml_node e : app_.gDBDoc.GetDistinctElementNodes(iMediaType, sElement)) {
        stored.push_back(StoredText(e));
        rows << QString::fromStdString(UnescapeDBText(stored.back()));
    }
    grdItemsModel_->setTextRows(rows, stored);
}

void frmMain::FillListFromGroup(const std::string& sGroupDBID)
{
    grdItemsModel_->clearRows();
    const RowKind kind = RowKindForGroupMembers(TypeCode(GetTypeFromDBID(sGroupDBID)));
    if (kind == RowKind::None)
        return;
    // The columns stay those of the group list on show.
    grdItemsModel_->setItemRows(kind, GetGroupMembers(app_.gDBDoc, sGroupDBID));
}

void frmMain::JumpToGroup(const std::string& sDBID)
{
    if (QTreeWidgetItem* node = trvCat_->nodeByKey(QString::fromStdString(sDBID))) {
        trvCat_->scrollToItem(node);
        SelectNodeQuietly(node);
    }
    FillListFromGroup(sDBID);
}

void frmMain::GetSelectedDBIDs(std::vector<std::string>& sDBIDs) const
{
    sDBIDs.assign(1, std::string());
    // From the selection's ranges (whole rows in this list): selectedRows() asks every
    // range about every selected row, which grows with their product.
    std::vector<int> rows;
    for (const QItemSelectionRange& r : grdItems_->selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        const std::string& key = grdItemsModel_->key(row);
        if (sDBIDs[0].empty())
            sDBIDs[0] = key;
        else
            sDBIDs.push_back(key);
    }
}

bool frmMain::SubItemIsLocked(int iSubItem) const
{
    const auto& cols = grdItemsModel_->columns();
    if (iSubItem < 0 || static_cast<std::size_t>(iSubItem) >= cols.size())
        return false;
    return IsLockedColumn(cols[static_cast<std::size_t>(iSubItem)].key.toStdString());
}

// --- Events of the list ----------------------------------------------------------------

void frmMain::grdItems_ItemClick(int row, Qt::MouseButton button, bool plain)
{
    const std::string key = grdItemsModel_->key(row);
    // The second click on a row edits the cell under the pointer. Device files are no
    // library items: an edit there could change nothing but the cell.
    if (button == Qt::LeftButton && plain && bShowingItems && !bShowingPSP &&
        key == sLastClickedKey) {
        const int column = grdItems_->currentColumn();
        if (!SubItemIsLocked(column)) {
            SetEditingMode(false);
            grdItems_->openEditorSoon(row, column);
        }
    }
    sLastClickedKey = key;
}

void frmMain::grdItems_AfterEdit(int row, int column, const QString& oldText,
                                 const QString& newText)
{
    const std::string typed = newText.toStdString();
    if (QString::fromStdString(std::string(platform::Trim(typed, " "))) == oldText) {
        SetEditingMode(true);
        return;
    }
    const int focused = grdItems_->focusedRow();
    const std::string id = grdItemsModel_->key(focused >= 0 ? focused : row);
    const QString columnKey = grdItemsModel_->columns()[static_cast<std::size_t>(column)].key;
    const CellEdit edit = WriteItemCell(app_, id, columnKey.toStdString(), typed);
    // A refused edit leaves the cell on what the file and the library hold.
    if (edit != CellEdit::Refused)
        grdItemsModel_->setText(row, column, newText);
    // The tree is rebuilt once the edit has ended: the editor is still on its way out.
    if (edit == CellEdit::Written)
        RefreshCatsSoon();
    SetEditingMode(true);
}

void frmMain::grdItems_DblClick()
{
    const int focused = grdItems_->focusedRow();
    const auto& cols = grdItemsModel_->columns();
    const QString firstKey = cols.empty() ? QString() : cols.front().key;
    if (firstKey.startsWith(QLatin1String("filter"))) {
        // A value list: the items of the value (the "<Unknown>" row: of the empty value).
        if (focused < 0)
            return;
        FillList(-1, firstKey.toStdString() + grdItemsModel_->value(focused));
    } else if (sSelectedIDs.front().empty()) {
        return;
    }
    const int row = grdItems_->focusedRow();
    if (row >= 0) {
        const std::string key = grdItemsModel_->key(row);
        if (IsGroupType(GetTypeFromDBID(key)))
            JumpToGroup(key);
    }
}

void frmMain::grdItems_KeyDown(int key)
{
    if (key != Qt::Key_Delete)
        return;
    // Only library rows carry ids that can be deleted: value rows and device files
    // are left alone.
    GetSelectedDBIDs(sSelectedIDs);
    if (!bShowingItems || bShowingPSP || sSelectedIDs.front().empty())
        return;
    const MsgAnswer answer = app_.ui().messageBox(
        "This will remove the file(s) from the DB and from your computer, are you sure?",
        MsgButtons::YesNo, MsgIcon::None, "Delete Group?", MsgAnswer::No);
    if (answer != MsgAnswer::Yes)
        return;
    DeleteWithFiles(std::vector<std::string>(sSelectedIDs.rbegin(), sSelectedIDs.rend()));
    // Groups that lost their last member went with the items: their nodes go too.
    RefreshCats();
    GetSelectedDBIDs(sSelectedIDs);
}

void frmMain::grdItems_MouseUp(Qt::MouseButton button, QPoint pos)
{
    GetSelectedDBIDs(sSelectedIDs);
    if (button == Qt::RightButton) {
        if (grdItems_->rowAt(pos) < 0)
            return;
        if (bShowingPSP)
            mnuPSPRMB_->popup(QCursor::pos());
        else
            PopupItemMenu();
        return;
    }
    // With the videos chosen, the selection's thumbnail.
    if (!bShowingPSP && !sSelectedIDs.front().empty() &&
        CategoryTree::keyOf(trvCat_->selectedNode()) == QLatin1String("videoall"))
        LoadThumbnail(CheckForMultiThumbs(sSelectedIDs) ? "multi" : sSelectedIDs.front());
}

void frmMain::PopupItemMenu()
{
    auto show = [this](const char* name, bool visible) {
        if (QAction* a = menuAction(QString::fromLatin1(name)))
            a->setVisible(visible);
    };
    const std::string selectedNode = CategoryTree::keyOf(trvCat_->selectedNode()).toStdString();
    show("mnuRemFromGroup", IsGroupType(GetTypeFromDBID(selectedNode)));
    show("mnuMultiTag", !(sSelectedIDs.size() == 1 && SubItemIsLocked(grdItems_->currentColumn())));

    // The entries that depend on the list type; -1 and other types keep the last ones.
    struct Entries {
        bool photoGroup, videoGroup, musicGroup, sep2, delGroup, removeTop, thumbnail;
    };
    std::optional<Entries> e;
    switch (TypeFromCode(iCurrListType)) {
    case ItemType::Photo:
        e = Entries{true, false, false, true, false, true, false};
        break;
    case ItemType::Video:
        e = Entries{false, true, false, true, false, true, true};
        break;
    case ItemType::Music:
        e = Entries{false, false, true, true, false, true, false};
        break;
    case ItemType::Magazine:
    case ItemType::PhotoAlbum:
    case ItemType::VideoSeries:
    case ItemType::Playlist:
        e = Entries{false, false, false, false, true, false, false};
        break;
    default:
        break;
    }
    if (e) {
        show("mnuPhotoGroup", e->photoGroup);
        show("mnuVideoGroup", e->videoGroup);
        show("mnuMusicGroup", e->musicGroup);
        show("mnuSep2", e->sep2);
        show("mnuDelGroup", e->delGroup);
        show("mnuRemoveTop", e->removeTop);
        show("mnuThumbnail", e->thumbnail);
    }
    mnuRMB_->popup(QCursor::pos());
}

// --- The tile grid's events ------------------------------------------------------------

void frmMain::hbgHBItems_IconDragStart(const std::string& sDBID)
{
    sSelectedIDs.assign(1, sDBID);
}

void frmMain::hbgHBItems_ItemClick(int iButton, const std::string& sDBID)
{
    if (iButton != 2)
        return;
    sSelectedIDs.assign(1, sDBID);
    mnuHB_->popup(QCursor::pos());
}

} // namespace korvi
