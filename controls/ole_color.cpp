#include "controls/ole_color.h"

#include <QGuiApplication>

#include <array>
#include <optional>

namespace korvi {

namespace {

struct SysEntry {
    std::optional<QPalette::ColorRole> role; // taken from the palette when set
    QPalette::ColorGroup group = QPalette::Active;
    QRgb classic = 0; // the classic Windows value where Qt has no matching role
};

// Index -> where its value comes from. Windows leaves index 25 unused.
const std::array<std::optional<SysEntry>, kMaxSysColorIndex + 1>& SysTable()
{
    using R = QPalette::ColorRole;
    static const std::array<std::optional<SysEntry>, kMaxSysColorIndex + 1> table = {{
        SysEntry{std::nullopt, QPalette::Active, qRgb(200, 200, 200)}, // 0 scroll bar
        SysEntry{std::nullopt, QPalette::Active, qRgb(58, 110, 165)},  // 1 desktop
        SysEntry{R::Highlight, QPalette::Active, 0},                   // 2 active caption
        SysEntry{std::nullopt, QPalette::Active, qRgb(191, 205, 219)}, // 3 inactive caption
        SysEntry{R::Window, QPalette::Active, 0},                      // 4 menu
        SysEntry{R::Base, QPalette::Active, 0},                        // 5 window
        SysEntry{R::Shadow, QPalette::Active, 0},                      // 6 window frame
        SysEntry{R::WindowText, QPalette::Active, 0},                  // 7 menu text
        SysEntry{R::Text, QPalette::Active, 0},                        // 8 window text
        SysEntry{R::HighlightedText, QPalette::Active, 0},             // 9 caption text
        SysEntry{std::nullopt, QPalette::Active, qRgb(180, 180, 180)}, // 10 active border
        SysEntry{std::nullopt, QPalette::Active, qRgb(244, 247, 252)}, // 11 inactive border
        SysEntry{std::nullopt, QPalette::Active, qRgb(171, 171, 171)}, // 12 app workspace
        SysEntry{R::Highlight, QPalette::Active, 0},                   // 13 highlight
        SysEntry{R::HighlightedText, QPalette::Active, 0},             // 14 highlight text
        SysEntry{R::Button, QPalette::Active, 0},                      // 15 button face
        SysEntry{R::Dark, QPalette::Active, 0},                        // 16 button shadow
        SysEntry{R::Text, QPalette::Disabled, 0},                      // 17 grey text
        SysEntry{R::ButtonText, QPalette::Active, 0},                  // 18 button text
        SysEntry{R::WindowText, QPalette::Inactive, 0},                // 19 inactive caption text
        SysEntry{R::Light, QPalette::Active, 0},                       // 20 button highlight
        SysEntry{R::Shadow, QPalette::Active, 0},                      // 21 3D dark shadow
        SysEntry{R::Midlight, QPalette::Active, 0},                    // 22 3D light
        SysEntry{R::ToolTipText, QPalette::Active, 0},                 // 23 info text
        SysEntry{R::ToolTipBase, QPalette::Active, 0},                 // 24 info background
        std::nullopt,                                                  // 25 unused
        SysEntry{R::Link, QPalette::Active, 0},                        // 26 hot-tracked item
        SysEntry{std::nullopt, QPalette::Active, qRgb(185, 209, 234)}, // 27 gradient active caption
        SysEntry{std::nullopt, QPalette::Active,
                 qRgb(215, 228, 242)},               // 28 gradient inactive caption
        SysEntry{R::Highlight, QPalette::Active, 0}, // 29 menu highlight
        SysEntry{R::Window, QPalette::Active, 0},    // 30 menu bar
    }};
    return table;
}

std::optional<QColor> SysQColor(int index, const QPalette& palette)
{
    if (index < 0 || index > kMaxSysColorIndex)
        return std::nullopt;
    const auto& entry = SysTable()[static_cast<std::size_t>(index)];
    if (!entry)
        return std::nullopt;
    if (entry->role)
        return palette.color(entry->group, *entry->role);
    return QColor::fromRgb(entry->classic);
}

QPalette AppPalette()
{
    return QGuiApplication::palette();
}

} // namespace

QColor RgbToQColor(std::uint32_t rgb)
{
    return QColor(static_cast<int>(rgb & 0xFFu), static_cast<int>((rgb >> 8) & 0xFFu),
                  static_cast<int>((rgb >> 16) & 0xFFu));
}

std::uint32_t QColorToRgb(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return static_cast<std::uint32_t>(OleRGB(rgb.red(), rgb.green(), rgb.blue()));
}

std::uint32_t GetSysColor(int index, const QPalette& palette)
{
    const auto c = SysQColor(index, palette);
    return c ? QColorToRgb(*c) : 0u;
}

std::uint32_t GetSysColor(int index)
{
    return GetSysColor(index, AppPalette());
}

std::uint32_t TranslateOleColor(OleColor c, const QPalette& palette)
{
    const auto u = static_cast<std::uint32_t>(c);
    switch (u >> 24) {
    case 0x00: // RGB
    case 0x02: // palette-relative RGB: with no palette, the RGB value itself
        return u & 0x00FFFFFFu;
    case 0x80: {
        const auto sys = SysQColor(static_cast<int>(u & 0xFFFFFFu), palette);
        return sys ? QColorToRgb(*sys) : 0u;
    }
    default:
        return 0u;
    }
}

std::uint32_t TranslateOleColor(OleColor c)
{
    return TranslateOleColor(c, AppPalette());
}

std::uint32_t TranslateSysColor(OleColor c, const QPalette& palette)
{
    if (c < 0)
        return GetSysColor(static_cast<int>(static_cast<std::uint32_t>(c) & 0xFFu), palette);
    return static_cast<std::uint32_t>(c);
}

std::uint32_t TranslateSysColor(OleColor c)
{
    return TranslateSysColor(c, AppPalette());
}

QColor OleToQColor(OleColor c, const QPalette& palette)
{
    if (c == kKeepColor)
        return {};
    return RgbToQColor(TranslateOleColor(c, palette));
}

QColor OleToQColor(OleColor c)
{
    return OleToQColor(c, AppPalette());
}

} // namespace korvi
