/*
 * Lays out and paints a column of save rows without child widgets, and defines the row-key and
 * detail-text helpers the manager uses. setList copies the games and builds one Row per game, plus
 * one per save of each expanded game. It sends the rows' picture paths to the loader, whose loaded
 * signal repaints the panel. The geometry helpers all start from rowRect, which is the row index
 * times rowHeight minus the shared offset, so painting and hit-testing agree. The mouse handlers
 * turn a click on an expand box, a drag from an icon and a right-button release over a save row
 * into the panel's three signals.
 */
#include "saves/view/save_list_panel.h"

#include "controls/qt_text.h"
#include "controls/twips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvi {

namespace {

// The design of a row, in twips.
constexpr int kExpLeft = 120;
constexpr int kExpSize = 255;
// The icon starts after the expand box: the box ends at 120 + 255 = 375 twips, leaving 105 twips
// before the icon.
constexpr int kIconLeft = 480;
constexpr int kIconWidth = 1335;
constexpr int kIconHeight = 735;
// Used as the right margin of the title and detail, and again in textRoom.
constexpr int kTextRight = 120;
constexpr int kTitleTop = 120;
constexpr int kDetailTop = 600;

// The key of a picture of a library save's folder: the folder and the name as the
// design spells it. The file itself, in whatever case, is looked for by the job that
// reads the pictures, since the folder may lie on a disk that stops answering.
QString InFolder(const std::string& folder, const char* name)
{
    // An empty folder gives an empty key, so setList requests no picture and the row draws its
    // placeholder.
    if (folder.empty())
        return {};
    return Q((std::filesystem::path(folder) / name).string());
}

// The whole pixels a text takes: a label is as wide as its text.
int TextWidth(const QFontMetricsF& fm, const QString& text)
{
    // A fractional advance is rounded up and one pixel is added: an advance of 57.2 gives 58 + 1 =
    // 59 pixels.
    return static_cast<int>(std::ceil(fm.horizontalAdvance(text))) + 1;
}

// White text with a dark shadow, readable over light and dark backgrounds alike.
void DrawShadowedText(QPainter& p, const QRect& r, const QString& text)
{
    // The shadow is drawn first, one pixel down and right, and the white text goes over it, so the
    // shadow shows only along the lower right edges.
    p.setPen(QColor(0, 0, 0, 200));
    p.drawText(r.translated(1, 1), Qt::AlignRight | Qt::AlignTop, text);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignRight | Qt::AlignTop, text);
}

// A detail's lines: saves end their lines with CR LF or with a bare LF.
QStringList DetailLines(const QString& detail)
{
    // Splitting at LF and then dropping a trailing CR handles both endings: "a\r\nb" gives "a" and
    // "b". An empty detail gives one empty line.
    QStringList lines = detail.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

} // namespace

QString RowKey(int game, int save)
{
    // Game 3 with save -1 gives "3GI", and game 3 with save 2 gives "3G2I".
    return QString::number(game) + QLatin1Char('G') +
           (save >= 0 ? QString::number(save) : QString()) + QLatin1Char('I');
}

bool ParseItemKey(const QString& key, std::int16_t& game, std::int16_t& save)
{
    // "12G5I" has its G at index 2, so the game is "12" and the text after it is "5I".
    const qsizetype g = key.indexOf(QLatin1Char('G'));
    if (g < 0)
        return false;
    game = static_cast<std::int16_t>(key.left(g).toShort());
    // The save part is the text after G up to the first I: "5I" gives "5", and "I" gives the empty
    // text, which becomes -1 below.
    const QString savePart = key.mid(g + 1).section(QLatin1Char('I'), 0, 0);
    save = savePart.isEmpty() ? std::int16_t{-1} : static_cast<std::int16_t>(savePart.toShort());
    return true;
}

std::string FormatSaveDetail(const std::string& text)
{
    std::string out;
    // Each '^' becomes CR LF, so "A^B" becomes "A\r\nB", which DetailLines splits back into two
    // lines.
    for (char c : text) {
        if (c == '^')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

SaveListPanel::SaveListPanel(bool library, QWidget* parent) : QWidget(parent), library_(library)
{
    // paintEvent fills the whole exposed rectangle itself, so Qt does not need to clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A newly loaded picture repaints the whole panel, and paintRow asks the loader for each
    // picture at paint time.
    connect(&pictures_, &SavePictureLoader::loaded, this, qOverload<>(&QWidget::update));
}

void SaveListPanel::setList(const std::vector<SaveGame>& games)
{
    games_ = games;
    // A height set by setBarHeight takes effect only here, so the rows of one layout always share
    // one height.
    barHeight_ = pendingBarHeight_;
    rows_.clear();
    std::vector<SavePictureLoader::Request> requests;
    // Icon requests carry the pixel size of the icon box; background requests pass a null size and
    // are scaled at paint time.
    const QSize iconSize = TwipsSize(kIconWidth, kIconHeight, this);
    if (!IsEmptySaveList(games_)) {
        for (std::size_t g = 0; g < games_.size(); ++g) {
            const SaveGame& game = games_[g];
            // Each game gets its own row (save -1) before its saves, whether or not it is
            // expanded.
            rows_.push_back({static_cast<int>(g), -1, {}, {}, RowKey(static_cast<int>(g), -1)});
            if (!game.Expanded)
                continue;
            for (std::size_t s = 0; s < game.Saves.size(); ++s) {
                const SaveItem& save = game.Saves[s];
                Row r{static_cast<int>(g),
                      static_cast<int>(s),
                      {},
                      {},
                      RowKey(static_cast<int>(g), static_cast<int>(s))};
                // Library saves are looked up by fixed file names in the save's folder; stick
                // saves use the paths stored in the save's record.
                if (library_) {
                    r.iconPath = InFolder(save.Path, "ICON0.PNG");
                    r.backPath = InFolder(save.Path, "PIC1.PNG");
                } else {
                    r.iconPath = Q(save.IconPath);
                    r.backPath = Q(save.PicPath);
                }
                if (!r.iconPath.isEmpty())
                    requests.push_back({r.iconPath, iconSize, library_});
                if (!r.backPath.isEmpty())
                    requests.push_back({r.backPath, QSize(), library_});
                rows_.push_back(std::move(r));
            }
        }
    }
    // A row index kept from before the new layout could name another row, so any drag that was
    // about to start is dropped.
    pressedRow_ = -1;
    // The UI pictures are read again on each call; without a program folder they stay null and
    // drawn forms are used instead.
    auto uiPicture = [this](const char* name) {
        return programFolder_.empty() ? QImage()
                                      : QImage(Q((programFolder_ / "UI" / name).string()));
    };
    plus_ = uiPicture("plus.bmp");
    minus_ = uiPicture("minus.bmp");
    noBackFile_ = uiPicture("nobackground.jpg");
    // Emptied so that noBackground scales the newly read file the next time it is asked.
    noBack_ = QPixmap();
    pictures_.load(std::move(requests));
    update();
}

void SaveListPanel::setOffset(int y)
{
    // Setting the same offset again does not repaint.
    if (y == offset_)
        return;
    offset_ = y;
    update();
}

int SaveListPanel::rowHeight() const
{
    // At least one pixel, so rowAt and paintEvent never divide by zero even when the twips convert
    // to 0 pixels.
    return std::max(1, TwipsToPixelsY(barHeight_, this));
}

int SaveListPanel::contentHeight() const
{
    // For example, 5 rows of 105 pixels give 525.
    return rowCount() * rowHeight();
}

const SaveGame& SaveListPanel::gameOf(int n) const
{
    // row() uses at(), so n must be a valid row index.
    return games_[static_cast<std::size_t>(row(n).game)];
}

const SaveItem* SaveListPanel::saveOf(int n) const
{
    // The bounds check comes before row(n), which would throw for an index out of range.
    if (n < 0 || n >= rowCount() || isGameRow(n))
        return nullptr;
    return &gameOf(n).Saves[static_cast<std::size_t>(row(n).save)];
}

QString SaveListPanel::rowTitle(int n) const
{
    const SaveItem* s = saveOf(n);
    // A game row shows the game's name as its title.
    return Q(s ? s->Title : gameOf(n).Name);
}

int SaveListPanel::textRoom() const
{
    // As far as the row's left edge, with the margin kept on the right.
    return std::max(0, width() - TwipsToPixelsX(kExpLeft, this) - TwipsToPixelsX(kTextRight, this));
}

QString SaveListPanel::shownTitle(int n) const
{
    const QString title = rowTitle(n);
    const QFontMetricsF fm(titleFont());
    // A title that fits is kept. Otherwise it is elided to textRoom - 1, which leaves room for the
    // pixel TextWidth adds, so the result still measures within textRoom.
    if (TextWidth(fm, title) <= textRoom())
        return title;
    return fm.elidedText(title, Qt::ElideRight, textRoom() - 1);
}

QString SaveListPanel::rowDetail(int n) const
{
    const SaveItem* s = saveOf(n);
    // A game row has no detail.
    return s ? Q(FormatSaveDetail(s->Detail)) : QString();
}

QRect SaveListPanel::rowRect(int n) const
{
    // Row 3 at a height of 105 with an offset of 200 starts at 315 - 200 = 115.
    return QRect(0, n * rowHeight() - offset_, width(), rowHeight());
}

QRect SaveListPanel::expandBoxRect(int n) const
{
    const QRect r = rowRect(n);
    // The box is centred vertically: in a row 105 high, a box of 17 starts (105 - 17) / 2 = 44
    // pixels down.
    const int size = TwipsToPixelsX(kExpSize, this);
    return QRect(r.left() + TwipsToPixelsX(kExpLeft, this), r.top() + (r.height() - size) / 2, size,
                 size);
}

QRect SaveListPanel::iconRect(int n) const
{
    const QRect r = rowRect(n);
    const QSize size = TwipsSize(kIconWidth, kIconHeight, this);
    return QRect(QPoint(r.left() + TwipsToPixelsX(kIconLeft, this),
                        r.top() + (r.height() - size.height()) / 2),
                 size);
}

QRect SaveListPanel::titleRect(int n) const
{
    const QRect r = rowRect(n);
    const QFontMetricsF fm(titleFont());
    const int right = r.right() - TwipsToPixelsX(kTextRight, this);
    const int w = TextWidth(fm, shownTitle(n));
    // The left edge is right - w + 1, so the rectangle's right() is exactly `right`, the same edge
    // used for the detail.
    return QRect(right - w + 1, r.top() + TwipsToPixelsY(kTitleTop, this), w,
                 static_cast<int>(std::ceil(fm.height())));
}

QRect SaveListPanel::detailRect(int n) const
{
    const QRect r = rowRect(n);
    const QFontMetrics fm(detailFont());
    const QStringList lines = DetailLines(rowDetail(n));
    int w = 0;
    for (const QString& line : lines)
        w = std::max(w, std::min(textRoom(), TextWidth(QFontMetricsF(detailFont()), line)));
    const int right = r.right() - TwipsToPixelsX(kTextRight, this);
    // An empty detail takes no height; otherwise the height is one line spacing per line, the same
    // step paintRow uses.
    const int h = rowDetail(n).isEmpty() ? 0 : fm.lineSpacing() * static_cast<int>(lines.size());
    return QRect(right - w + 1, r.top() + TwipsToPixelsY(kDetailTop, this), w, h);
}

int SaveListPanel::rowAt(QPoint pos) const
{
    // A point above the panel, or to the left or right of it, hits no row; a point below the
    // content is caught by the count check.
    if (pos.y() < 0 || pos.x() < 0 || pos.x() >= width())
        return -1;
    // With y 50, offset 200 and rows 105 high, 250 / 105 gives row 2.
    const int n = (pos.y() + offset_) / std::max(1, rowHeight());
    return n < rowCount() ? n : -1;
}

QFont SaveListPanel::titleFont() const
{
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(12);
    return f;
}

QFont SaveListPanel::detailFont() const
{
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(6.75);
    return f;
}

void SaveListPanel::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // The background is filled first, so the space below the last row shows the window colour.
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    if (rowCount() == 0)
        return;
    const int h = std::max(1, rowHeight());
    // Only rows that meet the exposed rectangle are painted: for a rectangle from 0 to 299 at
    // offset 200 with rows 105 high, rows 1 to 4 are painted, and the last is capped at rowCount -
    // 1.
    const int first = std::max(0, (event->rect().top() + offset_) / h);
    const int last = std::min(rowCount() - 1, (event->rect().bottom() + offset_) / h);
    for (int n = first; n <= last; ++n)
        paintRow(p, n);
}

void SaveListPanel::paintRow(QPainter& p, int n)
{
    const QRect r = rowRect(n);
    // The clip is saved and restored, so one row's drawing never spills into the next.
    p.save();
    p.setClipRect(r);
    p.fillRect(r, Qt::black);
    const QPixmap back = pictures_.picture(row(n).backPath);
    if (!back.isNull()) {
        // The picture is scaled to cover the whole row and centred vertically. A 480x272 picture
        // in a 400x105 row becomes 400x226 and starts 60 pixels above the row, and the clip cuts
        // the overflow.
        const QSize size = back.size().scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(QRect(QPoint(r.left(), r.top() + (r.height() - size.height()) / 2), size),
                     back);
    } else {
        p.drawPixmap(r.topLeft(), noBackground(r.size()));
    }

    if (isGameRow(n)) {
        const QRect box = expandBoxRect(n);
        // The expand box comes from plus.bmp or minus.bmp when those were read, and is drawn by
        // code otherwise.
        const QImage& file = gameOf(n).Expanded ? minus_ : plus_;
        if (file.isNull())
            p.drawPixmap(box.topLeft(), save_pictures::ExpandBox(gameOf(n).Expanded, box.width()));
        else
            p.drawImage(box, file);
    } else {
        const QRect box = iconRect(n);
        const QPixmap icon = pictures_.picture(row(n).iconPath);
        if (icon.isNull()) {
            // A save whose icon is missing, or not yet loaded, shows the drawn placeholder.
            p.drawPixmap(box.topLeft(), save_pictures::NoIcon(box.size()));
        } else {
            // Stretched into the box, as the design has it.
            p.drawPixmap(box, icon);
        }
    }

    p.setFont(titleFont());
    // The text is drawn after the pictures so that it lies over them.
    const QRect title = titleRect(n);
    DrawShadowedText(p, title, shownTitle(n));
    const QString detail = rowDetail(n);
    if (!detail.isEmpty()) {
        p.setFont(detailFont());
        const QFontMetrics fm(detailFont());
        const QRect d = detailRect(n);
        int y = d.top();
        const QFontMetricsF fmF(detailFont());
        for (const QString& line : DetailLines(detail)) {
            // A detail line wider than the block is elided to d.width() - 1, by the same rule as
            // the title.
            const QString shown = TextWidth(fmF, line) <= d.width()
                                      ? line
                                      : fmF.elidedText(line, Qt::ElideRight, d.width() - 1);
            DrawShadowedText(p, QRect(d.left(), y, d.width(), fm.lineSpacing()), shown);
            // Lines step down by the line spacing, matching the height detailRect gives the block.
            y += fm.lineSpacing();
        }
    }
    // A one-pixel separator is drawn on the bottom pixel row of each row.
    p.setPen(QColor(60, 60, 60));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.restore();
}

const QPixmap& SaveListPanel::noBackground(QSize size)
{
    // The placeholder is cached by size and rebuilt only when the row size changes. expandedTo
    // keeps the scaled size at least 1x1.
    if (noBack_.size() != size) {
        noBack_ = noBackFile_.isNull()
                      ? save_pictures::NoBackground(size)
                      : QPixmap::fromImage(noBackFile_.scaled(size.expandedTo(QSize(1, 1)),
                                                              Qt::IgnoreAspectRatio,
                                                              Qt::SmoothTransformation));
    }
    return noBack_;
}

void SaveListPanel::mousePressEvent(QMouseEvent* event)
{
    // Every press first clears any pending drag.
    pressedRow_ = -1;
    const int n = rowAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || n < 0)
        return;
    if (isGameRow(n)) {
        // On a game row, only a click inside the expand box counts; a click elsewhere on the row
        // does nothing.
        if (expandBoxRect(n).contains(event->position().toPoint()))
            emit expandClicked(row(n).key);
    } else if (iconRect(n).contains(event->position().toPoint())) {
        // A left press on a save's icon arms a drag; a press elsewhere on the row arms nothing.
        pressedRow_ = n;
        pressPos_ = event->position().toPoint();
    }
}

void SaveListPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (pressedRow_ < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    // Moves shorter than the platform's drag distance, measured as a Manhattan length, do not
    // start a drag.
    if ((event->position().toPoint() - pressPos_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    const int n = pressedRow_;
    // The pending row is cleared before the signal, so one press starts at most one drag.
    pressedRow_ = -1;
    emit dragStarted(n);
}

void SaveListPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any button ends a pending drag.
    pressedRow_ = -1;
    if (event->button() != Qt::RightButton)
        return;
    const int n = rowAt(event->position().toPoint());
    // A right-button release opens a menu only over a save row; game rows have no menu.
    if (n >= 0 && !isGameRow(n))
        emit menuRequested(n, event->globalPosition().toPoint());
}

} // namespace korvi
