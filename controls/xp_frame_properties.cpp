/*
 * Holds the frame control's persisted properties and moves them between the XpFrameProperties
 * struct and a PropertyBag. StoredProperties is a static table that lists, for each property, its
 * name, its store key, a member pointer into the struct and the value used when the key is absent.
 * ReadProperties and WriteProperties walk that table in order. They convert each value with
 * SetPropertyValue or PropertyValue, which dispatch on the member pointer's type through
 * std::visit. AbsentValue supplies the defaults, substituting the host's ambient font for font
 * entries, so both directions need the same ambient font to agree on what counts as a default.
 */
#include "controls/xp_frame_properties.h"

#include <QPixmap>

namespace korvi {

// Indices 0-2 are left aligned, 3-5 right and 6-8 centred, each group stepping top, centred,
// bottom, and every entry includes kDtSingleLine (0x20); for example align 4 gives 0x26 = 0x20 | 2
// (right) | 4 (vertical centre).
int AlignFlagsFor(int align)
{
    // Horizontal: left 0, centred 1, right 2; vertical: top 0, centred 4, bottom 8.
    static constexpr int kFlags[9] = {0x20, 0x24, 0x28, 0x22, 0x26, 0x2A, 0x21, 0x25, 0x29};
    return align >= 0 && align <= 8 ? kFlags[align] : -1;
}

// A missing key yields the caller's default unchanged, so the bag never needs to know a property's
// type.
QVariant VariantMapBag::read(const QString& key, const QVariant& def) const
{
    const auto it = values.constFind(key);
    return it == values.constEnd() ? def : *it;
}

void VariantMapBag::write(const QString& key, const QVariant& value, const QVariant& def)
{
    // Removing rather than skipping matters: a key written earlier with a non-default value would
    // otherwise survive a later write of the default and come back on reading.
    if (def.isValid() && value == def)
        values.remove(key);
    else
        values.insert(key, value);
}

// The table is built once on the first call; the local colour and font variants feed only that
// first construction.
const std::vector<PropertyInfo>& StoredProperties()
{
    using P = XpFrameProperties;
    using D = PropertyInfo::Default;
    const QVariant white = OleRGB(255, 255, 255);
    const QVariant blue = OleRGB(0, 108, 217);
    const QVariant face = OleSysColor(COLOR_BTNFACE);
    // Left invalid; AbsentValue replaces it with the ambient font for every AmbientFont entry, so
    // this value itself is never read or stored.
    const QVariant font; // taken from the ambient font
    const QVariant none; // no picture
    // The vector's order is the order in which properties are read and written, and the returned
    // references and FindProperty pointers stay valid for the program's life.
    static const std::vector<PropertyInfo> table = {
        {"HeaderText", "HeaderText", &P::HeaderText, QStringLiteral("Header")},
        {"HeaderTextFont", "HeaderTextFont", &P::HeaderTextFont, font, D::AmbientFont},
        {"HeaderTextAlign", "HeaderTextAlign", &P::HeaderTextAlign, 0},
        {"HeaderTextColor", "HeaderTextColor", &P::HeaderTextColor, white},
        {"HeaderSize", "HeaderSize", &P::HeaderSize, 1},
        {"Closeable", "Closeable", &P::Closeable, false},
        {"HeaderVisible", "HeaderVisible", &P::HeaderVisible, true},
        {"HeaderBackColor", "HeaderBackColor", &P::HeaderBackColor, white},
        {"HeaderFadeColor", "HeaderFadeColor", &P::HeaderFadeColor, blue},
        {"HeaderFillStyle", "HeaderFillStyle", &P::HeaderFillStyle, 1},
        {"HeaderPicture", "HeaderPicture", &P::HeaderPicture, none, D::NoneOnWrite},
        {"HeaderPictureSize", "HeaderPictureSize", &P::HeaderPictureSize, 16},
        {"FooterText", "FooterText", &P::FooterText, QStringLiteral("Footer"), D::NoneOnWrite},
        {"FooterTextFont", "footerTextFont", &P::FooterTextFont, font, D::AmbientFont},
        {"FooterTextAlign", "FooterTextAlign", &P::FooterTextAlign, 0},
        {"FooterTextColor", "FooterTextColor", &P::FooterTextColor, white},
        {"FooterSize", "FooterSize", &P::FooterSize, 0},
        {"FooterVisible", "FooterVisible", &P::FooterVisible, true},
        {"HeaderPictureVisible", "HeaderPictureVisible", &P::HeaderPictureVisible, true},
        {"ClassicXPStyle", "ClassicXPStyle", &P::ClassicXPStyle, true},
        {"ZOrderOnFocus", "ZOrderOnFocus", &P::ZOrderOnFocus, true},
        {"ContainerPictureVisible", "ContainerPictureVisible", &P::ContainerPictureVisible, true},
        {"ContainerMoveable", "ContainerMovable", &P::ContainerMoveable, false},
        {"ContainerResizable", "ContainerResizable", &P::ContainerResizable, false},
        {"FooterBackColor", "FooterBackColor", &P::FooterBackColor, blue},
        {"FooterFadeColor", "FooterFadeColor", &P::FooterFadeColor, white},
        {"FooterFillStyle", "FooterFillStyle", &P::FooterFillStyle, 1},
        {"ContainerTextFont", "ContainerTextFont", &P::ContainerTextFont, font, D::AmbientFont},
        {"ContainerBackColor", "ContainerBackColor", &P::ContainerBackColor, face},
        {"ContainerFadeColor", "ContainerFadeColor", &P::ContainerFadeColor, face},
        {"ContainerFillStyle", "ContainerFillStyle", &P::ContainerFillStyle, 1},
        {"ContainerForeColor", "ContainerForeColor", &P::ContainerForeColor,
         OleSysColor(COLOR_BTNTEXT)},
        {"ContainerBorderColor", "ContainerBorderColor", &P::ContainerBorderColor, 0},
        {"ContainerBorderStyle", "ContainerBorderStyle", &P::ContainerBorderStyle, 0},
        {"ContainerShapeStyle", "ContainerShapeStyle", &P::ContainerShapeStyle, 0},
        {"ContainerCornerRadius", "ContainerCornerRadius", &P::ContainerCornerRadius, 20},
        {"ContainerPicture", "ContainerPicture", &P::ContainerPicture, none, D::NoneOnWrite},
        {"ContainerPictureSize", "ContainerPictureSize", &P::ContainerPictureSize, 32},
        {"ContainerPictureBufferTop", "ContainerPictureBufferTop", &P::ContainerPictureBufferTop,
         0},
        {"ContainerPictureBufferLeft", "ContainerPictureBufferLeft", &P::ContainerPictureBufferLeft,
         0},
        {"UseCustomColors", "UseCustomColors", &P::UseCustomColors, false},
        {"Appearence", "Appearence", &P::Appearence, 0},
        {"Enabled", "Enabled", &P::Enabled, true},
        {"Expandable", "Expandable", &P::Expandable, false},
        {"CollapseButtonColor", "CollapseButtonColor", &P::CollapseButtonColor, OleRGB(255, 0, 0)},
        // The control surface's initial background, the button face. A fixed default, so
        // that a BackColor that was set is stored and comes back on loading.
        {"BackColor", "BackColor", &P::BackColor, face},
    };
    return table;
}

// Linear, case-sensitive search on the property name, not its store key, so it finds
// FooterTextFont but not footerTextFont; returns nullptr when nothing matches.
const PropertyInfo* FindProperty(const QString& name)
{
    for (const auto& info : StoredProperties()) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

namespace {

// An icon wins over a bitmap when both are set; an empty picture becomes an invalid QVariant.
QVariant PictureToVariant(const FramePicture& pic)
{
    if (pic.isIcon())
        return QVariant::fromValue(pic.icon);
    if (!pic.bitmap.isNull())
        return QVariant::fromValue(pic.bitmap);
    return {};
}

bool PictureFromVariant(const QVariant& v, FramePicture& out)
{
    switch (v.metaType().id()) {
    case QMetaType::QIcon:
        out = FramePicture{v.value<QIcon>(), {}};
        return true;
    case QMetaType::QImage:
        out = FramePicture{{}, v.value<QImage>()};
        return true;
    case QMetaType::QPixmap:
        out = FramePicture{{}, v.value<QPixmap>().toImage()};
        return true;
    // An invalid QVariant, which is how an empty picture is written, reads back as an empty
    // picture.
    case QMetaType::UnknownType:
        out = FramePicture{};
        return true;
    // Any other type is refused and `out` is left as it was.
    default:
        return false;
    }
}

bool FontFromVariant(const QVariant& v, QFont& out)
{
    if (v.metaType().id() == QMetaType::QFont) {
        out = v.value<QFont>();
        return true;
    }
    // A string is parsed with QFont::fromString; a string that fails to parse leaves `out`
    // untouched.
    if (v.metaType().id() == QMetaType::QString) {
        QFont f;
        if (!f.fromString(v.toString()))
            return false;
        out = f;
        return true;
    }
    return false;
}

} // namespace

QVariant PropertyValue(const XpFrameProperties& p, const PropertyInfo& info)
{
    // 16-bit fields are widened to int so the bag holds plain ints that compare equal to the int
    // defaults in the table; pictures go through PictureToVariant, everything else through
    // QVariant::fromValue.
    return std::visit(
        [&p](auto field) -> QVariant {
            const auto& value = p.*field;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, FramePicture>)
                return PictureToVariant(value);
            else if constexpr (std::is_same_v<T, std::int16_t>)
                return static_cast<int>(value);
            else
                return QVariant::fromValue(value);
        },
        info.field);
}

// Each branch assigns only after the value has converted and passed its range checks, which is
// what lets ReadProperties retry with the absent value.
bool SetPropertyValue(XpFrameProperties& p, const PropertyInfo& info, const QVariant& v)
{
    return std::visit(
        [&p, &v](auto field) -> bool {
            auto& value = p.*field;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, FramePicture>) {
                return PictureFromVariant(v, value);
            } else if constexpr (std::is_same_v<T, QFont>) {
                return FontFromVariant(v, value);
            } else if constexpr (std::is_same_v<T, QString>) {
                if (!v.canConvert<QString>())
                    return false;
                value = v.toString();
                return true;
            } else if constexpr (std::is_same_v<T, bool>) {
                if (!v.canConvert<bool>())
                    return false;
                value = v.toBool();
                return true;
            } else {
                bool ok = false;
                // Any variant that toLongLong accepts is taken, including numeric strings such as
                // "12".
                const qlonglong n = v.toLongLong(&ok);
                // Colours are 32-bit values; 0x8000000F may arrive unsigned.
                if (!ok || n < -2147483648LL || n > 4294967295LL)
                    return false;
                // 16-bit fields are checked a second time against their own range, so 40000 passes
                // the 32-bit check and is still refused.
                if constexpr (std::is_same_v<T, std::int16_t>) {
                    if (n < -32768 || n > 32767)
                        return false;
                    value = static_cast<std::int16_t>(n);
                } else {
                    // Casting through uint32 maps an unsigned value onto the same bits: 2147483663
                    // (0x8000000F) becomes -2147483633, which equals the negative value read
                    // directly.
                    value = static_cast<int>(static_cast<std::uint32_t>(n));
                }
                return true;
            }
        },
        info.field);
}

// Only the AmbientFont kind depends on the argument; Value and NoneOnWrite both return the table's
// stored value.
QVariant AbsentValue(const PropertyInfo& info, const QFont& ambientFont)
{
    return info.def == PropertyInfo::Default::AmbientFont ? QVariant::fromValue(ambientFont)
                                                          : info.absent;
}

XpFrameProperties ReadProperties(const PropertyBag& bag, const QFont& ambientFont)
{
    // Starts from the member initialisers, so a field keeps its initialiser if even its absent
    // value fails to convert.
    XpFrameProperties p;
    for (const auto& info : StoredProperties()) {
        const QVariant absent = AbsentValue(info, ambientFont);
        // If the stored value does not convert, for example "abc" for HeaderSize, the absent value
        // (1) is set instead.
        if (!SetPropertyValue(p, info, bag.read(QLatin1String(info.key), absent)))
            SetPropertyValue(p, info, absent);
    }
    return p;
}

void WriteProperties(const XpFrameProperties& p, PropertyBag& bag, const QFont& ambientFont)
{
    for (const auto& info : StoredProperties()) {
        // NoneOnWrite passes an invalid default, so the bag stores those properties even when they
        // equal their absent value, such as an empty picture.
        const QVariant def = info.def == PropertyInfo::Default::NoneOnWrite
                                 ? QVariant()
                                 : AbsentValue(info, ambientFont);
        // Other properties equal to their default are removed from the bag; for example HeaderSize
        // 1 is dropped, while 2 is stored as int 2.
        bag.write(QLatin1String(info.key), PropertyValue(p, info), def);
    }
}

} // namespace korvi
