#pragma once
// The library tree and item list tests: a main window over a small library, with
// helpers that click tree nodes and list cells the way a user does, and message boxes
// answered from a queue.

#include "frm_main_fixture.h"

#include "core/library/database.h"
#include "ui/views/category_tree.h"
#include "ui/views/item_list_model.h"
#include "ui/views/item_list_view.h"

#include <QHeaderView>
#include <QLineEdit>

#include <deque>

namespace korvi::guitest {

// The shipped database with these `dbitem` elements in it.
inline std::string LibraryWith(const std::string& items)
{
    std::string db = test::ShippedDatabase();
    const auto end = db.rfind("</file>");
    db.insert(end, items);
    const auto first = db.find("<bfirsttime>1</bfirsttime>");
    if (first != std::string::npos)
        db.replace(first, 26, "<bfirsttime>0</bfirsttime>");
    return db;
}

class ItemListTest : public MainWindowTest {
protected:
    explicit ItemListTest(const std::string& items = {}) : MainWindowTest(LibraryWith(items)) {}

    void SetUp() override
    {
        MainWindowTest::SetUp();
        host_.setMessageBoxHook([this](const MessageBoxRequest& r) {
            messages_.push_back(r.text);
            titles_.push_back(r.title);
            defaults_.push_back(r.defaultAnswer);
            if (answers_.empty())
                return MsgAnswer::OK;
            MsgAnswer a = answers_.front();
            answers_.pop_front();
            return a;
        });
        w_ = Start();
        ASSERT_NE(w_, nullptr);
    }

    Database& db() { return pf_.app.gDBDoc; }
    CategoryTree* tree() { return w_->trvCat(); }
    ItemListView* list() { return w_->grdItems(); }
    ItemListModel* model() { return w_->grdItemsModel(); }

    QTreeWidgetItem* Node(const std::string& key)
    {
        return tree()->nodeByKey(QString::fromStdString(key));
    }
    // The children a branch shows once it is opened (a closed branch makes them then).
    std::vector<std::string> ChildKeys(const std::string& key)
    {
        std::vector<std::string> out;
        tree()->makeDeferred();
        QTreeWidgetItem* n = Node(key);
        for (int i = 0; n && i < n->childCount(); ++i)
            out.push_back(CategoryTree::keyOf(n->child(i)).toStdString());
        return out;
    }
    // A left click on a node, as the user makes it.
    void ClickNode(const std::string& key)
    {
        QTreeWidgetItem* n = Node(key);
        ASSERT_NE(n, nullptr) << key;
        tree()->scrollToItem(n);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                          tree()->visualItemRect(n).center());
    }
    std::string SelectedNode() { return CategoryTree::keyOf(tree()->selectedNode()).toStdString(); }

    int Col(const char* key) { return model()->columnOf(QString::fromLatin1(key)); }
    int Row(const std::string& key) { return model()->rowOfKey(key); }
    std::string Cell(int row, const char* column)
    {
        return model()->text(row, Col(column)).toStdString();
    }
    std::vector<std::string> Keys()
    {
        std::vector<std::string> out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out.push_back(model()->key(r));
        return out;
    }
    std::vector<std::string> FirstColumn()
    {
        std::vector<std::string> out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out.push_back(model()->text(r, 0).toStdString());
        return out;
    }
    QPoint CellPos(int row, int column)
    {
        const QModelIndex i = model()->index(row, column);
        list()->scrollTo(i);
        return list()->visualRect(i).center();
    }
    void ClickCell(int row, int column, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(list()->viewport(), button, mods, CellPos(row, column));
    }
    void DoubleClickCell(int row, int column)
    {
        const QPoint at = CellPos(row, column);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, at);
    }
    // The open cell editor, once the second click has opened it.
    QLineEdit* Editor()
    {
        QLineEdit* e = nullptr;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (QLineEdit* l : list()->viewport()->findChildren<QLineEdit*>())
                    if (l->isVisible())
                        e = l;
                return e != nullptr;
            },
            10000));
        return e;
    }
    // Edits a cell with two clicks and typed text, ended by Return; the editor hands
    // its text over once the event loop has had its turn.
    void EditCell(int row, int column, const QString& text)
    {
        ClickCell(row, column);
        ClickCell(row, column);
        QLineEdit* e = Editor();
        ASSERT_NE(e, nullptr);
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
        Settle();
    }
    void SelectRows(std::initializer_list<int> rows)
    {
        list()->clearSelection();
        for (int r : rows)
            list()->selectionModel()->select(model()->index(r, 0), QItemSelectionModel::Select |
                                                                       QItemSelectionModel::Rows);
    }

    frmMain* w_ = nullptr;
    std::deque<MsgAnswer> answers_;
    std::vector<std::string> titles_;
    std::vector<std::optional<MsgAnswer>> defaults_; // each box's Enter button
};

} // namespace korvi::guitest
