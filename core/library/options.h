#pragma once
// Options, supported file extensions and watch folders: read from the database at
// start, the options written back at shut-down.

#include <optional>
#include <string>

namespace korvi {

struct AppState;

void LoadOptions(AppState& app);
void SaveOptions(AppState& app);
void LoadSupportedFileTypes(AppState& app);
void LoadWatchFolders(AppState& app);

// A stored flag: a number (any value other than 0 is true) or the words True and
// False in any case. Anything else does not convert.
std::optional<bool> ParseFlag(const std::string& text);
// A stored 16-bit integer; nullopt when the text is not one.
std::optional<int> ParseInt16(const std::string& text);

} // namespace korvi
