/*
 * Adds key lookup, deferred children, caption-edit hooks, re-choosing and MIME-filtered drops to
 * QTreeWidget. byKey_ maps each node's UserRole key to the node. deferred_ holds the builders for
 * parents whose children are made later. forget, clearChildren and clearAll keep both tables in
 * step and drop pressedSelected_ when it points at a node that is going away. CaptionDelegate and
 * edit() route caption edits through the two label hooks.
 */
#include "ui/views/category_tree.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace korvi {

// The caption editor: the caption takes the text as typed, then the tree reports it.
class CaptionDelegate : public QStyledItemDelegate {
public:
    explicit CaptionDelegate(CategoryTree* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    // Writes the text into the model first and then calls afterLabelEdit, so the hook sees the
    // node already showing the new caption. An editor that is not a QLineEdit is ignored.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line)
            return;
        const QString text = line->text();
        model->setData(index, text, Qt::EditRole);
        if (tree_->afterLabelEdit)
            tree_->afterLabelEdit(tree_->itemFromIndex(index), text);
    }

private:
    CategoryTree* tree_;
};

CategoryTree::CategoryTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(true);
    setItemDelegate(new CaptionDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                if (current)
                    emit nodeChosen(current);
            });
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { makeDeferred(node); });
}

// A miss while builders are pending builds every deferred branch, not just one, and then looks
// again. A key found nowhere costs one full build, and every later miss is a plain lookup.
QTreeWidgetItem* CategoryTree::nodeByKey(const QString& key)
{
    QTreeWidgetItem* n = byKey_.value(key);
    if (!n && !deferred_.isEmpty()) {
        makeDeferred();
        n = byKey_.value(key);
    }
    return n;
}

void CategoryTree::setDeferredChildren(QTreeWidgetItem* parent,
                                       std::function<QList<QTreeWidgetItem*>()> make)
{
    if (!parent)
        return;
    deferred_.insert(parent, std::move(make));
    // The expand sign shows although the children are not there yet.
    parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void CategoryTree::makeDeferred(QTreeWidgetItem* parent)
{
    auto it = deferred_.find(parent);
    if (it == deferred_.end())
        return;
    // The builder is moved out and its entry erased before make() and addNodes run, so the same
    // builder can never be called twice.
    const auto make = std::move(it.value());
    deferred_.erase(it);
    parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    addNodes(parent, make());
}

void CategoryTree::makeDeferred()
{
    // Each pass erases one entry. Entries added while building are handled as well, before the
    // loop ends.
    while (!deferred_.isEmpty())
        makeDeferred(const_cast<QTreeWidgetItem*>(deferred_.begin().key()));
}

QTreeWidgetItem* CategoryTree::makeNode(const QString& key, const QString& caption,
                                        const QIcon& picture)
{
    auto* n = new QTreeWidgetItem;
    n->setText(0, caption);
    n->setData(0, Qt::UserRole, key);
    n->setIcon(0, picture);
    n->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
                Qt::ItemIsDropEnabled);
    return n;
}

QTreeWidgetItem* CategoryTree::addNode(QTreeWidgetItem* parent, const QString& key,
                                       const QString& caption, const QIcon& picture)
{
    QTreeWidgetItem* n = makeNode(key, caption, picture);
    addNodes(parent, {n});
    return n;
}

void CategoryTree::addNodes(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& nodes)
{
    for (QTreeWidgetItem* n : nodes)
        byKey_.insert(keyOf(n), n);
    if (parent)
        parent->addChildren(nodes);
    else
        addTopLevelItems(nodes);
}

QString CategoryTree::keyOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

void CategoryTree::forget(QTreeWidgetItem* node)
{
    if (node == pressedSelected_)
        pressedSelected_ = nullptr;
    deferred_.remove(node);
    for (int i = 0; i < node->childCount(); ++i)
        forget(node->child(i));
    // The key is erased only while it still maps to this node. A newer node that took the same key
    // keeps its entry.
    auto it = byKey_.find(keyOf(node));
    if (it != byKey_.end() && it.value() == node)
        byKey_.erase(it);
}

void CategoryTree::clearChildren(QTreeWidgetItem* node)
{
    if (!node)
        return;
    if (deferred_.remove(node))
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // takeChildren detaches the children before they are deleted. forget runs on each one, so no
    // table and no pressedSelected_ keeps a pointer to a deleted node.
    const QList<QTreeWidgetItem*> kids = node->takeChildren();
    for (QTreeWidgetItem* k : kids)
        forget(k);
    qDeleteAll(kids);
}

void CategoryTree::clearAll()
{
    byKey_.clear();
    deferred_.clear();
    pressedSelected_ = nullptr;
    clear();
}

bool CategoryTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Asked only when an editor would open: every press passes through here too.
    const bool opens = trigger == AllEditTriggers || (trigger & editTriggers());
    // The hook is skipped while an editor is already open, so it is asked once per edit. Returning
    // false without calling the base keeps the editor closed.
    if (opens && state() != EditingState && beforeLabelEdit &&
        beforeLabelEdit(itemFromIndex(index)))
        return false;
    return QTreeWidget::edit(index, trigger, event);
}

void CategoryTree::mousePressEvent(QMouseEvent* event)
{
    // The base handler is not called for a right press, so the current item stays as it was and
    // nodeChosen is not emitted. Only nodeEvent sees the node, and a press on empty space does
    // nothing.
    if (event->button() == Qt::RightButton) {
        // The right button selects its node without choosing it.
        QTreeWidgetItem* n = itemAt(event->position().toPoint());
        if (n && nodeEvent)
            nodeEvent(n);
        event->accept();
        return;
    }
    pressedSelected_ = nullptr;
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        QTreeWidgetItem* n = itemAt(pos);
        // Not on the expand sign: that only opens or closes the node.
        if (n && n == currentItem() && visualItemRect(n).contains(pos))
            pressedSelected_ = n;
    }
    QTreeWidget::mousePressEvent(event);
}

void CategoryTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidgetItem* again = pressedSelected_;
    pressedSelected_ = nullptr;
    // The base release runs first. Since currentItemChanged does not fire for an unchanged item,
    // this is the only path that chooses a click on the selected node. It still requires that node
    // to be current and under the pointer.
    QTreeWidget::mouseReleaseEvent(event);
    if (again && event->button() == Qt::LeftButton && again == currentItem() &&
        itemAt(event->position().toPoint()) == again && !signalsBlocked())
        emit nodeChosen(again);
}

int CategoryTree::sizeHintForColumn(int column) const
{
    // Widening column 0 to the viewport makes every row span the full width, so a click anywhere
    // on a row hits its node.
    return std::max(QTreeWidget::sizeHintForColumn(column), viewport()->width());
}

int CategoryTree::captionsWidth() const
{
    const QScrollBar* down = verticalScrollBar();
    // Uses the base hint, not the widened override, so the result is the width of the captions
    // alone. Both frame edges are added, plus the vertical bar when it shows.
    return QTreeWidget::sizeHintForColumn(0) + 2 * frameWidth() +
           (down->isVisible() ? down->width() : 0);
}

bool CategoryTree::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        const bool done = QTreeWidget::viewportEvent(event);
        // The viewport width feeds sizeHintForColumn, so the column is resized after every resize.
        header()->resizeSections(QHeaderView::ResizeToContents);
        return done;
    }
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    QTreeWidgetItem* n = itemAt(help->pos());
    if (n) {
        const QModelIndex index = indexFromItem(n);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QRect r = visualItemRect(n);
        const int captionRight = r.left() + itemDelegate()->sizeHint(option, index).width();
        // A tip shows only when the caption is cut, either scrolled off at the left or running
        // past the viewport's right edge. The row's rect is passed so the tip goes away when the
        // pointer leaves the row.
        if (r.left() < 0 || captionRight > viewport()->width()) {
            QToolTip::showText(help->globalPos(), n->text(0), viewport(), r);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

void CategoryTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (!mimeType_.isEmpty() && event->mimeData()->hasFormat(mimeType_))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CategoryTree::dragMoveEvent(QDragMoveEvent* event)
{
    // The node under the pointer is only looked at; nothing changes until the drop.
    if (!mimeType_.isEmpty() && event->mimeData()->hasFormat(mimeType_))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CategoryTree::dropEvent(QDropEvent* event)
{
    if (mimeType_.isEmpty() || !event->mimeData()->hasFormat(mimeType_)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (dropped)
        dropped(itemAt(event->position().toPoint()));
}

} // namespace korvi
