#include "ui/views/hb_grid.h"

#include "controls/twips.h"
#include "controls/xp_frame_properties.h"
#include "core/library/app_state.h"
#include "core/library/groups.h"
#include "core/library/jobs.h"
#include "platform/ascii.h"
#include "readers/pbp.h"
#include "ui/views/artwork.h"
#include "ui/views/item_list_model.h"

#include <QApplication>
#include <QDrag>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace korvi {

namespace {

namespace fs = std::filesystem;

// Designed positions and sizes, in twips.
constexpr int kIconLeft = 240, kIconTop = 240, kIconWidth = 2160, kIconHeight = 1200;
constexpr int kLineTops[3] = {240, 720, 1200};
constexpr int kLineHeight = 255;
constexpr int kTextGap = 128; // between the end of the text and the scroll bar
constexpr int kSidebarWidth = 4095;
constexpr int kEditHeight = 375;
constexpr int kEditMinWidth = 2160; // so that a short or empty name can still be typed over
constexpr int kSmallStep = 100, kLargeStep = 500;

// Background pictures are drawn at their own size from the tile's top-left corner, so
// no more than this width (and the tile's height) can ever show.
constexpr int kMaxBackWidth = 1024;
constexpr std::uint64_t kMaxIconBytes = 4 << 20;
constexpr qsizetype kCacheBytes = 64 << 20;

QImage ReadPicture(const std::string& path)
{
    if (path.empty())
        return {};
    QImageReader reader(QString::fromStdString(path));
    return reader.read();
}

// The package an item's icon can be read from: a demo's path is its EBOOT.PBP, a
// homebrew game's path the folder that holds one.
fs::path PackageOf(const std::string& path)
{
    if (path.empty())
        return {};
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_directory(p, ec))
        return p / "EBOOT.PBP";
    std::string ext = p.extension().string();
    for (char& c : ext)
        c = platform::LowerAscii(c);
    return ext == ".pbp" ? p : fs::path();
}

} // namespace

// What a worker read for one tile; null images stand for the placeholders.
struct HBGrid::Loaded {
    QImage icon, back;
    Source iconFrom = Source::Placeholder, backFrom = Source::Placeholder;
};

HBGrid::HBGrid(AppState& app, QWidget* parent) : QAbstractScrollArea(parent), app_(app)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    pictures_.setMaxCost(kCacheBytes);

    txtEdit_ = new QLineEdit(viewport());
    txtEdit_->setObjectName(QStringLiteral("txtEdit"));
    QFont editFont(lineFont().family());
    editFont.setPointSizeF(8.25);
    editFont.setBold(true);
    txtEdit_->setFont(editFont);
    txtEdit_->hide();
    txtEdit_->installEventFilter(this);
    updateScrollRange();
}

HBGrid::~HBGrid() = default;

int HBGrid::px(int twips) const
{
    return TwipsToPixelsY(twips, this);
}

int HBGrid::tileHeight() const
{
    return std::max(1, px(shownBarHeight_));
}

int HBGrid::contentTop(int tile) const
{
    return tile * tileHeight() - verticalScrollBar()->value();
}

QFont HBGrid::lineFont() const
{
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(11.25);
    f.setBold(true);
    return f;
}

void HBGrid::setBarHeight(int NewVal)
{
    barHeight_ = std::clamp(NewVal, 1, 32767);
}

void HBGrid::ReadProperties(const PropertyBag& bag)
{
    bool ok = false;
    const int v = bag.read(QStringLiteral("BarHeight"), 1815).toInt(&ok);
    setBarHeight(ok && FitsInt16(v) ? v : 1815);
}

void HBGrid::WriteProperties(PropertyBag& bag) const
{
    bag.write(QStringLiteral("BarHeight"), barHeight_, 1815);
}

void HBGrid::AddItem(const std::string& sDBID, const std::string& sPath, const std::string& sLine1,
                     const std::string& sLine2, const std::string& sLine3,
                     const std::string& sIconPath, const std::string& sBackPath)
{
    // Every call appends, also for an item without a name: an empty list is one without
    // records, so a nameless item is never taken for one and overwritten.
    items_.push_back({sDBID, sLine1, sLine2, sLine3, sPath, sIconPath, sBackPath});
}

void HBGrid::Clear()
{
    items_.clear();
}

void HBGrid::RefreshGrid()
{
    tiles_ = items_;
    shownBarHeight_ = barHeight_;
    ++generation_;
    pictures_.clear();
    pending_.clear();
    sidebar_ = QPixmap();
    noIcon_ = noBack_ = QPixmap();
    noIconFile_.reset();
    noBackFile_.reset();
    dragArmed_ = false;
    pressTile_ = -1;

    // An open rename follows its item to its new place, or closes when the item is gone.
    if (editIndex_ >= 0) {
        auto it = std::find_if(tiles_.begin(), tiles_.end(),
                               [&](const HBItem& t) { return t.DBID == editId_; });
        if (it == tiles_.end())
            closeNameEdit();
        else
            editIndex_ = static_cast<int>(it - tiles_.begin());
    }
    updateScrollRange();
    placeEditor();
    viewport()->update();
}

void HBGrid::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    // The range is the pixel height of the tiles, which has room for any number of them,
    // less the height that shows: the viewport, below the band over the tiles.
    const qint64 content = static_cast<qint64>(tiles_.size()) * tileHeight();
    const qint64 h = viewport()->height();
    const bool show = !tiles_.empty() && content >= h;
    setVerticalScrollBarPolicy(show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const qint64 max = std::clamp<qint64>(content - h, 0, std::numeric_limits<int>::max());
    bar->setRange(0, static_cast<int>(max));
    bar->setSingleStep(std::max(1, px(kSmallStep)));
    bar->setPageStep(std::max(1, px(kLargeStep)));
}

void HBGrid::setTopBand(int height)
{
    topBand_ = std::max(0, height);
    setViewportMargins(0, topBand_, 0, 0);
    updateScrollRange();
}

QRect HBGrid::topBand() const
{
    const QRect c = contentsRect();
    return topBand_ > 0 ? QRect(c.left(), c.top(), c.width(), topBand_) : QRect();
}

const std::string& HBGrid::lineText(int tile, int line) const
{
    const HBItem& t = tiles_[static_cast<std::size_t>(tile)];
    return line == 0 ? t.Line1 : (line == 1 ? t.Line2 : t.Line3);
}

QRect HBGrid::partRect(int tile, Part part) const
{
    if (tile < 0 || tile >= tileCount())
        return {};
    const int top = contentTop(tile);
    const int h = tileHeight();
    // The control's whole width, with the scroll bar's width taken off the text's end
    // whether the bar shows or not, so the text stays put when the bar comes and goes.
    const int w = width();
    const int bar = verticalScrollBar()->sizeHint().width();
    switch (part) {
    case Part::Own:
        return {0, top, viewport()->width(), h};
    case Part::Icon:
        return {TwipsToPixelsX(kIconLeft, this), top + px(kIconTop),
                TwipsToPixelsX(kIconWidth, this), px(kIconHeight)};
    case Part::Sidebar: {
        const int sw = TwipsToPixelsX(kSidebarWidth, this);
        return {w - sw, top, sw, h};
    }
    case Part::Line1:
    case Part::Line2:
    case Part::Line3: {
        const int line = static_cast<int>(part) - static_cast<int>(Part::Line1);
        const QFontMetrics fm(lineFont());
        const int textWidth = fm.horizontalAdvance(QString::fromStdString(lineText(tile, line)));
        const int right = w - bar - TwipsToPixelsX(kTextGap, this);
        return {right - textWidth, top + px(kLineTops[line]), textWidth,
                std::max(px(kLineHeight), fm.height())};
    }
    case Part::None:
        break;
    }
    return {};
}

HBGrid::Part HBGrid::partAt(QPoint pos, int* tile) const
{
    if (tile)
        *tile = -1;
    if (pos.y() < 0 || pos.x() < 0 || pos.x() >= viewport()->width())
        return Part::None;
    const qint64 y = static_cast<qint64>(pos.y()) + verticalScrollBar()->value();
    const qint64 i = y / tileHeight();
    if (i >= tileCount())
        return Part::None;
    const int t = static_cast<int>(i);
    if (tile)
        *tile = t;
    // Front to back: the icon and the lines lie over the sidebar.
    for (Part p : {Part::Icon, Part::Line1, Part::Line2, Part::Line3, Part::Sidebar}) {
        if (partRect(t, p).contains(pos))
            return p;
    }
    return Part::Own;
}

// --- Pictures --------------------------------------------------------------------------

HBGrid::Source HBGrid::iconSource(int tile) const
{
    const Pictures* p = pictures_.object(tile);
    return p ? p->iconFrom : Source::Pending;
}

HBGrid::Source HBGrid::backSource(int tile) const
{
    const Pictures* p = pictures_.object(tile);
    return p ? p->backFrom : Source::Pending;
}

const HBGrid::Pictures* HBGrid::pictures(int tile)
{
    if (const Pictures* p = pictures_.object(tile))
        return p;
    if (!pending_.contains(tile)) {
        pending_.insert(tile);
        startLoad(tile);
    }
    return nullptr;
}

void HBGrid::startLoad(int tile)
{
    const HBItem item = tiles_[static_cast<std::size_t>(tile)];
    const QSize iconSize = partRect(tile, Part::Icon).size();
    const QSize backMax(kMaxBackWidth, tileHeight());
    const int generation = generation_;
    QPointer<HBGrid> self(this);
    JobHooks hooks;
    hooks.wanted = [self] { return !self.isNull(); }; // the grid has gone meanwhile
    app_.jobs.submitFor<Loaded>(
        JobRunner::kPool,
        [=](JobContext&) {
            Loaded r;
            QImage icon = ReadPicture(item.IconPath);
            if (!icon.isNull()) {
                r.iconFrom = Source::File;
            } else if (const fs::path pbp = PackageOf(item.Path); !pbp.empty()) {
                const std::vector<std::uint8_t> bytes = ReadPBPIcon0(pbp, kMaxIconBytes);
                if (!bytes.empty() &&
                    icon.loadFromData(bytes.data(), static_cast<qsizetype>(bytes.size())))
                    r.iconFrom = Source::Package;
            }
            if (!icon.isNull())
                r.icon = icon.scaled(iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const QImage back = ReadPicture(item.BackPath);
            if (!back.isNull()) {
                r.back = back.copy(0, 0, std::min(back.width(), backMax.width()),
                                   std::min(back.height(), backMax.height()));
                r.backFrom = Source::File;
            }
            return r;
        },
        [self, generation, tile](Loaded r) {
            self->picturesLoaded(generation, tile, std::move(r));
        },
        std::move(hooks));
}

QPixmap HBGrid::placeholder(std::optional<QImage>& file, const char* name, QSize size,
                            QPixmap (*paint)(QSize))
{
    if (!file)
        file = ReadPicture((app_.appDir / "UI" / name).string());
    if (file->isNull())
        return paint(size);
    return QPixmap::fromImage(file->scaled(size.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation));
}

void HBGrid::picturesLoaded(int generation, int tile, Loaded loaded)
{
    if (generation != generation_)
        return; // read for tiles a later RefreshGrid has replaced
    pending_.remove(tile);
    auto* p = new Pictures;
    const QSize iconSize = partRect(tile, Part::Icon).size();
    if (loaded.icon.isNull()) {
        if (noIcon_.size() != iconSize)
            noIcon_ = placeholder(noIconFile_, "noicon.jpg", iconSize, &artwork::NoIcon);
        p->icon = noIcon_;
    } else {
        p->icon = QPixmap::fromImage(loaded.icon);
    }
    if (loaded.back.isNull()) {
        const QSize backSize(std::min(viewport()->width(), kMaxBackWidth), tileHeight());
        if (noBack_.size() != backSize)
            noBack_ =
                placeholder(noBackFile_, "nobackground.jpg", backSize, &artwork::NoBackground);
        p->back = noBack_;
    } else {
        p->back = QPixmap::fromImage(loaded.back);
    }
    p->iconFrom = loaded.iconFrom;
    p->backFrom = loaded.backFrom;
    const qsizetype cost = 1 + (qsizetype{p->icon.width()} * p->icon.height() +
                                qsizetype{p->back.width()} * p->back.height()) *
                                   4;
    pictures_.insert(tile, p, cost);
    viewport()->update(partRect(tile, Part::Own));
}

// --- Painting --------------------------------------------------------------------------

void HBGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QRect area = event->rect();
    p.fillRect(area, palette().color(QPalette::Base));
    if (tiles_.empty())
        return;
    const qint64 scroll = verticalScrollBar()->value();
    const qint64 first = (scroll + std::max(0, area.top())) / tileHeight();
    const qint64 last = std::min<qint64>((scroll + area.bottom()) / tileHeight(), tileCount() - 1);
    for (qint64 i = first; i <= last; ++i)
        paintTile(p, static_cast<int>(i));
}

void HBGrid::paintTile(QPainter& p, int tile)
{
    const QRect own = partRect(tile, Part::Own);
    p.save();
    p.setClipRect(own);
    p.fillRect(own, Qt::black);
    const Pictures* pics = pictures(tile);
    if (pics)
        p.drawPixmap(own.topLeft(), pics->back);

    const QRect side = partRect(tile, Part::Sidebar);
    if (sidebar_.size() != side.size())
        sidebar_ = QPixmap::fromImage(artwork::TileSidebar().scaled(
            side.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.drawPixmap(side.topLeft(), sidebar_);

    if (pics) {
        // An icon of another shape than the box keeps its shape: at the box's left,
        // centred in its height.
        const QRect box = partRect(tile, Part::Icon);
        const QSize size = pics->icon.size().boundedTo(box.size());
        p.drawPixmap(
            QRect(QPoint(box.left(), box.top() + (box.height() - size.height()) / 2), size),
            pics->icon);
    }

    p.setFont(lineFont());
    p.setPen(Qt::white);
    for (int line = 0; line < 3; ++line) {
        const Part part = static_cast<Part>(static_cast<int>(Part::Line1) + line);
        if (tile == editIndex_ && part == Part::Line1)
            continue; // the rename box lies over it
        p.drawText(partRect(tile, part), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(lineText(tile, line)));
    }
    p.restore();
}

void HBGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    placeEditor();
}

void HBGrid::scrollContentsBy(int, int)
{
    placeEditor();
    viewport()->update();
}

// --- Mouse -----------------------------------------------------------------------------

void HBGrid::mousePressEvent(QMouseEvent* event)
{
    int tile = -1;
    const Part part = partAt(event->position().toPoint(), &tile);
    pressTile_ = tile;
    pressPos_ = event->position().toPoint();
    dragArmed_ = event->button() == Qt::LeftButton && part == Part::Icon;
    event->accept();
}

void HBGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragArmed_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressPos_).manhattanLength() <
            QApplication::startDragDistance())
        return;
    dragArmed_ = false;
    if (pressTile_ < 0 || pressTile_ >= tileCount())
        return;
    const QString id = QString::fromStdString(tiles_[static_cast<std::size_t>(pressTile_)].DBID);
    emit IconDragStart(id);
    // The drag carries the id the way dragged item-list rows carry theirs, so the same
    // drop targets take it.
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(ItemListModel::kMimeType), id.toUtf8());
    drag->setMimeData(mime);
    if (const Pictures* p = pictures_.object(pressTile_))
        drag->setPixmap(p->icon);
    drag->exec(Qt::CopyAction);
}

void HBGrid::mouseReleaseEvent(QMouseEvent* event)
{
    dragArmed_ = false;
    int tile = -1;
    if (partAt(event->position().toPoint(), &tile) != Part::Own)
        return;
    int button = 0;
    switch (event->button()) {
    case Qt::LeftButton:
        button = 1;
        break;
    case Qt::RightButton:
        button = 2;
        break;
    case Qt::MiddleButton:
        button = 4;
        break;
    default:
        return;
    }
    emit ItemClick(button, QString::fromStdString(tiles_[static_cast<std::size_t>(tile)].DBID));
}

void HBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    int tile = -1;
    if (event->button() == Qt::LeftButton &&
        partAt(event->position().toPoint(), &tile) == Part::Line1)
        BeginNameEdit(tile);
}

// --- Rename ----------------------------------------------------------------------------

void HBGrid::BeginNameEdit(int ItemIndex)
{
    if (ItemIndex < 0 || ItemIndex >= tileCount())
        return;
    if (editIndex_ >= 0)
        commitNameEdit();
    editIndex_ = ItemIndex;
    editId_ = tiles_[static_cast<std::size_t>(ItemIndex)].DBID;
    txtEdit_->setText(QString::fromStdString(lineText(ItemIndex, 0)));
    placeEditor();
    txtEdit_->show();
    txtEdit_->setFocus(Qt::OtherFocusReason);
    txtEdit_->selectAll();
    viewport()->update();
}

void HBGrid::placeEditor()
{
    if (editIndex_ < 0)
        return;
    const QRect label = partRect(editIndex_, Part::Line1);
    const int width = std::max(label.width(), TwipsToPixelsX(kEditMinWidth, this));
    txtEdit_->setGeometry(label.right() + 1 - width, label.top(), width, px(kEditHeight));
}

bool HBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtEdit_ && editIndex_ >= 0) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commitNameEdit();
                return true;
            }
            if (key == Qt::Key_Escape) {
                closeNameEdit();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // A pop-up menu borrows the focus and gives it back: that ends nothing.
            commitNameEdit();
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void HBGrid::commitNameEdit()
{
    if (editIndex_ < 0)
        return;
    const std::string id = editId_;
    const std::string name(platform::Trim(txtEdit_->text().toStdString(), " "));
    // Closed before anything else happens, so that the focus leaving the hidden box
    // cannot commit a second time.
    closeNameEdit();
    // A blank name would leave the tile with nothing to double-click: it renames nothing.
    if (name.empty())
        return;
    app_.gDBDoc.SetDBItemElement(id, "name", name);
    // The records learn the new name too, so that the next RefreshGrid shows it.
    for (std::vector<HBItem>* list : {&items_, &tiles_}) {
        for (HBItem& item : *list) {
            if (item.DBID == id)
                item.Line1 = name;
        }
    }
    viewport()->update();
}

void HBGrid::closeNameEdit()
{
    editIndex_ = -1;
    editId_.clear();
    if (txtEdit_->hasFocus())
        setFocus(Qt::OtherFocusReason);
    txtEdit_->hide();
    viewport()->update();
}

// --- Removal ---------------------------------------------------------------------------

void HBGrid::RemoveItem(std::string sDBID)
{
    // The id is this call's own copy: what the removal does cannot change it.
    const auto find = [&] {
        return std::find_if(items_.begin(), items_.end(),
                            [&](const HBItem& t) { return t.DBID == sDBID; });
    };
    if (find() != items_.end()) {
        if (editId_ == sDBID)
            closeNameEdit();
        DeleteDBItem(app_, sDBID, false);
        // Looked up again: the library's change may have reached the records meanwhile.
        if (auto it = find(); it != items_.end())
            items_.erase(it);
    }
    RefreshGrid();
}

} // namespace korvi
