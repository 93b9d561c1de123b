#pragma once
// xpFrame, the themed frame control: a container for other controls that draws itself as a
// panel with an optional header bar (text, picture, collapse chevron, close button), a
// container area with an optional picture and an optional footer bar (text, size grip).
// Twelve colour themes or custom colours, square or rounded corners, or a "classic" group
// box look. At run time the user can move it, size it by the grip, collapse it to its
// header and close it.
//
// The host's side: the parent widget is the container (visibility, z-order, the ambient
// font); the frame's own child widgets are its contained controls; change notices arrive
// through PropertyChanged; the property store is a PropertyBag. Positions and sizes are
// pixels of the frame's surface; heights handed out as "twips" use the screen's scale.
//
// The events carry their arguments by reference: a handler connected directly may change
// them, and the frame goes on with Button, X and y of the mouse events and the two flags
// of MouseMove as the handler left them.
//
// Split over xp_frame.cpp (properties and methods), xp_frame_paint.cpp (drawing) and
// xp_frame_input.cpp (mouse, keys, collapsing).

#include "controls/ole_color.h"
#include "controls/xp_frame_properties.h"
#include "controls/xp_frame_themes.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QLabel;
class QPainter;

namespace korvi {

class xpFrame : public QWidget {
    Q_OBJECT
public:
    explicit xpFrame(QWidget* parent = nullptr);
    ~xpFrame() override;

    // A frame that was never stored: ambient fonts, the new-frame values, HeaderText the
    // host's display name for the instance; then painted.
    void InitNew(const QString& displayName);
    // A stored frame: every key read with its absent-key default.
    void ReadProperties(const PropertyBag& bag);
    // Every stored property written with its absent-key value as the default.
    void WriteProperties(PropertyBag& bag) const;

    const XpFrameProperties& properties() const { return props_; }
    const FrameColors& frameColors() const { return colors_; }

    // Properties. Setting one notifies the host (PropertyChanged) and repaints the frame,
    // unless noted. The 16-bit ones refuse a value outside -32768..32767 (an overflow):
    // their setters then return false and change nothing.
    QString HeaderText() const { return props_.HeaderText; }
    void SetHeaderText(const QString& v); // also the classic caption's text
    QFont HeaderTextFont() const { return props_.HeaderTextFont; }
    void SetHeaderTextFont(const QFont& v);
    int HeaderTextAlign() const { return props_.HeaderTextAlign; }
    bool SetHeaderTextAlign(int v); // 0-8; another value keeps the text placement
    OleColor HeaderTextColor() const { return props_.HeaderTextColor; }
    void SetHeaderTextColor(OleColor v);
    int HeaderSize() const { return props_.HeaderSize; }
    bool SetHeaderSize(int v);
    bool Closeable() const { return props_.Closeable; }
    void SetCloseable(bool v);
    bool HeaderVisible() const { return props_.HeaderVisible; }
    void SetHeaderVisible(bool v);
    OleColor HeaderBackColor() const { return props_.HeaderBackColor; }
    void SetHeaderBackColor(OleColor v);
    OleColor HeaderFadeColor() const { return props_.HeaderFadeColor; }
    void SetHeaderFadeColor(OleColor v);
    int HeaderFillStyle() const { return props_.HeaderFillStyle; }
    bool SetHeaderFillStyle(int v);
    FramePicture HeaderPicture() const { return props_.HeaderPicture; }
    void SetHeaderPicture(const FramePicture& v);
    int HeaderPictureSize() const { return props_.HeaderPictureSize; }
    bool SetHeaderPictureSize(int v);
    QString FooterText() const { return props_.FooterText; }
    void SetFooterText(const QString& v);
    QFont FooterTextFont() const { return props_.FooterTextFont; }
    void SetFooterTextFont(const QFont& v);
    int FooterTextAlign() const { return props_.FooterTextAlign; }
    bool SetFooterTextAlign(int v);
    OleColor FooterTextColor() const { return props_.FooterTextColor; }
    void SetFooterTextColor(OleColor v);
    int FooterSize() const { return props_.FooterSize; }
    bool SetFooterSize(int v);
    bool FooterVisible() const { return props_.FooterVisible; }
    void SetFooterVisible(bool v);
    bool HeaderPictureVisible() const { return props_.HeaderPictureVisible; }
    void SetHeaderPictureVisible(bool v);
    bool ClassicXPStyle() const { return props_.ClassicXPStyle; }
    void SetClassicXPStyle(bool v); // true also sets BackColor to the button face
    bool ZOrderOnFocus() const { return props_.ZOrderOnFocus; }
    void SetZOrderOnFocus(bool v); // also brings the frame to the front once
    bool ContainerPictureVisible() const { return props_.ContainerPictureVisible; }
    void SetContainerPictureVisible(bool v);
    bool ContainerMoveable() const { return props_.ContainerMoveable; }
    void SetContainerMoveable(bool v);
    bool ContainerResizable() const { return props_.ContainerResizable; }
    void SetContainerResizable(bool v); // held false in the classic look
    OleColor FooterBackColor() const { return props_.FooterBackColor; }
    void SetFooterBackColor(OleColor v);
    OleColor FooterFadeColor() const { return props_.FooterFadeColor; }
    void SetFooterFadeColor(OleColor v);
    int FooterFillStyle() const { return props_.FooterFillStyle; }
    bool SetFooterFillStyle(int v);
    QFont ContainerTextFont() const { return props_.ContainerTextFont; }
    void SetContainerTextFont(const QFont& v);
    OleColor ContainerBackColor() const { return props_.ContainerBackColor; }
    void SetContainerBackColor(OleColor v);
    OleColor ContainerFadeColor() const { return props_.ContainerFadeColor; }
    void SetContainerFadeColor(OleColor v);
    int ContainerFillStyle() const { return props_.ContainerFillStyle; }
    bool SetContainerFillStyle(int v);
    OleColor ContainerForeColor() const { return props_.ContainerForeColor; }
    void SetContainerForeColor(OleColor v);
    OleColor ContainerBorderColor() const { return props_.ContainerBorderColor; }
    void SetContainerBorderColor(OleColor v);
    int ContainerBorderStyle() const { return props_.ContainerBorderStyle; }
    void SetContainerBorderStyle(int v);
    int ContainerShapeStyle() const { return props_.ContainerShapeStyle; }
    void SetContainerShapeStyle(int v);
    int ContainerCornerRadius() const { return props_.ContainerCornerRadius; }
    bool SetContainerCornerRadius(int v);
    FramePicture ContainerPicture() const { return props_.ContainerPicture; }
    void SetContainerPicture(const FramePicture& v);
    int ContainerPictureSize() const { return props_.ContainerPictureSize; }
    bool SetContainerPictureSize(int v);
    int ContainerPictureBufferTop() const { return props_.ContainerPictureBufferTop; }
    bool SetContainerPictureBufferTop(int v);
    int ContainerPictureBufferLeft() const { return props_.ContainerPictureBufferLeft; }
    bool SetContainerPictureBufferLeft(int v);
    bool UseCustomColors() const { return props_.UseCustomColors; }
    void SetUseCustomColors(bool v);
    int Appearence() const { return props_.Appearence; }
    void SetAppearence(int v); // 0-11; another value keeps the colours
    bool Enabled() const { return props_.Enabled; }
    // Passed on to every contained control; no notice, and the frame itself stays usable.
    void SetEnabled(bool v);
    bool Expandable() const { return props_.Expandable; }
    void SetExpandable(bool v); // held false in the classic look; resets Collapsed
    OleColor CollapseButtonColor() const { return props_.CollapseButtonColor; }
    void SetCollapseButtonColor(OleColor v);
    OleColor BackColor() const { return props_.BackColor; }
    void SetBackColor(OleColor v);

    // The drawing surface offered to the host: a buffer at least as large as the frame,
    // grown (never shrunk) by SetHDC; the frame itself while there is none.
    QPaintDevice* hDC();
    void SetHDC();
    // The handle that identifies the frame's window; nothing in the frame uses it.
    quintptr hWnd() const { return hWnd_; }
    void SetHWnd(quintptr v) { hWnd_ = v; }

    // Methods.
    void Expand();   // back to the height remembered at collapsing
    void Collapse(); // down to the header's height
    void OnTop();
    void closeMe();
    void showMe();
    void Refresh();
    void SmoothForm(QWidget* Frm, double Curvature = 0);
    void UtilDrawShapeStyle(QPainter& lngHdc, int X1, int Y1, int X2, int Y2, int radius);
    void UtilDrawBackground(QPainter& lngHdc, OleColor colorStart, OleColor colorEnd, int lngLeft,
                            int lngTop, int lngWidth, int lngHeight, int horizontal = 0);
    OleColor dBlendColor(OleColor oColorFrom, OleColor oColorTo, int Alpha = 0) const;

    // Painting: the full paint, and the plain preview shown while sizing by the grip.
    void DrawFrame();
    void DrawFrameSizing();
    // Header (true) or footer height in pixels from HeaderSize or FooterSize.
    int GetAreaHeight(bool header) const;

    // A direction below 1 collapses, any other expands.
    void SetExpanded(int direction);
    // Shows again the contained controls the sizing preview hid, and redraws them all.
    void ShowAndRefreshContained();
    // The frame's own child widgets that the host placed in it.
    QList<QWidget*> containedControls() const;

    // State, for the host and the tests.
    int Collapsed() const { return collapsed_; }
    int SavedHeight() const { return savedHeight_; } // twips
    int HeaderAlignFlags() const { return headerAlignFlags_; }
    int FooterAlignFlags() const { return footerAlignFlags_; }
    bool isMoving() const { return moving_; }
    bool isSizing() const { return sizing_; }
    // Hit-test areas of the last paint; empty while their element is not drawn.
    QRect ChevronRegion() const { return chevronRegion_; }
    QRect CloseRegion() const { return closeRegion_; }
    QRect GripRegion() const { return gripRegion_; }
    QLabel* Label1() const { return label1_; }
    // The last rendered surface (without child widgets).
    const QImage& surface() const { return surface_; }

signals:
    void PropertyChanged(const QString& name);
    void Click();
    void DblClick();
    void KeyDown(qint16& KeyCode, qint16& Shift);
    void KeyPress(qint16& KeyAscii);
    void KeyUp(qint16& KeyCode, qint16& Shift);
    void MouseDown(qint16& Button, qint16& Shift, float& X, float& y);
    void MouseMove(qint16& Button, qint16& Shift, float& X, float& y, bool& cResize, bool& cMove);
    void MouseUp(qint16& Button, qint16& Shift, float& X, float& y);
    void ChevronClick(qint16& Button, qint16& Shift, float& X, float& y, bool& Collapse,
                      int& FooterSize, int& HeaderSize, int& Height);
    void Resize(int& cWidth, int& cHeight);
    // cTop carries the new left edge and cLeft the new top edge, in the parent's pixels.
    void Move(int& cTop, int& cLeft);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QFont ambientFont() const;
    void ApplyAppearance();
    void changed(const char* notice); // notice and full paint
    bool setInt16(std::int16_t XpFrameProperties::*field, int v, const char* notice);
    bool setPictureSize(int XpFrameProperties::*field, int v, const char* notice);
    template <typename T> void set(T XpFrameProperties::*field, const T& v, const char* notice)
    {
        props_.*field = v;
        changed(notice);
    }

    // Painting (xp_frame_paint.cpp).
    QRegion windowRegion(bool sizing) const;
    void applyWindowRegion(bool sizing);
    void updateLabel1();
    void renderFrame();
    void renderSizing();
    // Input (xp_frame_input.cpp).
    void setPointer(bool sizingPointer);

    int heightTwips() const;

    XpFrameProperties props_;
    FrameColors colors_;
    int headerAlignFlags_ = kDtSingleLine;
    int footerAlignFlags_ = kDtSingleLine;
    int savedHeight_ = 0;      // twips
    bool heightSaved_ = false; // a collapse remembered savedHeight_ for the next expand
    int collapsedPixels_ = 0;  // the height the last collapse gave the frame
    int collapsed_ = 0;
    bool moving_ = false;
    bool sizing_ = false;
    bool afterDblClick_ = false;
    float downX_ = 0;
    float downY_ = 0;
    QRect chevronRegion_;
    QRect closeRegion_;
    QRect gripRegion_;
    QLabel* label1_ = nullptr;
    QImage surface_;
    QImage backBuffer_;
    quintptr hWnd_ = 0;
    QList<QPointer<QWidget>> hiddenBySizing_;
};

} // namespace korvi
