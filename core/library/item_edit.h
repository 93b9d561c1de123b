#pragma once
// An edited cell of the item list written into the library.

#include <string>

namespace korvi {

struct AppState;

// What became of an edited cell.
enum class CellEdit {
    Written,  // the library took the text (and a music file's tag, when it has one)
    Untagged, // a music file without any tag: the library took the text, the file none
    Refused,  // the file's tag could not be written: nothing changed, the user was told
};

// Writes the trimmed text into the item's element for the column (`name` for the
// title; the locked columns write nothing). For a music item the file's tag is
// rewritten first, with the new title, artist or album; a file without any tag gets
// none. When the tag cannot be written the user is told why, and the library keeps
// what the file holds. The category tree needs rebuilding after Written.
CellEdit WriteItemCell(AppState& app, const std::string& sDBID, const std::string& columnKey,
                       const std::string& text);

} // namespace korvi
