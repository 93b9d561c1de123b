#pragma once
// Picture files of the kinds users pick, made with FreeImage: 32-bit with alpha, 8-bit
// palette, 16 bits per channel, plain 24-bit; and a look at a written picture (format,
// size, bits per pixel, the colour in its middle).

#include <FreeImage.h>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace korvi::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

namespace detail {
struct Unload {
    void operator()(FIBITMAP* d) const { FreeImage_Unload(d); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

inline bool Save(FREE_IMAGE_FORMAT fif, FIBITMAP* dib, const std::filesystem::path& p)
{
    return FreeImage_Save(fif, dib, p.string().c_str(), 0) != 0;
}
} // namespace detail

// Every pixel `colour`, with an alpha that runs from transparent at the left to opaque.
inline bool WritePng32(const std::filesystem::path& p, int w, int h, Rgb colour)
{
    detail::Bitmap dib{FreeImage_Allocate(w, h, 32)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            RGBQUAD q{static_cast<BYTE>(colour.b), static_cast<BYTE>(colour.g),
                      static_cast<BYTE>(colour.r),
                      static_cast<BYTE>(x * 255 / (w > 1 ? w - 1 : 1))};
            FreeImage_SetPixelColor(dib.get(), x, y, &q);
        }
    return detail::Save(FIF_PNG, dib.get(), p);
}

// An 8-bit palette picture (GIF or BMP) whose pixels all use palette entry 1.
inline bool WritePalette8(const std::filesystem::path& p, FREE_IMAGE_FORMAT fif, int w, int h,
                          Rgb colour)
{
    detail::Bitmap dib{FreeImage_Allocate(w, h, 8)};
    RGBQUAD* pal = FreeImage_GetPalette(dib.get());
    for (int i = 0; i < 256; ++i)
        pal[i] = RGBQUAD{0, 0, 0, 0};
    pal[1] = RGBQUAD{static_cast<BYTE>(colour.b), static_cast<BYTE>(colour.g),
                     static_cast<BYTE>(colour.r), 0};
    for (int y = 0; y < h; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib.get(), y);
        for (int x = 0; x < w; ++x)
            line[x] = 1;
    }
    return detail::Save(fif, dib.get(), p);
}

// A TIFF of 16 bits per channel; `colour` is given in 8-bit terms.
inline bool WriteTiff16(const std::filesystem::path& p, int w, int h, Rgb colour)
{
    detail::Bitmap dib{FreeImage_AllocateT(FIT_RGB16, w, h)};
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(dib.get(), y));
        for (int x = 0; x < w; ++x)
            line[x] = FIRGB16{static_cast<WORD>(colour.r * 257), static_cast<WORD>(colour.g * 257),
                              static_cast<WORD>(colour.b * 257)};
    }
    return detail::Save(FIF_TIFF, dib.get(), p);
}

// A plain 24-bit picture in any format FreeImage writes.
inline bool WritePicture24(const std::filesystem::path& p, FREE_IMAGE_FORMAT fif, int w, int h,
                           Rgb colour)
{
    detail::Bitmap dib{FreeImage_Allocate(w, h, 24)};
    RGBQUAD q{static_cast<BYTE>(colour.b), static_cast<BYTE>(colour.g), static_cast<BYTE>(colour.r),
              0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            FreeImage_SetPixelColor(dib.get(), x, y, &q);
    return detail::Save(fif, dib.get(), p);
}

struct PictureFacts {
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    unsigned width = 0, height = 0, bpp = 0;
    Rgb middle;
};

inline PictureFacts InspectPicture(const std::filesystem::path& p)
{
    PictureFacts f;
    const std::string name = p.string();
    f.format = FreeImage_GetFileType(name.c_str(), 0);
    if (f.format == FIF_UNKNOWN)
        return f;
    detail::Bitmap dib{FreeImage_Load(f.format, name.c_str(), 0)};
    if (!dib)
        return f;
    f.width = FreeImage_GetWidth(dib.get());
    f.height = FreeImage_GetHeight(dib.get());
    f.bpp = FreeImage_GetBPP(dib.get());
    RGBQUAD q{};
    if (FreeImage_GetPixelColor(dib.get(), f.width / 2, f.height / 2, &q))
        f.middle = {q.rgbRed, q.rgbGreen, q.rgbBlue};
    return f;
}

// Colours compared with room for JPEG's losses.
inline bool Near(Rgb a, Rgb b, int tolerance = 24)
{
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

} // namespace korvi::test
