#pragma once
// The two ways the readers change files: overwrite bytes at the start of an existing
// file in place, or build a new file (some bytes, then a range copied from a source
// file) in a temporary file beside the target and rename it over the target, so that
// a failure part-way leaves the target as it was.

#include "platform/byte_source.h"
#include "platform/byte_view.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvi::platform {

// Writes `bytes` over the first bytes of the existing file `path` (which is neither
// created nor truncated) and flushes them. False on any failure.
bool OverwriteFileStart(const std::filesystem::path& path, ByteView bytes);

struct SourceRange {
    const FileSource* source = nullptr;
    std::uint64_t from = 0;
    std::uint64_t to = 0; // exclusive; must lie inside the source
};

// Replaces `target` with `head` followed by the bytes of `rest`, streamed through a
// temporary file in the target's folder. The new file gets `mode` when given, else the
// permissions of the file it replaces (0644 for a new one). False on any failure, with
// the target untouched, the temporary file removed and `error` (when given) told why.
bool ReplaceFile(const std::filesystem::path& target, ByteView head, SourceRange rest,
                 std::optional<unsigned> mode = std::nullopt, std::string* error = nullptr);

} // namespace korvi::platform
