/*
 * Serves library items or plain text lines as table rows for a list view, with one column per
 * Column record. Item rows start from library nodes, and their texts are filled from the database
 * lazily by resolved, on the first read of a row. Text rows are filled up front. Each row's node
 * is swapped for its id string by idOf, either on first use of the key or all at once when the
 * database reports items going. From then on the row finds its item by key, so dropped nodes are
 * never read. Drag data carries the rows' keys.
 */
#include "ui/views/item_list_model.h"

#include "core/library/database.h"

#include <QMimeData>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace korvi {

const char* const ItemListModel::kMimeType = "application/x-korvi-item-keys";

ItemListModel::ItemListModel(const Database& db, QObject* parent)
    : QAbstractTableModel(parent), db_(db), itemsWatch_(db.watchItemsGoing([this] { keepIds(); }))
{}

ItemListModel::~ItemListModel()
{
    db_.unwatchItemsGoing(itemsWatch_);
}

const std::string& ItemListModel::idOf(const Row& r)
{
    // A row holding a node swaps it for its "id" text on first call and clears the node, so later
    // calls return the cached key and never touch the node again.
    if (r.item) {
        r.key = ElementText(r.item.child("id"));
        r.item = pugi::xml_node();
    }
    return r.key;
}

void ItemListModel::keepIds() const
{
    for (const Row& r : rows_)
        idOf(r);
}

void ItemListModel::setColumns(std::vector<Column> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    for (Row& r : rows_) {
        // Item rows drop their texts and are re-resolved for the new columns; text rows keep their
        // texts, padded or cut to the new column count.
        if (kind_ != RowKind::None) {
            r.texts.clear();
            r.resolved = false;
        } else {
            r.texts.resize(columns_.size());
        }
    }
    endResetModel();
}

int ItemListModel::columnOf(const QString& key) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].key == key)
            return static_cast<int>(i);
    return -1;
}

void ItemListModel::clearRows()
{
    beginResetModel();
    rows_.clear();
    kind_ = RowKind::None;
    endResetModel();
}

void ItemListModel::setItemRows(RowKind kind, const std::vector<pugi::xml_node>& items)
{
    beginResetModel();
    kind_ = kind;
    rows_.clear();
    rows_.reserve(items.size());
    // Rows start unresolved with no key, so nothing is read from the database until a row is shown
    // or its key is asked for.
    for (pugi::xml_node item : items)
        rows_.push_back(Row{item, {}, {}, false});
    endResetModel();
}

void ItemListModel::setTextRows(const QStringList& texts, const std::vector<std::string>& values)
{
    beginResetModel();
    kind_ = RowKind::None;
    rows_.clear();
    rows_.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& t : texts) {
        // Text rows get at least one column so column 0 can hold the text even before any columns
        // are set, and they are marked resolved so they are never looked up in the database.
        Row r{{},
              std::string(),
              std::vector<QString>(std::max<std::size_t>(columns_.size(), 1)),
              true};
        r.texts[0] = t;
        // Values pair with texts by position; a text with no matching value keeps an empty value.
        if (rows_.size() < values.size())
            r.value = values[rows_.size()];
        rows_.push_back(std::move(r));
    }
    endResetModel();
}

int ItemListModel::addRow(const std::string& key, const QString& text)
{
    const int row = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), row, row);
    Row r{{}, key, std::vector<QString>(std::max<std::size_t>(columns_.size(), 1)), true};
    r.texts[0] = text;
    rows_.push_back(std::move(r));
    endInsertRows();
    return row;
}

void ItemListModel::removeRowAt(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void ItemListModel::removeRowsOfKeys(const std::vector<std::string>& keys)
{
    // More runs than this and the view's work per removed run would add up.
    constexpr std::size_t kFewRuns = 16;
    const std::unordered_set<std::string_view> gone(keys.begin(), keys.end());
    std::vector<std::pair<int, int>> runs; // first and last row
    // Builds runs of consecutive matching rows; for example, matches at rows 2, 3, 4 and 7 give
    // the runs (2,4) and (7,7).
    for (int i = 0; i < rowCount(); ++i) {
        if (!gone.count(key(i)))
            continue;
        if (!runs.empty() && runs.back().second == i - 1)
            runs.back().second = i;
        else
            runs.emplace_back(i, i);
    }
    // Runs are removed last first, so the earlier runs' row numbers still hold; with 17 or more
    // runs one reset is used instead.
    if (runs.size() <= kFewRuns) {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            beginRemoveRows(QModelIndex(), run->first, run->second);
            rows_.erase(rows_.begin() + run->first, rows_.begin() + run->second + 1);
            endRemoveRows();
        }
        return;
    }
    beginResetModel();
    // The key set holds views into `keys`, which lives until the function returns.
    std::erase_if(rows_, [&](const Row& r) { return gone.count(idOf(r)) != 0; });
    endResetModel();
}

int ItemListModel::rowOfKey(const std::string& key) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (this->key(i) == key)
            return i;
    return -1;
}

const std::string& ItemListModel::key(int row) const
{
    return idOf(rows_[static_cast<std::size_t>(row)]);
}

const ItemListModel::Row& ItemListModel::resolved(int row) const
{
    const Row& r = rows_[static_cast<std::size_t>(row)];
    if (r.resolved)
        return r;
    // The flag is set before the lookup, so a row whose item is gone resolves once, to empty
    // texts, and is not retried.
    r.resolved = true;
    r.texts.assign(columns_.size(), QString());
    // A row still holding its node uses it; otherwise the item is looked up by the cached key.
    pugi::xml_node item = r.item ? r.item : db_.GetDBItemNode(r.key);
    if (!item)
        return r; // the item has left the library since the list was filled
    std::vector<std::string> keys;
    keys.reserve(columns_.size());
    for (const Column& c : columns_)
        keys.push_back(c.key.toStdString());
    std::vector<std::string> texts = ItemRowTexts(db_, item, kind_, keys, decimalPoint_);
    for (std::size_t i = 0; i < texts.size(); ++i)
        r.texts[i] = QString::fromStdString(texts[i]);
    return r;
}

QString ItemListModel::text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0)
        return {};
    const Row& r = resolved(row);
    return static_cast<std::size_t>(column) < r.texts.size()
               ? r.texts[static_cast<std::size_t>(column)]
               : QString();
}

void ItemListModel::setText(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 ||
        static_cast<std::size_t>(column) >= std::max<std::size_t>(columns_.size(), 1))
        return;
    // The row is resolved first so that a later lazy fill cannot overwrite the text set here.
    const Row& r = resolved(row);
    if (r.texts.size() <= static_cast<std::size_t>(column))
        r.texts.resize(static_cast<std::size_t>(column) + 1);
    r.texts[static_cast<std::size_t>(column)] = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

int ItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return text(index.row(), index.column());
    // Columns keyed "size" are right-aligned, matching their header in headerData.
    if (role == Qt::TextAlignmentRole &&
        columns_[static_cast<std::size_t>(index.column())].key == QLatin1String("size"))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const Column& c = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return c.caption;
    if (role == Qt::TextAlignmentRole && c.key == QLatin1String("size"))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ItemListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editable: the list opens the editor itself, on the second click of a row.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

QStringList ItemListModel::mimeTypes() const
{
    return {QString::fromLatin1(kMimeType)};
}

QMimeData* ItemListModel::mimeData(const QModelIndexList& indexes) const
{
    // A view passes one index per selected cell, so the rows are sorted and deduplicated to give
    // each row's key once.
    std::vector<int> rows;
    for (const QModelIndex& i : indexes)
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList keys;
    for (int r : rows)
        keys << QString::fromStdString(key(r));
    auto* mime = new QMimeData;
    // The keys, in row order and joined by newlines, are stored as UTF-8 under kMimeType.
    mime->setData(QString::fromLatin1(kMimeType), keys.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

} // namespace korvi
