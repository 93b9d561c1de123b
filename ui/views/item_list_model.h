#pragma once
// The rows and columns of the item list `grdItems`.
//
// Library rows hold only their item: its id and the texts of the row are read from the
// database the first time they are asked for, so filling a list of 50,000 items touches
// none of them, and only the rows on screen are ever worked out. Before an item node
// can be freed (an item removed, the library loaded again) the database tells the
// model, which then reads the ids of the rows that have none yet and looks items up by
// id from there on. Value lists and device files are plain rows whose texts are given.
// A cell set by an edit keeps the text it was given.

#include "core/library/list_texts.h"

#include <pugixml.hpp>

#include <QAbstractTableModel>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvi {

class Database;

class ItemListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString key;
        QString caption;
    };

    explicit ItemListModel(const Database& db, QObject* parent = nullptr);
    ~ItemListModel() override;

    // --- Columns ---------------------------------------------------------------------
    void setColumns(std::vector<Column> columns);
    const std::vector<Column>& columns() const { return columns_; }
    // The 0-based position of the column with this key, or -1.
    int columnOf(const QString& key) const;

    // --- Rows --------------------------------------------------------------------------
    void clearRows();
    // Library rows whose texts come from the database, one per item, filled as `kind`.
    void setItemRows(RowKind kind, const std::vector<pugi::xml_node>& items);
    // Plain rows without keys, one per text (a value list). `values`, when given, holds
    // for each text the stored form it stands for (what filter keys are made of).
    void setTextRows(const QStringList& texts, const std::vector<std::string>& values = {});
    // The stored form a value row stands for; empty for other rows.
    const std::string& value(int row) const { return rows_[static_cast<std::size_t>(row)].value; }
    // A plain row: its key (may be empty) and first-column text; returns its index.
    int addRow(const std::string& key, const QString& text);
    void removeRowAt(int row);
    // Removes every row whose key is one of `keys`, in time that grows with the rows: a
    // few runs of rows go one run at a time, rows from all over the list in one reset.
    void removeRowsOfKeys(const std::vector<std::string>& keys);
    // The first row with this key, or -1.
    int rowOfKey(const std::string& key) const;
    const std::string& key(int row) const;
    QString text(int row, int column) const;
    // Sets a cell's text as shown (an edit, a sub-item of a plain row).
    void setText(int row, int column, const QString& text);

    // The decimal sign of the size texts (the user's locale).
    void setDecimalPoint(QString point) { decimalPoint_ = point.toStdString(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Dragged rows carry their keys, one per line.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // The MIME type of dragged item-list rows.
    static const char* const kMimeType;

private:
    struct Row {
        // A library row's item until its id is read into `key`; then empty.
        mutable pugi::xml_node item;
        mutable std::string key;
        // The cells' texts once worked out or given; empty until then.
        mutable std::vector<QString> texts;
        mutable bool resolved = false;
        std::string value{}; // a value row's stored form
    };
    const Row& resolved(int row) const;
    // A row's key, read from its item the first time.
    static const std::string& idOf(const Row& r);
    // Reads the ids of the rows that still hold only their item.
    void keepIds() const;

    const Database& db_;
    int itemsWatch_ = 0;
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    // The kind of the library rows; None while the list holds plain rows.
    RowKind kind_ = RowKind::None;
    std::string decimalPoint_ = ".";
};

} // namespace korvi
