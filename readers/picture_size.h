#pragma once
// Width and height of a picture (GIF, PNG, JPEG, BMP, TIFF), read from its header with a
// few small bounded reads. No pixel is decoded and nothing is allocated from the sizes
// the file states, so a tiny file that claims a huge picture costs no more than any
// other. The format is told by the file's first bytes, not by its name.

#include "platform/byte_source.h"

#include <filesystem>

namespace korvi {

struct PictureSize {
    unsigned width = 0;
    unsigned height = 0;
    bool operator==(const PictureSize&) const = default;
};

// 0 by 0 when the bytes are none of these formats, the header is cut short or broken,
// or it states a width or height of 0. The size of a GIF is that of its first frame.
PictureSize ReadPictureSize(const platform::ByteSource& source);
// The same for a file; 0 by 0 for a file that cannot be read.
PictureSize ReadPictureSize(const std::filesystem::path& path);

} // namespace korvi
