// Mouse, keyboard and focus handling of the themed frame control: the events it raises,
// dragging the frame, sizing it by the grip with a plain preview and minimum sizes,
// collapsing and expanding by the chevron, closing, and bringing it to the front.

#include "controls/xp_frame.h"

#include "controls/twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace korvi {

namespace {

// Mouse buttons as the events carry them: left 1, right 2, middle 4.
qint16 ButtonCode(Qt::MouseButtons b)
{
    return static_cast<qint16>(((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0) |
                               ((b & Qt::MiddleButton) ? 4 : 0));
}

// Shift 1, Ctrl 2, Alt 4.
qint16 ShiftCode(Qt::KeyboardModifiers m)
{
    return static_cast<qint16>(((m & Qt::ShiftModifier) ? 1 : 0) |
                               ((m & Qt::ControlModifier) ? 2 : 0) |
                               ((m & Qt::AltModifier) ? 4 : 0));
}

// The virtual-key code of a key: letters, digits and space are their ASCII values.
qint16 KeyCodeFor(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
        key == Qt::Key_Space)
        return static_cast<qint16>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<qint16>(112 + (key - Qt::Key_F1));
    static constexpr std::pair<int, int> kKeys[] = {
        {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},       {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},
        {Qt::Key_Shift, 16},    {Qt::Key_Control, 17},  {Qt::Key_Alt, 18},    {Qt::Key_Escape, 27},
        {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},    {Qt::Key_Home, 36},
        {Qt::Key_Left, 37},     {Qt::Key_Up, 38},       {Qt::Key_Right, 39},  {Qt::Key_Down, 40},
        {Qt::Key_Insert, 45},   {Qt::Key_Delete, 46},
    };
    for (const auto& [qt, vk] : kKeys) {
        if (qt == key)
            return static_cast<qint16>(vk);
    }
    return 0;
}

QPoint Whole(const QPointF& p)
{
    return {RoundHalfEven(p.x()), RoundHalfEven(p.y())};
}

} // namespace

void xpFrame::setPointer(bool sizingPointer)
{
    if (sizingPointer)
        setCursor(Qt::SizeFDiagCursor);
    else
        unsetCursor();
}

void xpFrame::mousePressEvent(QMouseEvent* event)
{
    qint16 button = ButtonCode(event->button());
    qint16 shift = ShiftCode(event->modifiers());
    float x = static_cast<float>(event->position().x());
    float y = static_cast<float>(event->position().y());
    emit MouseDown(button, shift, x, y);
    afterDblClick_ = false;
    if (button == 1) {
        downX_ = x;
        downY_ = y;
        if (!gripRegion_.contains(Whole(event->position()))) {
            moving_ = true;
            setPointer(false);
        } else {
            setPointer(true);
        }
    }
    label1_->update();
}

void xpFrame::mouseMoveEvent(QMouseEvent* event)
{
    qint16 button = ButtonCode(event->buttons());
    qint16 shift = ShiftCode(event->modifiers());
    float x = static_cast<float>(event->position().x());
    float y = static_cast<float>(event->position().y());
    bool cResize = sizing_;
    bool cMove = moving_;
    emit MouseMove(button, shift, x, y, cResize, cMove);
    sizing_ = cResize;
    moving_ = cMove && !sizing_;

    const QPoint at = Whole(event->position());
    if (gripRegion_.contains(at) && !moving_) {
        setPointer(true);
        if (button == 1) {
            sizing_ = true;
            moving_ = false;
        }
    } else {
        setPointer(false);
    }

    if (moving_ && props_.ContainerMoveable && !props_.ClassicXPStyle) {
        // The point first pressed stays under the pointer, measured in the parent.
        const QPointF global = event->globalPosition();
        const QPointF inParent = parentWidget() ? parentWidget()->mapFromGlobal(global) : global;
        int left = RoundHalfEven(inParent.x() - downX_);
        int top = RoundHalfEven(inParent.y() - downY_);
        move(left, top);
        emit Move(left, top);
    }

    if (sizing_ && props_.ContainerResizable && !props_.ClassicXPStyle) {
        int minHeight = (props_.HeaderVisible ? GetAreaHeight(true) : 0) +
                        (props_.FooterVisible ? GetAreaHeight(false) : 0);
        int minWidth = 64;
        if (!props_.ContainerPicture.isNull() && props_.ContainerPictureVisible) {
            minHeight += props_.ContainerPictureBufferTop + props_.ContainerPictureSize + 4;
            minWidth = props_.ContainerPictureBufferLeft + 64 + props_.ContainerPictureSize;
        }
        if (props_.Expandable)
            minWidth += 22;
        if (props_.Closeable)
            minWidth += 22;
        int w = std::max(at.x(), minWidth);
        int h = std::max(at.y(), minHeight);
        resize(w, h);
        if (parentWidget())
            parentWidget()->update();
        DrawFrameSizing();
        emit Resize(w, h);
    }
}

void xpFrame::mouseReleaseEvent(QMouseEvent* event)
{
    qint16 button = ButtonCode(event->button());
    qint16 shift = ShiftCode(event->modifiers());
    float x = static_cast<float>(event->position().x());
    float y = static_cast<float>(event->position().y());
    emit MouseUp(button, shift, x, y);
    if (button != 1)
        return;
    const QPoint at = Whole(event->position());
    if (props_.Closeable && closeRegion_.contains(at))
        closeMe();
    if (chevronRegion_.contains(at) && props_.Expandable) {
        moving_ = false;
        int footer = GetAreaHeight(false);
        int header = GetAreaHeight(true);
        if (collapsed_ == 0) {
            bool collapse = true;
            int h = heightTwips();
            emit ChevronClick(button, shift, x, y, collapse, footer, header, h);
            SetExpanded(-1);
        } else {
            SetExpanded(1);
            bool collapse = false;
            int h = heightTwips();
            emit ChevronClick(button, shift, x, y, collapse, footer, header, h);
        }
    }
    DrawFrame();
    moving_ = false;
    sizing_ = false;
    ShowAndRefreshContained();
    if (!afterDblClick_ && rect().contains(at))
        emit Click();
    afterDblClick_ = false;
    label1_->update();
}

void xpFrame::mouseDoubleClickEvent(QMouseEvent*)
{
    // Takes the place of the second press: no MouseDown, and no Click on its release.
    afterDblClick_ = true;
    emit DblClick();
    label1_->update();
}

void xpFrame::keyPressEvent(QKeyEvent* event)
{
    qint16 code = KeyCodeFor(event->key());
    qint16 shift = ShiftCode(event->modifiers());
    emit KeyDown(code, shift);
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).unicode() < 256) {
        qint16 ascii = static_cast<qint16>(text.at(0).unicode());
        emit KeyPress(ascii);
    }
}

void xpFrame::keyReleaseEvent(QKeyEvent* event)
{
    qint16 code = KeyCodeFor(event->key());
    qint16 shift = ShiftCode(event->modifiers());
    emit KeyUp(code, shift);
}

void xpFrame::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (props_.ZOrderOnFocus)
        OnTop();
    label1_->update();
}

void xpFrame::SetExpanded(int direction)
{
    int newHeight = heightTwips();
    if (direction < 1) {
        // A frame still at the height its last collapse gave it (collapsed twice, or
        // made expandable while collapsed) keeps the height remembered then; a frame
        // sized since comes back to the height it has now.
        if (!heightSaved_ || height() != collapsedPixels_) {
            savedHeight_ = heightTwips();
            heightSaved_ = true;
        }
        newHeight = RoundHalfEven(GetAreaHeight(true) * TwipsPerPixelY(this));
        collapsed_ = 1;
    } else {
        // A frame that was never collapsed keeps its height.
        if (heightSaved_)
            newHeight = savedHeight_;
        heightSaved_ = false;
        collapsed_ = 0;
    }
    resize(width(), TwipsToPixelsY(newHeight, this));
    if (direction < 1)
        collapsedPixels_ = height();
    DrawFrame();
}

void xpFrame::ShowAndRefreshContained()
{
    // Only what the sizing preview hid comes back; what the host hid stays hidden.
    for (const QPointer<QWidget>& w : std::as_const(hiddenBySizing_)) {
        if (w && w->parentWidget() == this)
            w->show();
    }
    hiddenBySizing_.clear();
    for (QWidget* w : containedControls())
        w->update();
}

} // namespace korvi
