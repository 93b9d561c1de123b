#pragma once
// Pictures the program makes from the user's pictures: video thumbnails and the icon and
// background of a homebrew game. Any picture FreeImage reads is loaded, turned into 24
// bits per pixel before anything else (so palette, 16-bit-per-channel and alpha pictures
// all come out right), stretched with the bicubic filter when a size is asked for, and
// encoded as JPEG. Paths reach FreeImage as their UTF-8 bytes.

#include <filesystem>
#include <optional>
#include <string>

namespace korvi {

// FreeImage's JPEG save flags the program uses.
inline constexpr int kJpegDefaultQuality = 0;   // thumbnails
inline constexpr int kJpegSuperbQuality = 0x80; // homebrew pictures

struct JpegRequest {
    // The size of the result; 0 by 0 keeps the picture's own size. A picture that has
    // the size already is not resampled.
    int width = 0;
    int height = 0;
    int saveFlags = kJpegDefaultQuality;
};

// The JPEG file's bytes, or nullopt with `error` saying why (the file is missing, is no
// picture FreeImage reads, or could not be converted).
std::optional<std::string> EncodePictureAsJpeg(const std::filesystem::path& source,
                                               const JpegRequest& request,
                                               std::string* error = nullptr);

// EncodePictureAsJpeg, written over `target` atomically (a failure leaves no half-written
// file and an existing target as it was).
bool ConvertPictureToJpeg(const std::filesystem::path& source, const std::filesystem::path& target,
                          const JpegRequest& request, std::string* error = nullptr);

} // namespace korvi
