/*
 * Implements the item list control as a flat tree view with row selection, drag-only behaviour and
 * no edit triggers. Its mouse, key and selection handlers emit signals for the window around the
 * base handling. Cell edits go through ItemEditDelegate to reportEdit, so the window gets the old
 * and new text through editEnded and the model stays untouched. openEditorSoon arms a single-shot
 * timer that a double-click cancels. fillWidth keeps one column filling the viewport, and the
 * `filling_` flag keeps its own resizes from re-entering through sectionResized.
 */
#include "ui/views/item_list_view.h"

#include "ui/views/item_list_model.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace korvi {

// The cell editor: a line edit that hands its text to the view at the end instead of
// writing it into the model.
class ItemEditDelegate : public QStyledItemDelegate {
public:
    explicit ItemEditDelegate(ItemListView* view) : QStyledItemDelegate(view), view_(view) {}

    // Runs when the editor commits. Nothing is written to the model here, so the cell keeps its
    // text unless an editEnded handler changes it. An editor that is not a QLineEdit reports
    // nothing.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            view_->reportEdit(index, line->text());
    }

private:
    ItemListView* view_;
};

ItemListView::ItemListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // rows are measured once, not one by one
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setItemDelegate(new ItemEditDelegate(this));

    // Resizes made by fillWidth itself are ignored. A user drag of column 0, while it is giving up
    // width, becomes its new base width. Resizing the fill column does not refit it, so the user
    // can widen it past the viewport.
    connect(header(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (filling_)
            return;
        if (logical == 0 && firstWidth_ > 0)
            firstWidth_ = size; // dragged: the width it gives up from
        if (logical != fillColumn_)
            fillWidth();
    });

    editTimer_ = new QTimer(this);
    editTimer_->setSingleShot(true);
    connect(editTimer_, &QTimer::timeout, this, [this] {
        // The persistent index turns invalid if the row was removed while the timer ran. It is
        // cleared before edit() so a stale cell is never reopened.
        if (!pendingEdit_.isValid())
            return;
        const QModelIndex i = pendingEdit_;
        pendingEdit_ = QPersistentModelIndex();
        setCurrentIndex(i);
        edit(i);
    });
}

void ItemListView::setFillColumn(int column, int minWidth)
{
    fillColumn_ = column;
    fillMinWidth_ = minWidth;
    fillWidth();
}

void ItemListView::setColumnWidths(const std::vector<int>& widths, int fillColumn, int fillMinWidth)
{
    // Clearing the fill column and first width first makes the sectionResized handler do nothing
    // while the new widths are applied, so the previous list's fill column is not refitted.
    fillColumn_ = -1;
    firstWidth_ = 0;
    for (std::size_t i = 0; i < widths.size(); ++i)
        setColumnWidth(static_cast<int>(i), widths[i]);
    // Column 0 gives up width only when a later column fills. With a fill column of 0 or -1,
    // `firstWidth_` stays 0.
    if (!widths.empty() && fillColumn > 0)
        firstWidth_ = widths.front();
    setFillColumn(fillColumn, fillMinWidth);
}

void ItemListView::fillWidth()
{
    const int count = header()->count();
    if (fillColumn_ < 0 || fillColumn_ >= count)
        return;
    const bool giving = firstWidth_ > 0 && fillColumn_ != 0 && !header()->isSectionHidden(0);
    int others = 0;
    for (int i = 0; i < count; ++i)
        if (i != fillColumn_ && !header()->isSectionHidden(i))
            others += giving && i == 0 ? firstWidth_ : header()->sectionSize(i);
    const int room = viewport()->width();
    const QScopedValueRollback<bool> guard(filling_, true);
    if (giving) {
        // The first column gives up what the fill column lacks, down to half its width.
        const int lacking = std::max(0, others + fillMinWidth_ - room);
        // Example: with a viewport of 400, lacking is 250, but column 0 stops at half its width
        // (150). The 500 total then exceeds 400 and the list scrolls.
        const int first = std::max(firstWidth_ / 2, firstWidth_ - lacking);
        others -= firstWidth_ - first;
        if (header()->sectionSize(0) != first)
            header()->resizeSection(0, first);
    }
    const int width = std::max(fillMinWidth_, room - others);
    if (header()->sectionSize(fillColumn_) != width)
        header()->resizeSection(fillColumn_, width);
}

void ItemListView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    fillWidth();
}

ItemListModel* ItemListView::listModel() const
{
    return qobject_cast<ItemListModel*>(model());
}

int ItemListView::focusedRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

int ItemListView::rowAt(const QPoint& pos) const
{
    const QModelIndex i = indexAt(pos);
    return i.isValid() ? i.row() : -1;
}

void ItemListView::openEditorSoon(int row, int column)
{
    // A later call replaces the pending cell and restarts the timer.
    pendingEdit_ = QPersistentModelIndex(model()->index(row, column));
    editTimer_->start(QApplication::doubleClickInterval());
}

bool ItemListView::editorPending() const
{
    return editTimer_->isActive();
}

void ItemListView::reportEdit(const QModelIndex& index, const QString& newText)
{
    // The old text is read from the model, which the delegate has left unchanged.
    const QString oldText = index.data(Qt::EditRole).toString();
    currentColumn_ = index.column();
    emit editEnded(index.row(), index.column(), oldText, newText);
}

void ItemListView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    emit mouseDown(event->button(), pos);
    const QModelIndex i = indexAt(pos);
    if (i.isValid())
        currentColumn_ = i.column();
    QTreeView::mousePressEvent(event);
}

void ItemListView::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(event->buttons(), event->position().toPoint());
    QTreeView::mouseMoveEvent(event);
}

void ItemListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base release runs first, so rowClicked and mouseUp follow the view's own handling.
    QTreeView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos);
    // The second release of a double-click is no click of its own.
    if (row >= 0 && !releaseEndsDoubleClick_) {
        const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        emit rowClicked(row, event->button(), plain);
    }
    releaseEndsDoubleClick_ = false;
    emit mouseUp(event->button(), pos);
}

void ItemListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click cancels any editor armed by its first click, and the flag marks its coming
    // release.
    editTimer_->stop();
    pendingEdit_ = QPersistentModelIndex();
    releaseEndsDoubleClick_ = true;
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit listDoubleClicked();
}

void ItemListView::keyPressEvent(QKeyEvent* event)
{
    emit keyDown(event->key(), event->modifiers());
    QTreeView::keyPressEvent(event);
}

void ItemListView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // Emitted after the base class has updated the selection, so handlers see the new selection.
    emit rowsSelected();
}

} // namespace korvi
