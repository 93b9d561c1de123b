/*
 * Implements xpFrame, a widget whose appearance is held in a property record, props_. Setters
 * store one field, usually through set or setInt16, and end in changed(), which emits
 * PropertyChanged with the field's name and redraws. A few setters also recompute colours, update
 * cached alignment flags or touch the contained controls. InitNew and ReadProperties fill the
 * whole record, from defaults or from a property bag, then recompute colors_ through
 * ApplyAppearance and draw. Drawing goes to hDC(): a back buffer that SetHDC only grows, or the
 * widget itself when there is none.
 */
#include "controls/xp_frame.h"

#include "controls/twips.h"

#include <QApplication>
#include <QLabel>

namespace korvi {

xpFrame::xpFrame(QWidget* parent) : QWidget(parent)
{
    // The caption of the classic look, placed on the frame's own surface.
    label1_ = new QLabel(QStringLiteral("Frame1"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setAutoFillBackground(true);
    label1_->move(9, -2);
    // The caption starts hidden; after this, only its text changes, through SetHeaderText.
    label1_->hide();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The text fonts start as the ambient font: the parent's font, or the application font for a
    // frame with no parent.
    props_.HeaderTextFont = props_.FooterTextFont = props_.ContainerTextFont = ambientFont();
    // The widget's own address, as an integer, serves as its handle.
    hWnd_ = reinterpret_cast<quintptr>(static_cast<QWidget*>(this));
    // Makes the back buffer now if the frame already has a non-zero size; otherwise hDC() paints
    // on the widget.
    SetHDC();
}

xpFrame::~xpFrame() = default;

QFont xpFrame::ambientFont() const
{
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

void xpFrame::InitNew(const QString& displayName)
{
    const QFont font = ambientFont();
    // Every property is reset to its default before the fonts and header text are filled in, so
    // nothing from an earlier load survives.
    props_ = XpFrameProperties{};
    props_.HeaderTextFont = props_.FooterTextFont = props_.ContainerTextFont = font;
    props_.HeaderText = displayName;
    headerAlignFlags_ = footerAlignFlags_ = kDtSingleLine;
    ApplyAppearance();
    DrawFrame();
}

void xpFrame::ReadProperties(const PropertyBag& bag)
{
    props_ = korvi::ReadProperties(bag, ambientFont());
    ApplyAppearance();
    // The height in twips right after loading is kept in savedHeight_.
    savedHeight_ = heightTwips();
    // An align value that AlignFlagsFor does not know (negative result) keeps the current flags.
    if (const int f = AlignFlagsFor(props_.HeaderTextAlign); f >= 0)
        headerAlignFlags_ = f;
    if (const int f = AlignFlagsFor(props_.FooterTextAlign); f >= 0)
        footerAlignFlags_ = f;
    DrawFrame(); // the paint the host asks for after loading
}

void xpFrame::WriteProperties(PropertyBag& bag) const
{
    korvi::WriteProperties(props_, bag, ambientFont());
}

void xpFrame::ApplyAppearance()
{
    korvi::ApplyAppearance(props_, colors_);
}

int xpFrame::heightTwips() const
{
    // Example: 100 pixels at 96 dpi give 100 * 15 = 1500 twips.
    return RoundHalfEven(height() * TwipsPerPixelY(this));
}

void xpFrame::changed(const char* notice)
{
    // Listeners hear the notice before the redraw.
    emit PropertyChanged(QString::fromLatin1(notice));
    DrawFrame();
}

bool xpFrame::setInt16(std::int16_t XpFrameProperties::*field, int v, const char* notice)
{
    // Outside the 16-bit range nothing is stored, no notice is sent, and false is returned.
    if (!FitsInt16(v))
        return false;
    props_.*field = static_cast<std::int16_t>(v);
    // The two align fields also refresh their cached text flags, which keep the old value for an
    // unknown alignment.
    if (field == &XpFrameProperties::HeaderTextAlign) {
        if (const int f = AlignFlagsFor(v); f >= 0)
            headerAlignFlags_ = f;
    } else if (field == &XpFrameProperties::FooterTextAlign) {
        if (const int f = AlignFlagsFor(v); f >= 0)
            footerAlignFlags_ = f;
    }
    changed(notice);
    return true;
}

bool xpFrame::setPictureSize(int XpFrameProperties::*field, int v, const char* notice)
{
    // 16-bit where it is given, held as 32-bit.
    if (!FitsInt16(v))
        return false;
    set(field, v, notice);
    return true;
}

void xpFrame::SetHeaderText(const QString& v)
{
    props_.HeaderText = v;
    // Besides the record, the hidden caption label gets the text and is sized to fit it.
    label1_->setText(v);
    label1_->adjustSize();
    changed("HeaderText");
}

void xpFrame::SetHeaderTextFont(const QFont& v)
{
    set(&XpFrameProperties::HeaderTextFont, v, "HeaderTextFont");
}

bool xpFrame::SetHeaderTextAlign(int v)
{
    return setInt16(&XpFrameProperties::HeaderTextAlign, v, "HeaderTextAlign");
}

void xpFrame::SetHeaderTextColor(OleColor v)
{
    set(&XpFrameProperties::HeaderTextColor, v, "HeaderTextColor");
}

bool xpFrame::SetHeaderSize(int v)
{
    return setInt16(&XpFrameProperties::HeaderSize, v, "HeaderSize");
}

void xpFrame::SetCloseable(bool v)
{
    set(&XpFrameProperties::Closeable, v, "closeable");
}

void xpFrame::SetHeaderVisible(bool v)
{
    set(&XpFrameProperties::HeaderVisible, v, "HeaderVisible");
}

void xpFrame::SetHeaderBackColor(OleColor v)
{
    set(&XpFrameProperties::HeaderBackColor, v, "HeaderBackColor");
}

void xpFrame::SetHeaderFadeColor(OleColor v)
{
    set(&XpFrameProperties::HeaderFadeColor, v, "HeaderFadeColor");
}

bool xpFrame::SetHeaderFillStyle(int v)
{
    return setInt16(&XpFrameProperties::HeaderFillStyle, v, "HeaderFillStyle");
}

void xpFrame::SetHeaderPicture(const FramePicture& v)
{
    set(&XpFrameProperties::HeaderPicture, v, "HeaderPicture");
}

bool xpFrame::SetHeaderPictureSize(int v)
{
    return setPictureSize(&XpFrameProperties::HeaderPictureSize, v, "HeaderPictureSize");
}

void xpFrame::SetFooterText(const QString& v)
{
    set(&XpFrameProperties::FooterText, v, "FooterText");
}

void xpFrame::SetFooterTextFont(const QFont& v)
{
    set(&XpFrameProperties::FooterTextFont, v, "FooterTextFont");
}

bool xpFrame::SetFooterTextAlign(int v)
{
    return setInt16(&XpFrameProperties::FooterTextAlign, v, "FooterTextAlign");
}

void xpFrame::SetFooterTextColor(OleColor v)
{
    set(&XpFrameProperties::FooterTextColor, v, "FooterTextColor");
}

bool xpFrame::SetFooterSize(int v)
{
    return setInt16(&XpFrameProperties::FooterSize, v, "FooterSize");
}

void xpFrame::SetFooterVisible(bool v)
{
    set(&XpFrameProperties::FooterVisible, v, "FooterVisible");
}

void xpFrame::SetHeaderPictureVisible(bool v)
{
    set(&XpFrameProperties::HeaderPictureVisible, v, "HeaderPictureVisible");
}

void xpFrame::SetClassicXPStyle(bool v)
{
    props_.ClassicXPStyle = v;
    // Switching the classic look on forces the button-face system colour as the background;
    // switching it off leaves BackColor as it is.
    if (v)
        props_.BackColor = OleSysColor(COLOR_BTNFACE);
    changed("ClassicXPStyle");
    ShowAndRefreshContained();
}

void xpFrame::SetZOrderOnFocus(bool v)
{
    props_.ZOrderOnFocus = v;
    // The frame is raised at once, whatever the new value.
    OnTop();
    changed("ZOrderOnFocus");
}

void xpFrame::SetContainerPictureVisible(bool v)
{
    set(&XpFrameProperties::ContainerPictureVisible, v, "ContainerPictureVisible");
}

void xpFrame::SetContainerMoveable(bool v)
{
    set(&XpFrameProperties::ContainerMoveable, v, "ContainerMoveable");
}

// While the classic look is on, false is stored whatever is asked.
void xpFrame::SetContainerResizable(bool v)
{
    set(&XpFrameProperties::ContainerResizable, v && !props_.ClassicXPStyle, "ContainerResizable");
}

void xpFrame::SetFooterBackColor(OleColor v)
{
    set(&XpFrameProperties::FooterBackColor, v, "FooterBackColor");
}

void xpFrame::SetFooterFadeColor(OleColor v)
{
    set(&XpFrameProperties::FooterFadeColor, v, "FooterFadeColor");
}

bool xpFrame::SetFooterFillStyle(int v)
{
    return setInt16(&XpFrameProperties::FooterFillStyle, v, "FooterFillStyle");
}

void xpFrame::SetContainerTextFont(const QFont& v)
{
    set(&XpFrameProperties::ContainerTextFont, v, "ContainerTextFont");
}

void xpFrame::SetContainerBackColor(OleColor v)
{
    set(&XpFrameProperties::ContainerBackColor, v, "ContainerBackColor");
}

void xpFrame::SetContainerFadeColor(OleColor v)
{
    set(&XpFrameProperties::ContainerFadeColor, v, "ContainerFadeColor");
}

bool xpFrame::SetContainerFillStyle(int v)
{
    return setInt16(&XpFrameProperties::ContainerFillStyle, v, "ContainerFillStyle");
}

void xpFrame::SetContainerForeColor(OleColor v)
{
    set(&XpFrameProperties::ContainerForeColor, v, "ContainerForeColor");
}

void xpFrame::SetContainerBorderColor(OleColor v)
{
    set(&XpFrameProperties::ContainerBorderColor, v, "ContainerBorderColor");
}

void xpFrame::SetContainerBorderStyle(int v)
{
    set(&XpFrameProperties::ContainerBorderStyle, v, "ContainerBorderStyle");
}

void xpFrame::SetContainerShapeStyle(int v)
{
    set(&XpFrameProperties::ContainerShapeStyle, v, "ContainerShapeStyle");
}

bool xpFrame::SetContainerCornerRadius(int v)
{
    return setInt16(&XpFrameProperties::ContainerCornerRadius, v, "ContainerCornerRadius");
}

void xpFrame::SetContainerPicture(const FramePicture& v)
{
    set(&XpFrameProperties::ContainerPicture, v, "ContainerPicture");
}

bool xpFrame::SetContainerPictureSize(int v)
{
    return setPictureSize(&XpFrameProperties::ContainerPictureSize, v, "ContainerPictureSize");
}

bool xpFrame::SetContainerPictureBufferTop(int v)
{
    return setInt16(&XpFrameProperties::ContainerPictureBufferTop, v, "ContainerPictureBufferTop");
}

bool xpFrame::SetContainerPictureBufferLeft(int v)
{
    return setInt16(&XpFrameProperties::ContainerPictureBufferLeft, v,
                    "ContainerPictureBufferLeft");
}

void xpFrame::SetUseCustomColors(bool v)
{
    props_.UseCustomColors = v;
    // Colours are recomputed before changed() redraws.
    ApplyAppearance();
    changed("UseCustomColors");
}

void xpFrame::SetAppearence(int v)
{
    props_.Appearence = v;
    ApplyAppearance();
    changed("Appearence");
}

void xpFrame::SetEnabled(bool v)
{
    props_.Enabled = v;
    // Only the contained controls change state; no notice is sent, and the frame is just scheduled
    // for a repaint.
    for (QWidget* w : containedControls())
        w->setEnabled(v);
    update();
}

void xpFrame::SetExpandable(bool v)
{
    // Stored as false while the classic look is on.
    props_.Expandable = v && !props_.ClassicXPStyle;
    collapsed_ = 0; // the height stays as it is
    changed("Expandable");
}

void xpFrame::SetCollapseButtonColor(OleColor v)
{
    set(&XpFrameProperties::CollapseButtonColor, v, "CollapseButtonColor");
}

void xpFrame::SetBackColor(OleColor v)
{
    set(&XpFrameProperties::BackColor, v, "BackColor");
}

QPaintDevice* xpFrame::hDC()
{
    // The back buffer, once made, is preferred as the paint target.
    if (!backBuffer_.isNull())
        return &backBuffer_;
    return this;
}

void xpFrame::SetHDC()
{
    const int w = width();
    const int h = height();
    // The buffer only grows. A null buffer is made once the size is positive, and an existing one
    // is replaced only when the widget outgrows it in either direction.
    if (backBuffer_.isNull()) {
        if (w <= 0 || h <= 0)
            return;
    } else if (w <= backBuffer_.width() && h <= backBuffer_.height()) {
        return;
    }
    // Example: a 200 x 100 buffer and a 150 x 120 widget give a new 200 x 120 buffer; the old
    // content is dropped and the new buffer starts black.
    QImage grown(std::max(w, backBuffer_.width()), std::max(h, backBuffer_.height()),
                 QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::black);
    backBuffer_ = grown;
}

void xpFrame::Expand()
{
    // Expand passes 1 and Collapse passes -1 to SetExpanded.
    SetExpanded(1);
}

void xpFrame::Collapse()
{
    SetExpanded(-1);
}

void xpFrame::OnTop()
{
    raise();
}

void xpFrame::closeMe()
{
    // closeMe and showMe only hide or show the widget; no notice is sent.
    hide();
}

void xpFrame::showMe()
{
    show();
}

void xpFrame::Refresh()
{
    DrawFrame();
}

// This method and the next three forward to the free functions of the same name in korvi.
void xpFrame::SmoothForm(QWidget* Frm, double Curvature)
{
    korvi::SmoothForm(Frm, Curvature);
}

void xpFrame::UtilDrawShapeStyle(QPainter& lngHdc, int X1, int Y1, int X2, int Y2, int radius)
{
    korvi::UtilDrawShapeStyle(lngHdc, X1, Y1, X2, Y2, radius);
}

void xpFrame::UtilDrawBackground(QPainter& lngHdc, OleColor colorStart, OleColor colorEnd,
                                 int lngLeft, int lngTop, int lngWidth, int lngHeight,
                                 int horizontal)
{
    korvi::UtilDrawBackground(lngHdc, colorStart, colorEnd, lngLeft, lngTop, lngWidth, lngHeight,
                              horizontal);
}

OleColor xpFrame::dBlendColor(OleColor oColorFrom, OleColor oColorTo, int Alpha) const
{
    return korvi::dBlendColor(oColorFrom, oColorTo, Alpha);
}

QList<QWidget*> xpFrame::containedControls() const
{
    // Lists direct children only, leaving out the caption label and any child window; controls
    // nested deeper are not listed.
    QList<QWidget*> out;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w != label1_ && !w->isWindow())
            out.push_back(w);
    }
    return out;
}

} // namespace korvi
