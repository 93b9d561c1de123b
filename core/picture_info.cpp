#include "core/picture_info.h"

#include <FreeImage.h>

#include <mutex>

namespace korvi {

namespace {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

} // namespace

PictureSize ReadPictureSize(const std::filesystem::path& path)
{
    ensureInitialised();
    const std::string p = path.string();
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(p.c_str(), 0);
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif))
        return {};
    // Header only where the format allows it; the numbers are the same either way.
    const int flags = FreeImage_FIFSupportsNoPixels(fif) ? FIF_LOAD_NOPIXELS : 0;
    FIBITMAP* bmp = FreeImage_Load(fif, p.c_str(), flags);
    if (!bmp)
        return {};
    PictureSize size{FreeImage_GetWidth(bmp), FreeImage_GetHeight(bmp)};
    FreeImage_Unload(bmp);
    return size;
}

} // namespace korvi
