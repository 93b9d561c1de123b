#pragma once
// The pictures of the small windows, drawn by the program itself with QPainter: the
// start picture of the splash window, the picture of the saving window, the emblem and
// the four library logos of the about box. Nothing is loaded from disk, so the windows
// look the same in the staged program and in tests.

#include <QImage>
#include <QPixmap>

namespace korvi::artwork {

// The handheld console emblem of the program (square).
QPixmap Emblem(int size = 64);
// The start picture of frmSplash: the emblem, the product name and the version.
QPixmap SplashPicture();
// The picture of frmEnd: a database cylinder with an arrow into it.
QPixmap SavingPicture(int size = 48);

// The about box's logos of the libraries the program uses. Plain badges drawn here,
// not the projects' own marks.
enum class Logo { Qt, Pugixml, FreeImage, Libarchive };
QPixmap LibraryLogo(Logo logo, int size = 40);

// The tile grid's pictures. The sidebar at the right of every tile: 500 by 300 pixels,
// each row transparent up to a 5-pixel stripe and filled grey from there to the right
// edge, the fill darkening and the stripe lightening towards the top. The placeholders
// a tile shows when its icon or its background cannot be read.
QImage TileSidebar();
QPixmap NoIcon(QSize size);
QPixmap NoBackground(QSize size);

} // namespace korvi::artwork
