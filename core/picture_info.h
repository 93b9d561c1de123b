#pragma once
// Picture dimensions, read from the file's header without decoding its pixels.

#include <filesystem>

namespace korvi {

struct PictureSize {
    unsigned width = 0;
    unsigned height = 0;
};

// 0 by 0 for a file that is not a picture the image library can read.
PictureSize ReadPictureSize(const std::filesystem::path& path);

} // namespace korvi
