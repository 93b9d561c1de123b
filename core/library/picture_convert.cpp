#include "core/library/picture_convert.h"

#include "platform/atomic_file.h"
#include "readers/picture_size.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <system_error>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// A picture larger than this is refused before it is decoded: a small file can state a
// size whose pixels would not fit in memory.
constexpr std::uint64_t kMaxPixels = 256ull * 1000 * 1000;

// FreeImage reports why a load or save failed through one process-wide callback.
thread_local std::string tLastMessage;

void OnFreeImageMessage(FREE_IMAGE_FORMAT, const char* message)
{
    tLastMessage = message ? message : "";
}

void HookMessages()
{
    static const bool hooked = [] {
        FreeImage_SetOutputMessage(&OnFreeImageMessage);
        return true;
    }();
    (void)hooked;
}

struct Unload {
    void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

struct CloseMemory {
    void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};

bool Fail(std::string* error, std::string text)
{
    if (!tLastMessage.empty())
        text += " (" + tLastMessage + ")";
    if (error)
        *error = std::move(text);
    return false;
}

// FreeImage's JPEG loader can decode at 1/2, 1/4 or 1/8 of the size, which is much
// faster for a large photo. The size hint in the load flags asks for the smallest of
// these whose width and height both stay at least the target's.
int JpegSizeHint(const PictureSize& size, int width, int height)
{
    if (size.width == 0 || size.height == 0 || width <= 0 || height <= 0)
        return 0;
    const double fit = std::min(static_cast<double>(size.width) / width,
                                static_cast<double>(size.height) / height);
    if (fit < 2.0)
        return 0; // no reduction would leave enough pixels
    const double longest = std::max(size.width, size.height);
    const double requested = std::ceil(longest / fit);
    if (requested < 1.0 || requested > 0x7FFF)
        return 0;
    return static_cast<int>(requested) << 16;
}

// The picture at 24 bits per pixel: 8-bit colour channels, no alpha, no palette.
Bitmap To24Bits(Bitmap loaded)
{
    if (FreeImage_GetImageType(loaded.get()) == FIT_BITMAP && FreeImage_GetBPP(loaded.get()) == 24)
        return loaded;
    FIBITMAP* dib = loaded.get();
    if (Bitmap out{FreeImage_ConvertTo24Bits(dib)})
        return out;
    // High dynamic range and other non-standard pixel types.
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    if (type == FIT_RGBF || type == FIT_RGBAF)
        return Bitmap(FreeImage_ToneMapping(dib, FITMO_DRAGO03));
    if (Bitmap standard{FreeImage_ConvertToStandardType(dib, TRUE)})
        return Bitmap(FreeImage_ConvertTo24Bits(standard.get()));
    return nullptr;
}

} // namespace

std::optional<std::string> EncodePictureAsJpeg(const fs::path& source, const JpegRequest& request,
                                               std::string* error)
{
    HookMessages();
    tLastMessage.clear();
    const std::string name = source.string();
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        Fail(error, "The picture " + name + " does not exist");
        return std::nullopt;
    }
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.c_str(), 0);
    if (fif == FIF_UNKNOWN)
        fif = FreeImage_GetFIFFromFilename(name.c_str());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) {
        Fail(error, name + " is not a picture this program can read");
        return std::nullopt;
    }

    const PictureSize stated = ReadPictureSize(source);
    if (static_cast<std::uint64_t>(stated.width) * stated.height > kMaxPixels) {
        Fail(error, name + " is too large a picture");
        return std::nullopt;
    }
    const bool resize = request.width > 0 && request.height > 0;
    const int loadFlags =
        (fif == FIF_JPEG && resize) ? JpegSizeHint(stated, request.width, request.height) : 0;

    Bitmap loaded{FreeImage_Load(fif, name.c_str(), loadFlags)};
    if (!loaded || !FreeImage_HasPixels(loaded.get())) {
        Fail(error, name + " could not be read as a picture");
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(FreeImage_GetWidth(loaded.get())) *
            FreeImage_GetHeight(loaded.get()) >
        kMaxPixels) {
        Fail(error, name + " is too large a picture");
        return std::nullopt;
    }

    // 24 bits first: the bicubic filter and the JPEG writer then see plain RGB.
    Bitmap rgb = To24Bits(std::move(loaded));
    if (!rgb) {
        Fail(error, name + " could not be converted to 24 bits per pixel");
        return std::nullopt;
    }
    if (resize && (static_cast<int>(FreeImage_GetWidth(rgb.get())) != request.width ||
                   static_cast<int>(FreeImage_GetHeight(rgb.get())) != request.height)) {
        Bitmap scaled{FreeImage_Rescale(rgb.get(), request.width, request.height, FILTER_BICUBIC)};
        if (!scaled) {
            Fail(error, name + " could not be resized");
            return std::nullopt;
        }
        rgb = std::move(scaled);
    }

    std::unique_ptr<FIMEMORY, CloseMemory> memory{FreeImage_OpenMemory()};
    if (!memory || !FreeImage_SaveToMemory(FIF_JPEG, rgb.get(), memory.get(), request.saveFlags)) {
        Fail(error, "The JPEG picture of " + name + " could not be made");
        return std::nullopt;
    }
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size) || !data) {
        Fail(error, "The JPEG picture of " + name + " could not be made");
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(data), size);
}

bool ConvertPictureToJpeg(const fs::path& source, const fs::path& target,
                          const JpegRequest& request, std::string* error)
{
    std::optional<std::string> jpeg = EncodePictureAsJpeg(source, request, error);
    if (!jpeg)
        return false;
    std::string why;
    if (!platform::WriteFileAtomic(target, *jpeg, &why)) {
        if (error)
            *error = target.string() + " could not be written: " + why;
        return false;
    }
    return true;
}

} // namespace korvi
