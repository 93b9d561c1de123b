// Themed frame control: moving, sizing, collapsing, closing and the events, driven by
// synthetic mouse and key events.

#include "controls/twips.h"
#include "controls/xp_frame.h"
#include "gui_test_util.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace korvi {
namespace {

// The panel sits at (50,40) inside the 600×400 form and the frame at (10,10) inside the panel, so
// a mix-up between form, panel and frame coordinates shows up as a wrong position. Each signal is
// logged as text in the order it was emitted, so the tests compare whole sequences.
struct Fixture {
    QWidget form;
    QWidget* panel = nullptr; // the frame's parent, placed away from the form's origin
    xpFrame* frame = nullptr;
    // One entry per emitted signal; Move, Resize and ChevronClick also log their arguments, so a
    // check can test the values passed as well as the order.
    QStringList events;

    Fixture()
    {
        form.resize(600, 400);
        panel = new QWidget(&form);
        panel->setGeometry(50, 40, 500, 340);
        frame = new xpFrame(panel);
        frame->setGeometry(10, 10, 200, 100);
        frame->InitNew(QStringLiteral("xpFrame1"));
        // The form is shown so the frame counts as visible, which the close test checks through
        // isVisible.
        form.show();
        QObject::connect(frame, &xpFrame::MouseDown,
                         [this](qint16&, qint16&, float&, float&) { events << "MouseDown"; });
        QObject::connect(
            frame, &xpFrame::MouseMove,
            [this](qint16&, qint16&, float&, float&, bool&, bool&) { events << "MouseMove"; });
        QObject::connect(frame, &xpFrame::MouseUp,
                         [this](qint16&, qint16&, float&, float&) { events << "MouseUp"; });
        QObject::connect(frame, &xpFrame::Click, [this] { events << "Click"; });
        QObject::connect(frame, &xpFrame::DblClick, [this] { events << "DblClick"; });
        QObject::connect(frame, &xpFrame::Move, [this](int& l, int& t) {
            events << QStringLiteral("Move %1 %2").arg(l).arg(t);
        });
        QObject::connect(frame, &xpFrame::Resize, [this](int& w, int& h) {
            events << QStringLiteral("Resize %1 %2").arg(w).arg(h);
        });
        QObject::connect(
            frame, &xpFrame::ChevronClick,
            [this](qint16&, qint16&, float&, float&, bool& c, int& f, int& h, int& height) {
                events
                    << QStringLiteral("ChevronClick %1 %2 %3 %4").arg(c).arg(f).arg(h).arg(height);
            });
    }

    // A mouse event at a point of the screen, as the frame sees it now.
    void send(QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // The local position is worked out again from the global point on each send, so after the
        // frame has moved a fixed screen point maps to its new local position, as with a real
        // pointer.
        QMouseEvent e(type, frame->mapFromGlobal(global), global, button, held, Qt::NoModifier);
        QApplication::sendEvent(frame, &e);
    }
    // Uses the frame's position at the time of the call; the drag test captures start once, before
    // anything moves, so the pointer target stays fixed on screen.
    QPointF at(double x, double y) const { return frame->mapToGlobal(QPointF(x, y)); }
    // press reports the left button both as the button that changed and as held; drag holds it
    // with no change; hover holds nothing, which is what the cursor checks need; release clears
    // it.
    void press(QPointF g) { send(QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton); }
    void drag(QPointF g) { send(QEvent::MouseMove, g, Qt::NoButton, Qt::LeftButton); }
    void hover(QPointF g) { send(QEvent::MouseMove, g, Qt::NoButton, Qt::NoButton); }
    void release(QPointF g) { send(QEvent::MouseButtonRelease, g, Qt::LeftButton, Qt::NoButton); }
    // A press and release at the same local point, which the frame reports as MouseDown, MouseUp,
    // then Click.
    void click(double x, double y)
    {
        press(at(x, y));
        release(at(x, y));
    }
};

// Moving keeps the pressed point under the pointer. Pressing local (50,50) on a frame at (10,10)
// and moving by (30,20) gives (40,30); moving by (-5,100) from the press gives (5,110). Every
// MouseMove is followed by a Move that carries the new left and top.
TEST(XpFrameInput, DragKeepsThePressedPointUnderThePointerInTheParent)
{
    Fixture fx;
    fx.frame->SetContainerMoveable(true);
    const QPointF start = fx.at(50, 50);
    fx.press(start);
    EXPECT_TRUE(fx.frame->isMoving());
    fx.drag(start + QPointF(30, 20));
    EXPECT_EQ(fx.frame->pos(), QPoint(40, 30));
    fx.drag(start + QPointF(-5, 100));
    EXPECT_EQ(fx.frame->pos(), QPoint(5, 110));
    fx.release(start + QPointF(-5, 100));
    EXPECT_FALSE(fx.frame->isMoving());
    // The first Move argument is the left edge.
    EXPECT_EQ(fx.events, QStringList({"MouseDown", "MouseMove", "Move 40 30", "MouseMove",
                                      "Move 5 110", "MouseUp", "Click"}));

    // Without the movable flag the press still marks a move, but nothing moves.
    fx.frame->SetContainerMoveable(false);
    // Evaluated after the move, from the frame's new position (5,110), so the press still lands on
    // the frame.
    fx.press(fx.at(50, 50));
    fx.drag(fx.at(90, 90));
    EXPECT_EQ(fx.frame->pos(), QPoint(5, 110));
    fx.release(fx.at(90, 90));
}

// In theme 2 the bottom-right corner near local (190,90) is the grip and shows the diagonal size
// cursor. A press there does not start sizing; the first drag does. While sizing, the frame hides
// the children it was showing and draws a single-colour preview, then shows only those children
// again on release.
TEST(XpFrameInput, GripSizesWithAPlainPreviewAndShowsOnlyWhatItHid)
{
    Fixture fx;
    fx.frame->SetAppearence(2);
    fx.frame->SetContainerResizable(true);
    // shown must vanish during the drag and come back afterwards; hiddenByHost was hidden
    // beforehand and must stay hidden, so the frame has to bring back only the children it hid
    // itself.
    QWidget shown(fx.frame);
    QWidget hiddenByHost(fx.frame);
    shown.setGeometry(20, 40, 10, 10);
    shown.show();
    hiddenByHost.hide();

    fx.hover(fx.at(190, 90));
    EXPECT_EQ(fx.frame->cursor().shape(), Qt::SizeFDiagCursor);
    fx.hover(fx.at(100, 50));
    EXPECT_EQ(fx.frame->cursor().shape(), Qt::ArrowCursor);

    fx.press(fx.at(190, 90));
    EXPECT_FALSE(fx.frame->isMoving());
    EXPECT_FALSE(fx.frame->isSizing()); // set by the first move over the grip
    // While sizing, the size follows the pointer's local position: this drag at (190,90) logs
    // Resize 190 90, and the next one, at (300,150), gives 300×150.
    fx.drag(fx.at(190, 90));
    EXPECT_TRUE(fx.frame->isSizing());
    fx.drag(fx.at(300, 150));
    EXPECT_EQ(fx.frame->size(), QSize(300, 150));
    EXPECT_TRUE(shown.isHidden());
    // The preview is one plain colour, the theme's container top, with no bars.
    const QImage preview = fx.frame->grab().toImage();
    EXPECT_EQ(preview.pixelColor(5, 5), QColor(0xF3, 0xFF, 0xFF));
    EXPECT_EQ(preview.pixelColor(150, 140), QColor(0xF3, 0xFF, 0xFF));

    fx.release(fx.at(300, 150));
    EXPECT_FALSE(fx.frame->isSizing());
    EXPECT_FALSE(shown.isHidden());
    EXPECT_TRUE(hiddenByHost.isHidden());
    // After the release the full theme is drawn again, so the top row shows the border colour
    // instead of the preview colour.
    EXPECT_EQ(fx.frame->grab().toImage().pixelColor(150, 0), QColor(0xC0, 0xD3, 0xF0));
    EXPECT_EQ(fx.events.filter("Resize"), QStringList({"Resize 190 90", "Resize 300 150"}));

    // Turning the classic look on shows back nothing the host hid either.
    fx.frame->SetClassicXPStyle(true);
    EXPECT_TRUE(hiddenByHost.isHidden());
}

// Dragging toward local (3,3) stops at the minimum size: 64×45 with no buttons, 22 pixels wider
// (86) with the chevron, 22 more (108) with the close button as well, and 96×81 with a container
// picture.
TEST(XpFrameInput, SizingStopsAtTheMinimumSize)
{
    QImage pic(8, 8, QImage::Format_RGB32);
    pic.fill(Qt::red);
    struct Case {
        bool expandable, closeable, picture;
        QSize minimum;
    };
    const Case cases[] = {
        {false, false, false, {64, 45}},
        {true, false, false, {86, 45}},
        {true, true, false, {108, 45}},
        {false, false, true, {96, 81}},
    };
    for (const Case& c : cases) {
        // The minimum widths differ between the cases, so the width alone names the failing case
        // in the trace.
        SCOPED_TRACE(c.minimum.width());
        Fixture fx;
        fx.frame->SetContainerResizable(true);
        fx.frame->SetExpandable(c.expandable);
        fx.frame->SetCloseable(c.closeable);
        if (c.picture)
            fx.frame->SetContainerPicture(FramePicture{{}, pic});
        fx.press(fx.at(190, 90));
        fx.drag(fx.at(190, 90));
        fx.drag(fx.at(3, 3));
        EXPECT_EQ(fx.frame->size(), c.minimum);
        fx.release(fx.at(3, 3));
    }
}

// With Expandable set, (185,9) hits the chevron. Collapsing leaves the 25-pixel header, and
// expanding brings back the 100-pixel height. ChevronClick is logged after MouseUp and before
// Click.
TEST(XpFrameInput, ChevronCollapsesAndExpandsWithItsEvents)
{
    Fixture fx;
    fx.frame->SetExpandable(true);
    fx.click(185, 9);
    EXPECT_EQ(fx.frame->height(), 25);
    EXPECT_EQ(fx.frame->Collapsed(), 1);
    fx.click(185, 9);
    EXPECT_EQ(fx.frame->height(), 100);
    EXPECT_EQ(fx.frame->Collapsed(), 0);
    // Collapse: raised before, with the old height; expand: after, with the new one.
    const int twips = RoundHalfEven(100 * TwipsPerPixelY(fx.frame));
    const QString c = QStringLiteral("ChevronClick 1 20 25 %1").arg(twips);
    const QString e = QStringLiteral("ChevronClick 0 20 25 %1").arg(twips);
    EXPECT_EQ(fx.events, QStringList({"MouseDown", "MouseUp", c, "Click", "MouseDown", "MouseUp", e,
                                      "Click"}));
    EXPECT_FALSE(fx.frame->isMoving());
}

// With only Closeable set, the same point (185,9) is the close button; hiding keeps the position,
// and showMe brings the frame back at (10,10).
TEST(XpFrameInput, CloseButtonHidesAndShowMeBringsItBack)
{
    Fixture fx;
    fx.frame->SetCloseable(true);
    fx.click(185, 9);
    EXPECT_FALSE(fx.frame->isVisible());
    fx.frame->showMe();
    EXPECT_TRUE(fx.frame->isVisible());
    EXPECT_EQ(fx.frame->pos(), QPoint(10, 10));
}

// Hit areas follow the drawing: with no header the chevron click does nothing, the classic look
// has no close button to hit, and with the footer hidden a press on the grip area never starts
// sizing.
TEST(XpFrameInput, ButtonsAndGripThatAreNotDrawnCannotBeHit)
{
    Fixture fx;
    fx.frame->SetExpandable(true);
    fx.frame->SetHeaderVisible(false);
    fx.click(185, 9);
    EXPECT_EQ(fx.frame->Collapsed(), 0);
    EXPECT_EQ(fx.frame->height(), 100);

    fx.frame->SetCloseable(true);
    fx.frame->SetClassicXPStyle(true);
    fx.click(185, 9);
    EXPECT_TRUE(fx.frame->isVisible());

    fx.frame->SetClassicXPStyle(false);
    fx.frame->SetHeaderVisible(true);
    fx.frame->SetContainerResizable(true);
    fx.frame->SetFooterVisible(false);
    fx.press(fx.at(190, 90));
    fx.drag(fx.at(190, 90));
    EXPECT_FALSE(fx.frame->isSizing());
    fx.release(fx.at(190, 90));
}

// Collapse stores the full height once, so a second Collapse does not overwrite it with 25. Expand
// on a frame that was never collapsed leaves its height alone.
TEST(XpFrameInput, CollapseAndExpandRememberOneHeight)
{
    Fixture fx;
    fx.frame->Expand(); // never collapsed: stays as it is
    EXPECT_EQ(fx.frame->height(), 100);
    fx.frame->Collapse();
    fx.frame->Collapse(); // the second keeps the first's height
    EXPECT_EQ(fx.frame->height(), 25);
    fx.frame->Expand();
    EXPECT_EQ(fx.frame->height(), 100);

    // Turning Expandable on while collapsed keeps the height; the chevron then
    // collapses again without forgetting the full height.
    fx.frame->Collapse();
    // Turning Expandable on while collapsed reports Collapsed 0 but keeps the 25-pixel height; the
    // next chevron click collapses, and the one after restores the stored 100.
    fx.frame->SetExpandable(true);
    EXPECT_EQ(fx.frame->Collapsed(), 0);
    EXPECT_EQ(fx.frame->height(), 25);
    fx.click(185, 9);
    EXPECT_EQ(fx.frame->Collapsed(), 1);
    fx.click(185, 9);
    EXPECT_EQ(fx.frame->height(), 100);

    // Sized by the grip in between, it comes back at the height it was given.
    Fixture sized;
    sized.frame->resize(200, 150);
    sized.frame->SetContainerResizable(true);
    sized.frame->SetExpandable(true);
    sized.frame->Collapse();
    sized.frame->SetExpandable(true);
    ASSERT_EQ(sized.frame->height(), 25);
    sized.press(sized.at(195, 22));
    sized.drag(sized.at(195, 22));
    sized.drag(sized.at(200, 300));
    sized.release(sized.at(200, 300));
    ASSERT_EQ(sized.frame->height(), 300);
    sized.click(185, 9);
    EXPECT_EQ(sized.frame->height(), 25);
    sized.click(185, 9);
    EXPECT_EQ(sized.frame->height(), 300);
}

// MouseMove hands cResize and cMove to handlers by reference, and the frame acts on what they hold
// afterwards; clearing cMove keeps the frame at (10,10).
TEST(XpFrameInput, HandlersSteerTheFlagsAndTheButton)
{
    Fixture fx;
    fx.frame->SetContainerMoveable(true);
    fx.frame->SetContainerResizable(true);
    // A MouseMove handler that clears cMove ends the drag.
    auto stop = QObject::connect(
        fx.frame, &xpFrame::MouseMove,
        [](qint16&, qint16&, float&, float&, bool&, bool& cMove) { cMove = false; });
    fx.press(fx.at(50, 50));
    fx.drag(fx.at(80, 80));
    EXPECT_EQ(fx.frame->pos(), QPoint(10, 10));
    fx.release(fx.at(80, 80));
    QObject::disconnect(stop);

    // One that sets cResize sizes without a press on the grip, until the release.
    auto size = QObject::connect(
        fx.frame, &xpFrame::MouseMove,
        [](qint16&, qint16&, float&, float&, bool& cResize, bool&) { cResize = true; });
    fx.press(fx.at(50, 50));
    fx.drag(fx.at(120, 70));
    // With cResize set, the size follows the pointer's local position (120,70) while the position
    // stays put, even though the press was far from the grip.
    EXPECT_EQ(fx.frame->size(), QSize(120, 70));
    EXPECT_EQ(fx.frame->pos(), QPoint(10, 10));
    // The forcing handler is removed first, so the release can end sizing.
    QObject::disconnect(size);
    fx.release(fx.at(120, 70));
    EXPECT_FALSE(fx.frame->isSizing());

    // A MouseDown handler that turns the left button into another stops its handling.
    QObject::connect(fx.frame, &xpFrame::MouseDown,
                     [](qint16& button, qint16&, float&, float&) { button = 2; });
    fx.press(fx.at(50, 50));
    EXPECT_FALSE(fx.frame->isMoving());
}

// A double-click logs DblClick with no second MouseDown or Click, and the release after it still
// logs MouseUp.
TEST(XpFrameInput, DoubleClickKeysAndFocus)
{
    Fixture fx;
    const QPointF p = fx.at(50, 50);
    fx.press(p);
    fx.release(p);
    fx.send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    fx.release(p);
    EXPECT_EQ(fx.events, QStringList({"MouseDown", "MouseUp", "Click", "DblClick", "MouseUp"}));

    QStringList keys;
    QObject::connect(fx.frame, &xpFrame::KeyDown, [&keys](qint16& code, qint16& shift) {
        keys << QStringLiteral("KeyDown %1 %2").arg(code).arg(shift);
    });
    QObject::connect(fx.frame, &xpFrame::KeyPress,
                     [&keys](qint16& ascii) { keys << QStringLiteral("KeyPress %1").arg(ascii); });
    QObject::connect(fx.frame, &xpFrame::KeyUp, [&keys](qint16& code, qint16&) {
        keys << QStringLiteral("KeyUp %1").arg(code);
    });
    QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    QApplication::sendEvent(fx.frame, &down);
    QApplication::sendEvent(fx.frame, &up);
    // KeyDown and KeyUp carry key code 65 and shift state 1 for Shift; KeyPress carries the
    // character code of the text "A", which is also 65.
    EXPECT_EQ(keys, QStringList({"KeyDown 65 1", "KeyPress 65", "KeyUp 65"}));

    // Focus brings the frame to the front when asked to.
    QWidget other(fx.panel);
    fx.frame->SetZOrderOnFocus(true);
    other.raise();
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(fx.frame, &focus);
    // QWidget::raise moves a widget to the end of its parent's children list, so being last means
    // the frame is on top of its siblings.
    EXPECT_EQ(fx.panel->children().last(), fx.frame);
}

} // namespace
} // namespace korvi
