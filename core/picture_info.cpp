/*
 * Opens the file and reads its dimensions; an unopenable file gives 0 by 0.
 */
#include "core/picture_info.h"

namespace korvi {

PictureSize ReadPictureSize(const std::filesystem::path& path)
{
    FileSource file;
    if (!file.open(path))
        return {};
    return ReadPictureSize(file);
}

} // namespace korvi
