#pragma once
// ItemListView: the report-style list control of `grdItems`. It reports the mouse, key,
// double-click and row-click events the main window handles, remembers the column of
// the last click (the current column), opens the cell editor only when the window asks
// (on the second click of a row), and reports the end of an edit with the old and the
// new text instead of writing the text itself. Rows are dragged with their keys.

#include <QTreeView>

#include <functional>
#include <vector>

class QTimer;

namespace korvi {

class ItemListModel;

class ItemListView : public QTreeView {
    Q_OBJECT
public:
    explicit ItemListView(QWidget* parent = nullptr);

    ItemListModel* listModel() const;

    // The column of the last click or edit; 0 for the first column.
    int currentColumn() const { return currentColumn_; }
    void setCurrentColumn(int column) { currentColumn_ = column; }
    // The focused row, or -1.
    int focusedRow() const;
    // The row under a point of the list's viewport, or -1.
    int rowAt(const QPoint& pos) const;

    // The list's editing mode: on while the list takes clicks and edits as usual, off
    // while a value list is shown and while the program opens the cell editor.
    void setEditingMode(bool on) { editingMode_ = on; }
    bool editingMode() const { return editingMode_; }

    // Opens the cell editor on (row, column) once the double-click time has passed
    // without a double-click, starting with the cell's text.
    void openEditorSoon(int row, int column);
    bool editorPending() const;
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // The column that takes the width the other columns leave free, never narrower
    // than `minWidth`; it follows the list's and the other columns' sizes. -1: none.
    void setFillColumn(int column, int minWidth);
    // Sets the widths of the columns from the first on, then the fill column as above.
    // The fill column of the list shown before takes none of the new widths meanwhile.
    // Where the columns would not fit the list, the first column gives up width, down
    // to half of its own, before the list scrolls across.
    void setColumnWidths(const std::vector<int>& widths, int fillColumn, int fillMinWidth);

signals:
    void mouseDown(Qt::MouseButton button, QPoint pos);
    void mouseMoved(Qt::MouseButtons buttons, QPoint pos);
    void mouseUp(Qt::MouseButton button, QPoint pos);
    // A click on a row; `plain` when no Shift or Ctrl was held.
    void rowClicked(int row, Qt::MouseButton button, bool plain);
    void listDoubleClicked();
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    void editEnded(int row, int column, QString oldText, QString newText);
    // The selected rows changed (by mouse, keyboard or program).
    void rowsSelected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ItemEditDelegate;
    void reportEdit(const QModelIndex& index, const QString& newText);
    void fillWidth();

    int currentColumn_ = 0;
    bool editingMode_ = true;
    bool releaseEndsDoubleClick_ = false;
    QTimer* editTimer_ = nullptr;
    QPersistentModelIndex pendingEdit_;
    int fillColumn_ = -1;
    int fillMinWidth_ = 0;
    // The first column's width as set or dragged; 0 while it gives up none.
    int firstWidth_ = 0;
    bool filling_ = false; // fillWidth() is resizing columns
};

} // namespace korvi
