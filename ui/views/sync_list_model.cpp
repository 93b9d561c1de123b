/*
 * Backs the transfer list. SyncListModel wraps a TransferList and brackets each change with Qt's
 * insert, remove or reset notifications so attached views stay in step. Column 0 shows the picture
 * of a row's type and column 1 its text. SyncListView shows the model and accepts drops of
 * item-list rows or save-manager saves, emitting one signal for each without reading the dropped
 * data. It forwards key presses as keyDown before the base handling.
 */
#include "ui/views/sync_list_model.h"

#include "core/library/item_model.h"
#include "saves/view/save_manager.h"
#include "ui/views/category_icons.h"
#include "ui/views/item_list_model.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>

namespace korvi {

namespace {

// The row picture of an item type: the category tree's picture of its kind.
QIcon TypePicture(int type)
{
    switch (TypeFromCode(type)) {
    case ItemType::Photo:
        return CategoryIcon(QStringLiteral("photo"));
    case ItemType::Magazine:
        return CategoryIcon(QStringLiteral("magazine"));
    case ItemType::PhotoAlbum:
        return CategoryIcon(QStringLiteral("photoalbum"));
    case ItemType::Video:
        return CategoryIcon(QStringLiteral("video"));
    case ItemType::VideoSeries:
        return CategoryIcon(QStringLiteral("vidseries"));
    case ItemType::Music:
        return CategoryIcon(QStringLiteral("music"));
    case ItemType::Playlist:
        return CategoryIcon(QStringLiteral("playlist"));
    default: // homebrew, saves and demos (the list takes no other type)
        return CategoryIcon(QStringLiteral("game"));
    }
}

bool CarriesItems(const QMimeData* mime)
{
    // A null mime data never matches.
    return mime && mime->hasFormat(QString::fromLatin1(ItemListModel::kMimeType));
}

// A save dragged from the save-data manager: taken, so that the window can say how
// saves are moved.
bool CarriesSave(const QMimeData* mime)
{
    return mime && mime->hasFormat(QString::fromLatin1(SaveManager::kSaveMimeType));
}

} // namespace

bool SyncListModel::addItem(const Database& db, const std::string& sDBID,
                            std::optional<std::uint64_t> freeBytes, TransferErrors& refusals)
{
    TransferError refusal;
    // When no row can be built, a refusal is passed on only if it names a path, and nothing is
    // inserted.
    std::optional<TransferRow> row = list_.rowFor(db, sDBID, freeBytes, refusal);
    if (!row) {
        if (!refusal.Path.empty())
            refusals.push_back(std::move(refusal));
        return false;
    }
    // A built row always goes at the end, announced as a one-row insert.
    const int at = rowCount();
    beginInsertRows({}, at, at);
    list_.append(std::move(*row));
    endInsertRows();
    return true;
}

void SyncListModel::removeRowsAt(std::vector<int> rows)
{
    // Sorting and deduplicating lets each run be found by walking down from the back.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Runs of neighbouring rows go together, the last run first.
    while (!rows.empty()) {
        // Example: {5, 2, 3, 3, 9, 4} becomes {2, 3, 4, 5, 9}. Row 9 is removed alone first, then
        // rows 2 to 5. Going from the last run keeps the lower indices valid.
        const int last = rows.back();
        int first = last;
        while (!rows.empty() && rows.back() == first) {
            rows.pop_back();
            --first;
        }
        ++first;
        // Runs holding negative or out-of-range rows are skipped whole.
        if (first < 0 || last >= rowCount())
            continue;
        beginRemoveRows({}, first, last);
        list_.removeRange(static_cast<std::size_t>(first),
                          static_cast<std::size_t>(last - first + 1));
        endRemoveRows();
    }
}

void SyncListModel::clearRows()
{
    beginResetModel();
    list_.clear();
    endResetModel();
}

int SyncListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(list_.size());
}

int SyncListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant SyncListModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end give no data.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TransferRow& r = list_.rows()[static_cast<std::size_t>(index.row())];
    // The picture appears only in the decoration role; the text serves both display and tooltip.
    if (index.column() == 0 && role == Qt::DecorationRole)
        return TypePicture(r.type);
    if (index.column() == 1 && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return QString::fromStdString(r.text);
    return {};
}

QVariant SyncListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The picture column has no header text.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section == 1 ? QStringLiteral("Item") : QString();
    return {};
}

SyncListView::SyncListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

std::vector<int> SyncListView::selectedRowNumbers() const
{
    std::vector<int> rows;
    // Returns an empty list when no selection model is set.
    if (!selectionModel())
        return rows;
    // selectedRows gives one index per fully selected row, so each row appears once.
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SyncListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting both enter and move is what lets a drop reach dropEvent; any other data is
    // refused.
    if (CarriesItems(event->mimeData()) || CarriesSave(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SyncListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (CarriesItems(event->mimeData()) || CarriesSave(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SyncListView::dropEvent(QDropEvent* event)
{
    // The dragged keys are not read: the window knows which items the drag began with.
    if (CarriesItems(event->mimeData())) {
        event->acceptProposedAction();
        emit itemsDropped();
    } else if (CarriesSave(event->mimeData())) {
        // Only the signal is raised. Handling the save is left to the receiver.
        event->acceptProposedAction();
        emit saveDropped();
    } else {
        event->ignore();
    }
}

void SyncListView::keyPressEvent(QKeyEvent* event)
{
    // keyDown is emitted before the base handling, so the window sees keys the view itself
    // consumes.
    emit keyDown(event->key(), event->modifiers());
    QTreeView::keyPressEvent(event);
}

} // namespace korvi
