#pragma once
// Moving a file to a new name without ever replacing what is there.

#include <filesystem>
#include <string>

namespace korvi::platform {

// Moves the regular file `from` to `to`, which must not exist. A rename when both lie on
// one file system, otherwise a copy into a newly created `to` followed by removing
// `from`. False (with `error` set) when `to` exists, `from` is not a regular file, or
// anything fails; `from` then stays where it was and no partial `to` is left behind.
bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::string* error = nullptr);

} // namespace korvi::platform
