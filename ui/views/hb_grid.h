#pragma once
// HBGrid, the tile grid that shows homebrew games and demos: a vertical, scrolling list
// of tiles, each with a background picture, the item's icon, three lines of text set
// flush right and the sidebar picture. The host fills it with Clear, one AddItem per
// item and RefreshGrid; the user scrolls, renames an item by double-clicking its first
// line, drags a tile's icon and clicks a tile (the host offers a pop-up menu on the right
// button, whose delete command calls RemoveItem).
//
// Tiles are painted, not built from child widgets, so a list of thousands costs one
// record per tile. Their pictures are read on a worker thread when a tile first comes
// into view (a picture on a slow or hung disk never stops the window) and kept in a
// bounded cache until the next RefreshGrid. Sizes are designed in twips and converted
// at the screen's scale.

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSet>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace korvi {

struct AppState;
class PropertyBag;

// The record of one tile.
struct HBItem {
    std::string DBID;  // the item's id in the library
    std::string Line1; // the item's name
    std::string Line2; // its format ("" for demos)
    std::string Line3; // its size text ("123kb")
    std::string Path;  // the item's folder or package (not shown)
    std::string IconPath;
    std::string BackPath; // "" for demos
};

class HBGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit HBGrid(AppState& app, QWidget* parent = nullptr);
    ~HBGrid() override;

    // The height of every tile in twips (1815 unless set); tiles take a new height at
    // the next RefreshGrid.
    int BarHeight() const { return barHeight_; }
    void setBarHeight(int NewVal);
    // The stored setting "BarHeight" (16-bit, default 1815): read when the host restores
    // the control (a value that is no 16-bit number counts as absent), written with its
    // default when the host saves it.
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // Appends one record.
    void AddItem(const std::string& sDBID, const std::string& sPath, const std::string& sLine1,
                 const std::string& sLine2, const std::string& sLine3, const std::string& sIconPath,
                 const std::string& sBackPath);
    // A band of `height` pixels over the tiles that no tile enters (the host puts its
    // button there); 0 for none.
    void setTopBand(int height);
    // The band in the control's coordinates; empty without one.
    QRect topBand() const;

    // Shows the records as tiles; the scroll position is kept where it still fits.
    void RefreshGrid();
    // Empties the records; the tiles on show stay until RefreshGrid.
    void Clear();
    // Opens the rename box over the first line of a tile on show.
    void BeginNameEdit(int ItemIndex);
    // Removes the item from the library (its files stay) and from the grid.
    void RemoveItem(std::string sDBID);

    // --- For the host and the tests ------------------------------------------------------
    const std::vector<HBItem>& Items() const { return items_; }
    int tileCount() const { return static_cast<int>(tiles_.size()); }
    // The parts of a tile; Own is the tile's own area around the others.
    enum class Part { None, Own, Icon, Line1, Line2, Line3, Sidebar };
    // Where a part of tile i lies, in viewport coordinates (for Own: the whole tile).
    QRect partRect(int tile, Part part) const;
    // The tile and part under a viewport point; Part::None (tile -1) below the last tile.
    Part partAt(QPoint pos, int* tile = nullptr) const;
    // Where a tile's pictures came from; Pending until the tile has been in view and its
    // pictures have been read.
    enum class Source { Pending, File, Package, Placeholder };
    Source iconSource(int tile) const;
    Source backSource(int tile) const;
    // Picture reads started and not yet back.
    int picturesPending() const { return static_cast<int>(pending_.size()); }
    // The rename box, and the tile it is open over (-1 when closed).
    QLineEdit* txtEdit() const { return txtEdit_; }
    int iEditIndex() const { return editIndex_; }

signals:
    // A drag started on a tile's icon.
    void IconDragStart(const QString& sDBID);
    // A mouse button was released over a tile's own area: 1 left, 2 right, 4 middle.
    void ItemClick(int iButton, const QString& sDBID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pictures {
        QPixmap icon, back;
        Source iconFrom = Source::Pending, backFrom = Source::Pending;
    };
    struct Loaded;

    int px(int twips) const;
    int tileHeight() const;
    int contentTop(int tile) const;
    QFont lineFont() const;
    const std::string& lineText(int tile, int line) const;
    void updateScrollRange();
    const Pictures* pictures(int tile);
    // A placeholder at `size`: UI/<file> of the program folder when it can be read,
    // else the painted one.
    QPixmap placeholder(std::optional<QImage>& file, const char* name, QSize size,
                        QPixmap (*paint)(QSize));
    void startLoad(int tile);
    void picturesLoaded(int generation, int tile, Loaded loaded);
    void paintTile(QPainter& p, int tile);
    void placeEditor();
    void commitNameEdit();
    void closeNameEdit();

    AppState& app_;
    std::vector<HBItem> items_; // the records
    std::vector<HBItem> tiles_; // the records as the last RefreshGrid showed them
    int barHeight_ = 1815;
    int topBand_ = 0;
    int shownBarHeight_ = 1815; // the height the tiles on show were built with

    int generation_ = 0; // counts RefreshGrid calls: late picture reads are dropped
    QCache<int, Pictures> pictures_;
    QSet<int> pending_;
    QPixmap sidebar_; // the sidebar picture at the tile's size
    QPixmap noIcon_, noBack_;
    // UI/noicon.jpg and UI/nobackground.jpg, read once per RefreshGrid (null: missing).
    std::optional<QImage> noIconFile_, noBackFile_;

    QLineEdit* txtEdit_ = nullptr;
    int editIndex_ = -1;
    std::string editId_; // the item the open rename writes to

    bool dragArmed_ = false;
    int pressTile_ = -1;
    QPoint pressPos_;
};

} // namespace korvi
