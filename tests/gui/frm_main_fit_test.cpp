// What the main window shows whole at its design size: every caption of the library
// tree, and the item list's columns, the last of which takes the width the others leave.
// With KORVI_SCREENSHOT_DIR set, each state is also saved there as a PNG, to be looked
// at.

#include "item_list_fixture.h"

#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>

namespace korvi {
namespace {

using guitest::ItemListTest;

const char* kLibrary =
    "<dbitem><id>ph_a</id><type>0</type><format>jpg</format><path>/home/user/Pictures/"
    "Holiday 2009/IMG_0001.jpg</path><size>1048576</size><name>Beach</name><sizew>640</sizew>"
    "<sizeh>480</sizeh><photogenre>Holiday</photogenre><magname>Mag</magname><issue>7</issue>"
    "</dbitem>"
    "<dbitem><id>mu_a</id><type>5</type><format>mp3</format><name>A Song</name>"
    "<artist>Artist</artist><album>Album</album><musicgenre>Pop</musicgenre>"
    "<path>/home/user/Music/Artist/Album/01 - A Song.mp3</path><size>4000000</size></dbitem>";

class DesignSize : public ItemListTest {
protected:
    DesignSize() : ItemListTest(kLibrary) {}

    void SetUp() override
    {
        ItemListTest::SetUp();
        w_->resizeOuterTwips(14895, 9045);
        Settle();
    }

    void Shot(const char* name)
    {
        Settle();
        const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        EXPECT_TRUE(w_->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + ".png")));
    }

    // The list's columns lie side by side from its left edge to its right edge.
    void ExpectColumnsFill(const char* what)
    {
        SCOPED_TRACE(what);
        QHeaderView* h = list()->header();
        const int shown = h->count();
        ASSERT_GT(shown, 0);
        EXPECT_FALSE(list()->horizontalScrollBar()->isVisible());
        EXPECT_EQ(list()->horizontalScrollBar()->value(), 0);
        for (int i = 0; i < shown; ++i)
            EXPECT_LT(h->sectionViewportPosition(i), list()->viewport()->width()) << i;
        EXPECT_EQ(h->sectionViewportPosition(shown - 1) + h->sectionSize(shown - 1),
                  list()->viewport()->width());
    }
};

// The captions of the nodes on show at the start, the fixed categories among them.
TEST_F(DesignSize, EveryTreeCaptionShowsWhole)
{
    Shot("tree");
    EXPECT_FALSE(tree()->horizontalScrollBar()->isVisible());
    const int room = tree()->viewport()->width();
    const QFontMetrics fm(tree()->font());
    int shown = 0;
    for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
        const QRect r = tree()->visualItemRect(*it);
        if (r.isEmpty())
            continue; // under a collapsed node
        ++shown;
        // The caption's text ends inside the tree, whatever the margins before it.
        const int textRight =
            r.left() + tree()->iconSize().width() + fm.horizontalAdvance((*it)->text(0));
        EXPECT_LE(textRight, room) << (*it)->text(0).toStdString();
    }
    EXPECT_GE(shown, 17);
}

TEST_F(DesignSize, TheListsLastColumnTakesTheFreeWidth)
{
    ClickNode("photoall");
    Shot("photos");
    ExpectColumnsFill("photos");
    ClickNode("musicall");
    Shot("music");
    ExpectColumnsFill("music");
    // Emptied, the list keeps its columns and no scroll bar across.
    list()->horizontalScrollBar()->setValue(list()->horizontalScrollBar()->maximum());
    model()->clearRows();
    Shot("music_emptied");
    ExpectColumnsFill("music emptied");
}

} // namespace
} // namespace korvi
