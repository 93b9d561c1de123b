#pragma once
// The rows and columns of the item list `grdItems`.
//
// Library rows hold only their item's id: the texts of a row are read from the database
// the first time the view asks for them (so a list of 50,000 items costs a pass over
// ids, and only the rows on screen are ever worked out). Value lists and device files
// are plain rows whose texts are given. A cell set by an edit keeps the text it was
// given.

#include "core/list_texts.h"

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

    // --- Columns ---------------------------------------------------------------------
    void setColumns(std::vector<Column> columns);
    const std::vector<Column>& columns() const { return columns_; }
    // The 0-based position of the column with this key, or -1.
    int columnOf(const QString& key) const;

    // --- Rows --------------------------------------------------------------------------
    void clearRows();
    // Library rows whose texts come from the database, one per id, filled as `kind`.
    void setItemRows(RowKind kind, std::vector<std::string> ids);
    // Plain rows without keys, one per text (a value list). `values`, when given, holds
    // for each text the stored form it stands for (what filter keys are made of).
    void setTextRows(const QStringList& texts, const std::vector<std::string>& values = {});
    // The stored form a value row stands for; empty for other rows.
    const std::string& value(int row) const { return rows_[static_cast<std::size_t>(row)].value; }
    // A plain row: its key (may be empty) and first-column text; returns its index.
    int addRow(const std::string& key, const QString& text);
    void removeRowAt(int row);
    // The first row with this key, or -1.
    int rowOfKey(const std::string& key) const;
    const std::string& key(int row) const { return rows_[static_cast<std::size_t>(row)].key; }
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
        std::string key;
        // The cells' texts once worked out or given; empty until then.
        mutable std::vector<QString> texts;
        mutable bool resolved = false;
        std::string value{}; // a value row's stored form
    };
    const Row& resolved(int row) const;

    const Database& db_;
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    // The kind of the library rows; None while the list holds plain rows.
    RowKind kind_ = RowKind::None;
    std::string decimalPoint_ = ".";
};

} // namespace korvi
