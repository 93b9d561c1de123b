#pragma once
// CategoryTree: the tree control of the library and device category trees. Nodes carry
// a unique key; the control finds a node by key, clears a node's children as a whole,
// asks before a caption is edited and reports the new caption, takes item-list rows
// dropped onto a node, and reports a right-button press on a node (which selects it
// without choosing it).

#include <QHash>
#include <QTreeWidget>

#include <functional>

namespace korvi {

class CategoryTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CategoryTree(QWidget* parent = nullptr);

    // Appends a node as the last child of `parent` (a root node when null).
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& key, const QString& caption,
                             const QIcon& picture);
    // Appends many nodes at once.
    void addNodes(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& nodes);
    static QTreeWidgetItem* makeNode(const QString& key, const QString& caption,
                                     const QIcon& picture);
    QTreeWidgetItem* nodeByKey(const QString& key) const { return byKey_.value(key); }
    static QString keyOf(const QTreeWidgetItem* node);
    void clearChildren(QTreeWidgetItem* node);
    void clearAll();
    // The selected node, or null.
    QTreeWidgetItem* selectedNode() const { return currentItem(); }
    bool isEditing() const { return state() == EditingState; }

    // Asked before a caption edit opens; true refuses it.
    std::function<bool(QTreeWidgetItem*)> beforeLabelEdit;
    // The edited caption, as typed.
    std::function<void(QTreeWidgetItem*, const QString&)> afterLabelEdit;
    // Item-list rows dropped onto a node (null when none is under the pointer).
    std::function<void(QTreeWidgetItem*)> dropped;
    // A right-button press on a node.
    std::function<void(QTreeWidgetItem*)> nodeEvent;

    // The MIME type of the rows the tree takes.
    void setAcceptedMimeType(const QString& type) { mimeType_ = type; }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class CaptionDelegate;
    void forget(QTreeWidgetItem* node);

    QHash<QString, QTreeWidgetItem*> byKey_;
    QString mimeType_;
};

} // namespace korvi
