// frmMain: controls, load, layout and unload.

#include "ui/main_window/frm_main.h"

#include "controls/picker_disk.h"
#include "controls/style_apply.h"
#include "controls/twips.h"
#include "core/app/app_life.h"
#include "core/library/app_state.h"
#include "core/stick/device.h"
#include "core/stick/device_files.h"
#include "ui/dialogs/frm_log.h"
#include "ui/dialogs/qt_host.h"
#include "ui/host/job_poster.h"
#include "ui/host/korvi_window.h"
#include "ui/views/artwork.h"
#include "ui/views/category_tree.h"
#include "ui/views/hb_grid.h"
#include "ui/views/item_list_view.h"
#include "ui/views/sync_list_model.h"

#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace korvi {

namespace {

// The window's design size (outer, twips): the size it opens at the first time.
constexpr int kDesignOuterWidth = 14895;
constexpr int kDesignOuterHeight = 9045;

template <class T> T* Make(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The bar between the left column and the item list. A drag with the left button
// reports how far the pointer went sideways since the press.
class SplitBar : public QWidget {
public:
    SplitBar(QWidget* parent, std::function<void()> began, std::function<void(int)> moved)
        : QWidget(parent), began_(std::move(began)), moved_(std::move(moved))
    {
        setCursor(Qt::SplitHCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        start_ = qRound(event->globalPosition().x());
        dragging_ = true;
        began_();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (dragging_)
            moved_(qRound(event->globalPosition().x()) - start_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            dragging_ = false;
    }

private:
    std::function<void()> began_;
    std::function<void(int)> moved_;
    int start_ = 0;
    bool dragging_ = false;
};

// The logo under the item list: the program's emblem and its name.
QPixmap MainLogo(QSize size, qreal dpr)
{
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int h = size.height();
    const int emblem = std::max(1, h * 5 / 6);
    QPixmap e = artwork::Emblem(qRound(emblem * dpr));
    e.setDevicePixelRatio(dpr);
    p.drawPixmap(QPoint(0, (h - emblem) / 2), e);

    QFont name(QStringLiteral("Verdana"));
    name.setPixelSize(std::max(1, h * 4 / 9));
    name.setBold(true);
    p.setFont(name);
    p.setPen(QColor(40, 52, 80));
    const QRect text(emblem + h / 8, 0, size.width() - emblem - h / 8, h);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Korvi"));
    return pm;
}

} // namespace

frmMain::frmMain(AppState& app, QtHost& host, QWidget* parent)
    : QMainWindow(parent), app_(app), host_(host)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Korvi"));
    setWindowIcon(QIcon(artwork::Emblem(64)));

    PostJobsToEventLoop(app_.jobs);
    // The file pickers look at the disk through the jobs and the volume prober.
    GetVolumeProber(app_);
    SetPickerJobs(this, &app_.jobs, app_.volumeProber);
    pspTags_ = std::make_shared<DeviceTagCache>();
    BuildControls();
    BuildMenus();
    SetupPictures();
    ConnectDeviceViews();

    // Core's refresh calls come here through the host, which may outlive the window.
    host_.setMainWindowRefresh(this);

    resizeOuterTwips(kDesignOuterWidth, kDesignOuterHeight);
    UpdateMinimumSize();
    Form_Resize(); // the design layout, for the load to work with
    Form_Load();
    Form_Resize();
}

frmMain::~frmMain()
{
    // Nothing of the host is touched here: the host may be going away itself.
    if (tmrPSP_)
        tmrPSP_->stop();
    if (tmrBack_)
        tmrBack_->stop();
}

void frmMain::BuildControls()
{
    using namespace main_design;
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("frmMainClient"));
    setCentralWidget(client_);

    // The device box first: the library box lies in front of it.
    picPSPCatBack_ = Make<QWidget>(client_, "picPSPCatBack");
    picPSPCatBack_->setAutoFillBackground(true);
    trvPSPCat_ = Make<CategoryTree>(picPSPCatBack_, "trvPSPCat");
    // The device tree shows the stick's fixed folders and folder names: none is renamed.
    trvPSPCat_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    picCatBack_ = Make<QWidget>(client_, "picCatBack");
    picCatBack_->setAutoFillBackground(true);
    trvCat_ = Make<CategoryTree>(picCatBack_, "trvCat");
    picCatBack_->raise();
    // Dragging the bar beside the column widens it for long captions; the item list
    // gives up the width.
    splCat_ = new SplitBar(
        client_, [this] { dragCatWidth_ = layout_.picCatBack.width; },
        [this](int dx) {
            catWidth_ = dragCatWidth_ + RoundHalfEven(PixelsToTwipsX(dx, this));
            Form_Resize();
            catWidth_ = layout_.picCatBack.width;
        });
    splCat_->setObjectName(QStringLiteral("splCat"));

    // The three views of the middle: the item list is the one on show, and lies in
    // front of the other two.
    BuildTileGrid();
    BuildSaveManager();
    BuildItemList();

    cmdAddGame_ = Make<QPushButton>(client_, "cmdAddGame");
    cmdAddGame_->setText(QStringLiteral("Add Game Item to DB"));
    cmdAddGame_->hide();
    // The tiles start under the button, so that it covers none of them.
    hbgHBItems_->setTopBand(TwipsToPixelsY(kAddGameHeight + 2 * kAddGameGap, this));

    // The transfer list with its two buttons.
    BuildSyncList();

    // The thumbnail mark is a place only; the thumbnail is hidden until the
    // transfer list collapses over it.
    shpThumb_ = Make<QFrame>(client_, "shpThumb");
    shpThumb_->hide();
    imgThumb_ = Make<QLabel>(client_, "imgThumb");
    imgThumb_->setScaledContents(true);
    imgThumb_->setFrameShape(QFrame::Box);
    imgThumb_->hide();

    imgLogo_ = Make<QLabel>(client_, "imgLogo");
    const QSize logoSize = TwipsSize(kLogoWidth, kLogoHeight, this);
    imgLogo_->setPixmap(MainLogo(logoSize, devicePixelRatioF()));
    imgLogo_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The status frame: the status text and the capacity bar, whose parts
    // start in their hidden state.
    fraPSPStat_ = Make<QGroupBox>(client_, "fraPSPStat");
    fraPSPStat_->setTitle(QStringLiteral("PSP Status"));
    labPSPStatus_ = Make<QLabel>(fraPSPStat_, "labPSPStatus");
    labPSPStatus_->setGeometry(
        TwipsRect(kPSPStatus.left, kPSPStatus.top, kPSPStatus.width, kPSPStatus.height, this));
    // Centred: the bar's labels stand at its two ends. A text longer than the room
    // between them goes on over a second line.
    labPSPStatus_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    labPSPStatus_->setWordWrap(true);
    BuildCapacityBar();

    tmrBack_ = new QTimer(this);
    tmrBack_->setObjectName(QStringLiteral("tmrBack"));
    connect(tmrBack_, &QTimer::timeout, this, &frmMain::tmrBack_Timer);
    tmrPSP_ = new QTimer(this);
    tmrPSP_->setObjectName(QStringLiteral("tmrPSP"));
    connect(tmrPSP_, &QTimer::timeout, this, &frmMain::tmrPSP_Timer);
}

void frmMain::Form_Load()
{
    ApplyStyle(this, app_.gStyle);
    WriteLog(app_, "Style Applied", "MAIN WINDOW");
    SetupTimer();
    WriteLog(app_, "Timer Setup", "MAIN WINDOW");
    SetupCats();
    WriteLog(app_, "Categories Setup", "MAIN WINDOW");
    RefreshCats();
    WriteLog(app_, "Categories Refreshed", "MAIN WINDOW");
    // The left column starts wide enough for the captions the tree shows, whatever the
    // width of the user's font.
    catWidth_ = std::max(
        catWidth_, static_cast<int>(std::ceil(PixelsToTwipsX(trvCat_->captionsWidth(), this))));
    bShowingPSP = false;
    // A stick that is already there is looked for at once, not at the first tick, by a
    // poll step like every later one: a stick that does not answer holds up no window,
    // which shows "No PSP Connected" until the step connects it.
    StartPollStep(true);
    ShowPSPStatus();
    // The transfer list starts expanded, the thumbnail hidden.
    ExpandSyncGrid(true);
    sSelectedIDs.assign(1, std::string());
    // The root is the selected node (nothing is filled), and the tree keeps showing its
    // selection while the list has the focus.
    SelectNodeQuietly(trvCat_->nodeByKey(QStringLiteral("master")));
    QPalette pal = trvCat_->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    trvCat_->setPalette(pal);
    // The item list is the view on show, the tile grid's button hidden with its grid.
    cmdAddGame_->hide();
    gBackTick = 0;
    UpdateBackTickTarget();
    iCurrListType = -1;
    hbgHBItems_->hide();
    svmSaves_->hide();
    grdItems_->show();
    // The transfer list's item column takes the rest of its width.
    // (The list's width inside its border: the row area the columns share.)
    const int inner = grdSync_->width() - 2 * grdSync_->frameWidth();
    grdSync_->setColumnWidth(1, std::max(0, inner - grdSync_->columnWidth(0)));
    InvalidFiles.clear();
}

void frmMain::SetupTimer()
{
    tmrBack_->setInterval(60000);
    tmrBack_->start();
    tmrPSP_->setInterval(1000);
    tmrPSP_->start();
}

// --- Layout --------------------------------------------------------------------------

void frmMain::resizeOuterTwips(int w, int h)
{
    const QSize outer = TwipsSize(w, h, this);
    resize((outer - frameExtra_).expandedTo(QSize(1, 1)));
}

void frmMain::UpdateMinimumSize()
{
    frameExtra_ = (frameGeometry().size() - size()).expandedTo(QSize(0, 0));
    const QSize minOuter = TwipsSize(kMainMinOuterWidth, kMainMinOuterHeight, this);
    const QSize minSize = (minOuter - frameExtra_).expandedTo(QSize(1, 1));
    if (minimumSize() != minSize)
        setMinimumSize(minSize);
}

void frmMain::Form_Resize()
{
    // Minimised: the layout of the last normal size stays.
    if (isMinimized())
        return;
    const QSize outer = frameGeometry().size();
    outerW_ = RoundHalfEven(PixelsToTwipsX(outer.width(), this));
    outerH_ = RoundHalfEven(PixelsToTwipsY(outer.height(), this));
    // The transfer list collapsed while the thumbnail is on show; the left column split
    // while a stick is connected.
    thumbVisible_ = !imgThumb_->isHidden();
    ApplyLayout(
        ComputeMainLayout(outerW_, outerH_, app_.device.gPSPConnected, thumbVisible_, catWidth_));
}

namespace {

QRect Px(const TwipsBox& b, const QWidget* w)
{
    // Sizes are never negative on screen, also should the frame make the window smaller
    // than the minimum the layout allows for.
    return TwipsRect(b.left, b.top, std::max(0, b.width), std::max(0, b.height), w);
}

} // namespace

void frmMain::ApplyLeftColumn(const MainLayout& l)
{
    picCatBack_->setGeometry(Px(l.picCatBack, this));
    trvCat_->setGeometry(Px(l.trvCat, this));
    picPSPCatBack_->setGeometry(Px(l.picPSPCatBack, this));
    trvPSPCat_->setGeometry(Px(l.trvPSPCat, this));
    splCat_->setGeometry(Px(l.splCat, this));
    layout_.picCatBack = l.picCatBack;
    layout_.trvCat = l.trvCat;
    layout_.picPSPCatBack = l.picPSPCatBack;
    layout_.trvPSPCat = l.trvPSPCat;
    layout_.splCat = l.splCat;
}

void frmMain::ApplySyncColumn(const MainLayout& l)
{
    grdSync_->setGeometry(Px(l.grdSync, this));
    cmdSend_->setGeometry(Px(l.cmdSend, this));
    cmdClear_->setGeometry(Px(l.cmdClear, this));
    shpThumb_->setGeometry(Px(l.shpThumb, this));
    imgThumb_->setGeometry(Px(l.imgThumb, this));
    if (l.thumbVisible) {
        // The placeholder until an item's thumbnail is loaded.
        QPixmap none(QString::fromStdString((app_.appDir / "UI" / "NoThumb.bmp").string()));
        imgThumb_->setPixmap(none);
        imgThumb_->show();
    } else {
        imgThumb_->hide();
    }
    layout_.grdSync = l.grdSync;
    layout_.cmdSend = l.cmdSend;
    layout_.cmdClear = l.cmdClear;
    layout_.shpThumb = l.shpThumb;
    layout_.imgThumb = l.imgThumb;
    layout_.thumbVisible = l.thumbVisible;
}

void frmMain::ApplyLayout(const MainLayout& l)
{
    ApplyLeftColumn(l);
    const QRect items = Px(l.grdItems, this);
    grdItems_->setGeometry(items);
    hbgHBItems_->setGeometry(items);
    svmSaves_->setGeometry(items);
    PlaceAddGameButton();
    layout_.grdItems = l.grdItems;
    imgLogo_->setGeometry(Px(l.imgLogo, this));
    layout_.imgLogo = l.imgLogo;
    fraPSPStat_->setGeometry(Px(l.fraPSPStat, this));
    layout_.fraPSPStat = l.fraPSPStat;
    ApplySyncColumn(l);
}

void frmMain::PlaceAddGameButton()
{
    using namespace main_design;
    const QRect band = hbgHBItems_->topBand().translated(hbgHBItems_->pos());
    const int gapX = TwipsToPixelsX(kAddGameGap, this);
    const int gapY = TwipsToPixelsY(kAddGameGap, this);
    const int wanted =
        std::max(cmdAddGame_->sizeHint().width(), TwipsToPixelsX(kAddGameMinWidth, this));
    cmdAddGame_->setGeometry(band.left() + gapX, band.top() + gapY,
                             std::max(0, std::min(wanted, band.width() - 2 * gapX)),
                             std::max(0, band.height() - 2 * gapY));
}

void frmMain::ExpandSyncGrid(bool bYesNo)
{
    thumbVisible_ = !bYesNo;
    ApplySyncColumn(
        ComputeMainLayout(outerW_, outerH_, app_.device.gPSPConnected, thumbVisible_, catWidth_));
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    UpdateMinimumSize();
    Form_Resize();
}

void frmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The window frame becomes known (or changes) once the window manager has framed the
    // window: the outer size changes with it.
    const QSize before = frameExtra_;
    UpdateMinimumSize();
    if (frameExtra_ != before)
        Form_Resize();
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    UpdateMinimumSize();
    Form_Resize();
    if (!shownOnce_) {
        shownOnce_ = true;
        CenterOnScreen(this);
    }
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize(); // restored from minimised: the layout of the current size
}

// --- Unload ----------------------------------------------------------------------------

void frmMain::Form_Unload()
{
    if (unloading_)
        return;
    unloading_ = true;
    // No tick may run into the shut-down.
    tmrPSP_->stop();
    tmrBack_->stop();
    if (QPointer<frmLog> log = host_.windows().logIfLoaded())
        log->close();
    // The window keeps painting while the jobs end, and takes no more commands.
    setEnabled(false);
    // Cancels the running jobs (a transfer's file under way is removed) and waits for
    // them a few seconds at most, saves the database, unloads every window (this one's
    // close comes back here and returns at once) and ends the event loop. A shut-down
    // already under way returns.
    CloseApp(app_, true);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Nothing asks and nothing can cancel the close.
    Form_Unload();
    event->accept();
}

} // namespace korvi
