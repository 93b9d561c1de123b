#pragma once
// The pictures of the category trees, one per picture key ("master", "photo", "music",
// "video", "game", "magazine", "photoalbum", "playlist", "vidseries", "psp"): small
// drawings made by the program, so they look the same everywhere.

#include <QIcon>
#include <QString>

namespace korvi {

// The picture of a key; an empty icon for an unknown key.
QIcon CategoryIcon(const QString& pictureKey);

} // namespace korvi
