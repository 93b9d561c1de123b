#pragma once
// SyncListModel: the rows of the transfer list `grdSync` over the core TransferList: a
// picture column without header text and the column "Item". SyncListView shows it,
// takes item-list rows dropped onto it and reports the Delete key.

#include "core/stick/transfer_list.h"

#include <QAbstractTableModel>
#include <QTreeView>

#include <vector>

namespace korvi {

class Database;

class SyncListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    const TransferList& list() const { return list_; }
    // TransferList::add, with the new row announced to the views.
    bool addItem(const Database& db, const std::string& sDBID,
                 std::optional<std::uint64_t> freeBytes, TransferErrors& refusals);
    // Removes the rows (any order, duplicates allowed), from the last to the first.
    void removeRowsAt(std::vector<int> rows);
    void clearRows();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    TransferList list_;
};

class SyncListView : public QTreeView {
    Q_OBJECT
public:
    explicit SyncListView(QWidget* parent = nullptr);

    // The selected rows, in row order.
    std::vector<int> selectedRowNumbers() const;

signals:
    // Item-list rows (or tiles) were dropped onto the list.
    void itemsDropped();
    // A save of the save-data manager was dropped onto the list.
    void saveDropped();
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace korvi
