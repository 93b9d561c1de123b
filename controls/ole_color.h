#pragma once
// OLE colours, the one form in which the program's windows, controls and styles hold a
// colour: a 32-bit value that is either an RGB value 0x00BBGGRR (red in the low byte) or
// a system colour 0x80000000 + index. -1 in a style field means "keep the control's own
// colour". System colours are resolved from the application palette (or
// a fixed classic value where Qt has no matching role).

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace korvi {

using OleColor = std::int32_t;

// The style value that leaves a control's colour as it is.
inline constexpr OleColor kKeepColor = -1;
// High bit of a system colour: 0x80000000 + index.
inline constexpr std::uint32_t kSysColorFlag = 0x80000000u;
// The highest Windows system colour index (COLOR_MENUBAR).
inline constexpr int kMaxSysColorIndex = 30;

// Windows system colour indexes, the ones the program's styles and windows use.
enum SysColorIndex : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
};

// RGB(r, g, b) as an OLE colour: 0x00BBGGRR.
constexpr OleColor OleRGB(int r, int g, int b)
{
    return static_cast<OleColor>((static_cast<std::uint32_t>(r) & 0xFFu) |
                                 ((static_cast<std::uint32_t>(g) & 0xFFu) << 8) |
                                 ((static_cast<std::uint32_t>(b) & 0xFFu) << 16));
}

// A system colour value for an index: 0x80000000 + index.
constexpr OleColor OleSysColor(int index)
{
    return static_cast<OleColor>(kSysColorFlag | (static_cast<std::uint32_t>(index) & 0xFFu));
}

// True for 0x80000000 + index (whatever the index; see TranslateOleColor for validity).
constexpr bool IsSystemColor(OleColor c)
{
    return (static_cast<std::uint32_t>(c) & 0xFF000000u) == kSysColorFlag;
}

// GetSysColor for the running palette: the current RGB value (0x00BBGGRR) of system
// colour `index`; 0 for an index Windows does not have.
std::uint32_t GetSysColor(int index, const QPalette& palette);
std::uint32_t GetSysColor(int index); // with the application palette

// OleTranslateColor with no palette: an RGB value stays as it is (high byte 0x00 or
// 0x02), a system colour becomes its current RGB value; anything else (including -1
// and unknown system indexes) is rejected and gives 0, black.
std::uint32_t TranslateOleColor(OleColor c, const QPalette& palette);
std::uint32_t TranslateOleColor(OleColor c);

// A negative value (a system colour) becomes GetSysColor of its low byte; any other
// value stays as it is.
std::uint32_t TranslateSysColor(OleColor c, const QPalette& palette);
std::uint32_t TranslateSysColor(OleColor c);

// 0x00BBGGRR <-> QColor.
QColor RgbToQColor(std::uint32_t rgb);
std::uint32_t QColorToRgb(const QColor& c);

// An OLE colour as a QColor for drawing. kKeepColor (-1) gives an invalid QColor, which
// callers read as "keep the colour the control has"; other rejected values give black.
QColor OleToQColor(OleColor c, const QPalette& palette);
QColor OleToQColor(OleColor c);

} // namespace korvi
