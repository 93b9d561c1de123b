#pragma once
// One column of the save-data manager: the rows of a list of games drawn by painting,
// a game row per game followed, while the game is expanded, by a row per save. Rows are
// not widgets, so a list may hold any number of them; the panel paints the rows that
// the shared scroll offset brings into view.
//
// A game row shows its expand box and the game's name; a save row the save's icon
// (ICON0.PNG of its folder, or a placeholder), its title and its detail, right-aligned
// over the save's background picture (PIC1.PNG) or a placeholder. The title and the
// detail are as wide as their text and end at the same distance from the row's right
// edge; a long text reaches over the icon rather than being cut, and one longer than the
// row ends in an ellipsis.

#include "saves/save_records.h"
#include "saves/view/save_pictures.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace korvi {

class SaveListPanel : public QWidget {
    Q_OBJECT
public:
    // `library`: the library's list (pictures found in the save's folder) rather than the
    // stick's (pictures named by the save's record).
    SaveListPanel(bool library, QWidget* parent = nullptr);
    // The runner that reads the rows' pictures.
    void setJobs(JobRunner& jobs) { pictures_.setJobs(jobs); }
    // The program folder, whose UI folder holds the expand boxes (plus.bmp, minus.bmp)
    // and the background of a row without one (nobackground.jpg); read at each setList.
    // Drawn forms stand in for a file that is missing or unreadable.
    void setProgramFolder(const std::filesystem::path& folder) { programFolder_ = folder; }

    // Lays the rows out from a copy of `games` (no rows for the empty list), and loads
    // the rows' pictures anew. The rows keep showing that copy until the next call.
    void setList(const std::vector<SaveGame>& games);
    // The scroll offset: the content's pixel row at the panel's top.
    void setOffset(int y);
    int offset() const { return offset_; }

    // The height of every row in twips (1575 unless set); rows take a new height at the
    // next setList.
    void setBarHeight(int twips) { pendingBarHeight_ = twips; }
    int rowHeight() const;
    // The bottom of the last row (0 without rows).
    int contentHeight() const;

    struct Row {
        int game = 0;
        int save = -1; // -1: the game's own row
        QString iconPath;
        QString backPath;
        QString key; // RowKey(game, save)
    };
    int rowCount() const { return static_cast<int>(rows_.size()); }
    const Row& row(int n) const { return rows_.at(static_cast<std::size_t>(n)); }
    bool isGameRow(int n) const { return row(n).save < 0; }
    const SaveGame& gameOf(int n) const;
    // The save of a save row; nullptr for a game row.
    const SaveItem* saveOf(int n) const;
    QString rowTitle(int n) const;
    // The title as drawn: ended with an ellipsis where it is wider than the row.
    QString shownTitle(int n) const;
    // The detail as drawn: the save's detail through FormatSaveDetail (lines split at
    // "^"); empty for a game row.
    QString rowDetail(int n) const;

    // Where things are drawn, in panel coordinates at the current offset.
    QRect rowRect(int n) const;
    QRect expandBoxRect(int n) const;
    QRect iconRect(int n) const;
    QRect titleRect(int n) const;
    QRect detailRect(int n) const;
    // The row at a point of the panel; -1 for none.
    int rowAt(QPoint pos) const;

    SavePictureLoader& pictures() { return pictures_; }

signals:
    // The expand box of a game row was clicked; `key` is the row's key.
    void expandClicked(const QString& key);
    // A save row's icon was dragged.
    void dragStarted(int row);
    // The right button was released over a save row.
    void menuRequested(int row, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintRow(QPainter& p, int n);
    // The row background without a picture of its own, at `size`.
    const QPixmap& noBackground(QSize size);
    QFont titleFont() const;
    QFont detailFont() const;
    // The widest a row's title or detail line may be drawn.
    int textRoom() const;

    const bool library_;
    int pendingBarHeight_ = 1575;
    int barHeight_ = 1575; // twips, as the rows on show were laid out
    std::vector<SaveGame> games_;
    std::vector<Row> rows_;
    int offset_ = 0;
    SavePictureLoader pictures_;
    std::filesystem::path programFolder_;
    QImage plus_, minus_, noBackFile_; // from the UI folder; null: drawn instead
    QPixmap noBack_;                   // the background without a picture, as last sized
    int pressedRow_ = -1;
    QPoint pressPos_;
};

// The key of a row: the game's index in its list, "G", the save's index within the game
// (none for the game's own row), "I": "3G2I" is save 2 of game 3, "3GI" game 3's row.
// Keys name rows of one drawing only: commands keep a save's folder path instead.
QString RowKey(int game, int save);
// Reads a row key back: the text before "G" is the game index; of the text after it, the
// part before the first "I" is the save index, -1 when empty. Indexes that are no
// number read as 0, as the platform's conversion would; false for a key without "G".
bool ParseItemKey(const QString& key, std::int16_t& game, std::int16_t& save);

// A save's detail as the rows draw it: the parts between "^" characters on lines of
// their own (joined with CR LF); the empty text and a text without "^" unchanged.
std::string FormatSaveDetail(const std::string& text);

} // namespace korvi
