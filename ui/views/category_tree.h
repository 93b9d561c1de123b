#pragma once
// CategoryTree: the tree control of the library and device category trees. Nodes carry
// a unique key; the control finds a node by key, clears a node's children as a whole,
// asks before a caption is edited and reports the new caption, takes item-list rows
// dropped onto a node, and reports a right-button press on a node (which selects it
// without choosing it).
//
// The column is as wide as the widest caption and at least as wide as the tree, so that
// the tree scrolls sideways rather than cut a caption and a click anywhere on a row
// takes its node; a caption that is not wholly in view shows whole in a tip.
//
// A parent's children may be made later (setDeferredChildren): the parent shows its
// expand sign meanwhile, and they are made when it is first opened, when the program
// looks for a node it does not hold (nodeByKey) or when asked to (makeDeferred). A
// large branch that stays closed then costs nothing.
//
// A node is chosen (nodeChosen) when the user makes it the selected node (a left click,
// the keys) and also on every left click on the node already selected, so that a click
// always shows what was clicked. The program selects nodes with the tree's signals
// blocked, which chooses nothing.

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
    // The node of that key; deferred children are made first when it is not found.
    QTreeWidgetItem* nodeByKey(const QString& key);
    // The node of that key among those made so far.
    QTreeWidgetItem* madeNode(const QString& key) const { return byKey_.value(key); }
    // Children `make` gives, made once, when they are first needed (see above). `parent`
    // must hold no children now.
    void setDeferredChildren(QTreeWidgetItem* parent,
                             std::function<QList<QTreeWidgetItem*>()> make);
    bool hasDeferredChildren(const QTreeWidgetItem* parent) const
    {
        return deferred_.contains(parent);
    }
    // Makes every deferred child now.
    void makeDeferred();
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

    // The outer width, in pixels, that shows the caption of every node on show whole,
    // with no scroll bar across.
    int captionsWidth() const;

signals:
    void nodeChosen(QTreeWidgetItem* node);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    int sizeHintForColumn(int column) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class CaptionDelegate;
    void forget(QTreeWidgetItem* node);
    void makeDeferred(QTreeWidgetItem* parent);

    QHash<QString, QTreeWidgetItem*> byKey_;
    QHash<const QTreeWidgetItem*, std::function<QList<QTreeWidgetItem*>()>> deferred_;
    QString mimeType_;
    // The node under a left press that was already the selected node: its release
    // chooses it again.
    QTreeWidgetItem* pressedSelected_ = nullptr;
};

} // namespace korvi
