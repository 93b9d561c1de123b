#pragma once
// Picture dimensions, read from the file's header without decoding its pixels.

#include "readers/picture_size.h"

#include <filesystem>

namespace korvi {

// 0 by 0 for a file that cannot be read or is not a picture of a known format.
PictureSize ReadPictureSize(const std::filesystem::path& path);

} // namespace korvi
