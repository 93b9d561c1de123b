#pragma once
// An edited cell of the item list written into the library.

#include <string>

namespace korvi {

struct AppState;

// Writes the trimmed text into the item's element for the column (`name` for the
// title; the locked columns write nothing). For a music item the file's tag is
// rewritten too, with the new title, artist or album; a file without any tag gets
// none. Returns whether the category tree needs rebuilding: false only for a music
// file without a tag.
bool WriteItemCell(AppState& app, const std::string& sDBID, const std::string& columnKey,
                   const std::string& text);

} // namespace korvi
