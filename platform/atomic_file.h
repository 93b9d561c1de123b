#pragma once
// Whole-file writes that never leave a half-written file behind: the data goes to a
// temporary file in the same folder, is flushed to disk, and is renamed over the target.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvi::platform {

// Replaces `target` with `data`. On failure the old file is untouched, the temporary
// file is removed, and `error` (when given) says what went wrong.
bool WriteFileAtomic(const std::filesystem::path& target, std::string_view data,
                     std::string* error = nullptr);

} // namespace korvi::platform
