#pragma once
// The persisted properties of the themed frame control (xpFrame): their held values, the
// store keys with their defaults, and reading and writing them through a property bag.
// The widget applies side effects (repaints, notices); this file only holds and converts.

#include "controls/ole_color.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <variant>
#include <vector>

namespace korvi {

// A picture property: an icon is drawn stretched; any other picture is a bitmap drawn with
// the colour of its top-left pixel transparent.
struct FramePicture {
    QIcon icon;
    QImage bitmap;

    bool isNull() const { return icon.isNull() && bitmap.isNull(); }
    bool isIcon() const { return !icon.isNull(); }
    bool operator==(const FramePicture& o) const
    {
        return icon.cacheKey() == o.icon.cacheKey() && bitmap == o.bitmap;
    }
};

// The held values. The member initialisers are the values a newly created frame gets,
// except the fonts (the host's ambient font) and HeaderText (the host's display name).
struct XpFrameProperties {
    // Gets/Sets the header text
    QString HeaderText;
    // Gets/Sets the header bar text font
    QFont HeaderTextFont;
    // Gets/Sets the header bar text alignment
    std::int16_t HeaderTextAlign = 0;
    // Gets/Sets header bar text color
    OleColor HeaderTextColor = OleRGB(255, 255, 255);
    // Gets/Sets the size of the header bar
    std::int16_t HeaderSize = 1;
    // Gives control a close button
    bool Closeable = false;
    // Gets/Sets header bar visibility
    bool HeaderVisible = true;
    // Gets/Sets header bar back color
    OleColor HeaderBackColor = OleRGB(255, 255, 255);
    // Gets/Sets header bar fade color
    OleColor HeaderFadeColor = OleRGB(0, 108, 217);
    // Gets/Sets header bar fill style
    std::int16_t HeaderFillStyle = 1;
    // Gets/Sets header bar picture
    FramePicture HeaderPicture;
    // Gets/Sets header bar picture size
    int HeaderPictureSize = 16;
    // Gets/Sets footer bar text
    QString FooterText;
    // Gets/Sets footer bar text font
    QFont FooterTextFont;
    // Gets/Sets footer bar text alignment
    std::int16_t FooterTextAlign = 0;
    // Gets/Sets footer bar text color
    OleColor FooterTextColor = OleRGB(255, 255, 255);
    // Gets/Sets footer bar size
    std::int16_t FooterSize = 0;
    // Gets/Sets footer bar visibility
    bool FooterVisible = true;
    // Gets/Sets header bar picture visibility
    bool HeaderPictureVisible = true;
    // Gets/Sets frame style
    bool ClassicXPStyle = false;
    // Gets/Sets if control sets zorder on focus
    bool ZOrderOnFocus = false;
    // Gets/Sets container picture visibility
    bool ContainerPictureVisible = true;
    // Gets/Sets if control is moveable
    bool ContainerMoveable = false;
    // Gets/Sets if control is resizeable
    bool ContainerResizable = false;
    // Gets/Sets footer back color
    OleColor FooterBackColor = OleRGB(0, 108, 217);
    // Gets/Sets footer fade color
    OleColor FooterFadeColor = OleRGB(255, 255, 255);
    // Gets/Sets the footer fill style
    std::int16_t FooterFillStyle = 1;
    // Gets/Sets the container text font
    QFont ContainerTextFont;
    // Gets/Sets the container back color
    OleColor ContainerBackColor = OleSysColor(COLOR_BTNFACE);
    // Gets/Sets the container fade color
    OleColor ContainerFadeColor = OleSysColor(COLOR_BTNFACE);
    // Gets/Sets the container fill style
    std::int16_t ContainerFillStyle = 1;
    // Gets/Sets the container fore color
    OleColor ContainerForeColor = OleSysColor(COLOR_BTNTEXT);
    // Gets/Sets the border color
    OleColor ContainerBorderColor = 0;
    // Gets/Sets the border style
    int ContainerBorderStyle = 0;
    // Gets/Sets the shape style
    int ContainerShapeStyle = 0;
    // Gets/Sets corner radius
    std::int16_t ContainerCornerRadius = 20;
    // Gets/Sets container picture
    FramePicture ContainerPicture;
    // Gets/Sets container picture size
    int ContainerPictureSize = 32;
    // Gets/Sets container picture top padding
    std::int16_t ContainerPictureBufferTop = 0;
    // Gets/Sets container picture left padding
    std::int16_t ContainerPictureBufferLeft = 0;
    // Use theme colors or custom colors
    bool UseCustomColors = false;
    // Sets theme colors of control
    int Appearence = 0;
    // Gets/Sets if control is enabled
    bool Enabled = true;
    // Is control expandable
    bool Expandable = false;
    // Gets/Sets collapse button color
    OleColor CollapseButtonColor = OleRGB(255, 0, 0);
    // Gets/Sets container back color
    OleColor BackColor = OleSysColor(COLOR_BTNFACE);
};

// True when a 32-bit value given for a 16-bit property fits; other values are refused
// (an overflow) and leave the property as it was.
constexpr bool FitsInt16(int v)
{
    return v >= -32768 && v <= 32767;
}

// The single-line text placement flags for an alignment 0-8 (left/right/centred times
// top/centred/bottom); -1 for any other value, which keeps the previous flags.
int AlignFlagsFor(int align);
inline constexpr int kDtSingleLine = 0x20;

// The host's property store: read (key, default) gives the stored value or the default;
// write (key, value, default) leaves out a value equal to its default (an invalid default
// means "always store").
class PropertyBag {
public:
    virtual ~PropertyBag() = default;
    virtual QVariant read(const QString& key, const QVariant& def) const = 0;
    virtual void write(const QString& key, const QVariant& value, const QVariant& def) = 0;
};

// A property bag kept in a QVariantMap. Fonts are held as QFont, pictures as QIcon or QImage
// (an empty picture as an invalid QVariant), colours as their 32-bit OLE value.
class VariantMapBag : public PropertyBag {
public:
    QVariant read(const QString& key, const QVariant& def) const override;
    void write(const QString& key, const QVariant& value, const QVariant& def) override;

    QVariantMap values;
};

// One stored property: its name, its store key, where its value is held, and the value
// taken for an absent key (also the default it is written with).
struct PropertyInfo {
    using Field = std::variant<QString XpFrameProperties::*, QFont XpFrameProperties::*,
                               std::int16_t XpFrameProperties::*, int XpFrameProperties::*,
                               bool XpFrameProperties::*, FramePicture XpFrameProperties::*>;
    enum class Default {
        Value,       // `absent` below
        AmbientFont, // the host's ambient font
        NoneOnWrite, // read with `absent`, but always written
    };

    const char* name;
    const char* key;
    Field field;
    QVariant absent;
    Default def = Default::Value;
};

// The 46 stored properties in their storing order.
const std::vector<PropertyInfo>& StoredProperties();
const PropertyInfo* FindProperty(const QString& name);

// The held value as the bag stores it.
QVariant PropertyValue(const XpFrameProperties& p, const PropertyInfo& info);
// Converts `v` to the property's type and holds it; false (nothing changed) when it does
// not convert or does not fit a 16-bit property.
bool SetPropertyValue(XpFrameProperties& p, const PropertyInfo& info, const QVariant& v);
// The absent-key value of a property, the fonts given by the ambient font.
QVariant AbsentValue(const PropertyInfo& info, const QFont& ambientFont);

// Reads every key with its absent-key value as the default; a stored value that does not
// convert to the property's type is taken as absent.
XpFrameProperties ReadProperties(const PropertyBag& bag, const QFont& ambientFont);
// Writes every property with its absent-key value as the default.
void WriteProperties(const XpFrameProperties& p, PropertyBag& bag, const QFont& ambientFont);

} // namespace korvi
