/*
 * Shows the library's saves and the stick's saves side by side under a header, with one scrollbar
 * shared by both lists. Each header label accepts saves dragged from the other list. Context menus
 * and drops lead to four commands: copy to the stick, copy to the library, delete from the stick
 * and delete from the library. Each command runs as one or two jobs on the JobRunner. busy_ turns
 * away a second command, and job_ keeps the running job's id so that closing the copy window can
 * cancel it. When a job is done, its callbacks update LocalGames or PSPGames, lay the panel out
 * again and reset the scroll range.
 */
#include "saves/view/save_manager.h"

#include "controls/style_apply.h"
#include "controls/twips.h"
#include "controls/xp_frame_properties.h"
#include "core/library/jobs.h"
#include "core/library/library_cleanup.h"
#include "core/stick/device.h"
#include "platform/copy_progress.h"
#include "saves/library_saves.h"
#include "saves/view/frm_copy_save.h"
#include "saves/view/save_list_panel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <memory>

namespace korvi {

namespace {

// Design sizes, in twips.
constexpr int kHeadHeight = 615;
constexpr int kScrollWidth = 255;
// The space between each header label and the nearer edge of the header.
constexpr int kHeadMargin = 120;
// How long a command's job may wait for its turn on the stick before the status line
// says that it waits.
constexpr std::chrono::milliseconds kStickWaitSign{500};

QFont HeaderFont()
{
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(14.25);
    return f;
}

// What a dragged save says: its side and its folder.
struct DraggedSave {
    // 0 for the library's list, 1 for the stick's, as SaveMimeData writes them.
    int side = -1;
    std::string path;
};

std::optional<DraggedSave> ReadDragged(const QMimeData* data)
{
    // The payload is one digit '0' or '1', a newline at index 1, then the folder path: "1\nX"
    // reads as side 1 with path "X". Anything else is refused.
    if (!data || !data->hasFormat(QString::fromLatin1(SaveManager::kSaveMimeType)))
        return std::nullopt;
    const QByteArray bytes = data->data(QString::fromLatin1(SaveManager::kSaveMimeType));
    const qsizetype nl = bytes.indexOf('\n');
    if (nl != 1 || (bytes[0] != '0' && bytes[0] != '1'))
        return std::nullopt;
    return DraggedSave{bytes[0] - '0', bytes.mid(2).toStdString()};
}

// The header labels "DB" and "PSP": each takes saves dragged from the other list.
class SaveDropLabel : public QLabel {
public:
    SaveDropLabel(const QString& text, int side, SaveManager* manager, QWidget* parent)
        : QLabel(text, parent), side_(side), manager_(manager)
    {
        // Without this, the label would get no drag events at all.
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { Consider(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Consider(event); }
    void dropEvent(QDropEvent* event) override
    {
        std::optional<DraggedSave> d = ReadDragged(event->mimeData());
        if (!d) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        // The drop itself is not checked against the side or busy_ here; DropSave checks both
        // again.
        manager_->DropSave(side_, d->side, d->path);
    }

private:
    // A save from the other list is taken unless a copy is running.
    void Consider(QDragMoveEvent* event)
    {
        std::optional<DraggedSave> d = ReadDragged(event->mimeData());
        // A save dragged from the label's own side, or any save while a command runs, is refused.
        if (d && d->side != side_ && !manager_->busy())
            event->acceptProposedAction();
        else
            event->ignore();
    }

    const int side_;
    SaveManager* manager_;
};

// The folder copy's progress as the job's progress (the copy window shows it on the
// window's thread); the job's cancel flag stops the copy.
class JobCopyProgress : public platform::CopyProgress {
public:
    explicit JobCopyProgress(JobContext& ctx) : ctx_(ctx) {}
    void range(std::uint64_t maximum) override
    {
        // The maximum is kept so that each later value report carries it too.
        max_ = maximum;
        ctx_.setCurrent(0, max_);
    }
    void value(std::uint64_t done) override { ctx_.setCurrent(done, max_); }
    // The copy polls this to stop when the job is cancelled.
    bool cancelled() override { return ctx_.cancelled(); }

private:
    JobContext& ctx_;
    std::uint64_t max_ = 0;
};

QString Shown(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // CR LF pairs become LF for the copy window's labels.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

} // namespace

QMimeData* SaveManager::SaveMimeData(int side, const std::string& path)
{
    // The caller gets a new object; StartDrag hands it to QDrag, which takes ownership.
    auto* data = new QMimeData;
    // Any side other than 0 is written as '1'.
    QByteArray bytes(1, side == 0 ? '0' : '1');
    bytes += '\n';
    bytes += QByteArray::fromStdString(path);
    data->setData(QString::fromLatin1(kSaveMimeType), bytes);
    return data;
}

SaveManager::SaveManager(AppState& app, QWidget* parent) : QWidget(parent), app_(app)
{
    picHead_ = new QWidget(this);
    picHead_->setObjectName(QStringLiteral("picHead"));
    // Side 0 is the library label and side 1 the stick label, matching the digits in the drag
    // payload.
    labLocal_ = new SaveDropLabel(QStringLiteral("DB"), 0, this, picHead_);
    labLocal_->setObjectName(QStringLiteral("labLocal"));
    labPSP_ = new SaveDropLabel(QStringLiteral("PSP"), 1, this, picHead_);
    labPSP_->setObjectName(QStringLiteral("labPSP"));
    labPSP_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {labLocal_, labPSP_})
        l->setFont(HeaderFont());

    vscScroll_ = new QScrollBar(Qt::Vertical, this);
    vscScroll_->setObjectName(QStringLiteral("vscScroll"));
    // The range stays empty until SetupScroll has list heights to compare.
    vscScroll_->setRange(0, 0);

    picLocal_ = new SaveListPanel(true, this);
    picLocal_->setObjectName(QStringLiteral("picLocal"));
    picPSP_ = new SaveListPanel(false, this);
    for (SaveListPanel* panel : {picLocal_, picPSP_}) {
        panel->setJobs(app_.jobs);
        panel->setProgramFolder(app_.appDir);
    }
    picPSP_->setObjectName(QStringLiteral("picPSP"));
    // The label is a child of the stick panel, which Layout centres it in; it stays hidden until
    // RefreshPSP finds no device.
    labNoPSP_ = new QLabel(QStringLiteral("No PSP Connected"), picPSP_);
    labNoPSP_->setObjectName(QStringLiteral("labNoPSP"));
    labNoPSP_->setAlignment(Qt::AlignCenter);
    labNoPSP_->setFont(HeaderFont());
    labNoPSP_->hide();

    // Every caption carries a mnemonic, as in the main window's menus.
    mnuLocalRMB_ = new QMenu(this);
    mnuLocalRMB_->setObjectName(QStringLiteral("mnuLocalRMB"));
    mnuSendToPSP_ = mnuLocalRMB_->addAction(QStringLiteral("&Send To PSP"));
    mnuSendToPSP_->setObjectName(QStringLiteral("mnuSendToPSP"));
    mnuLocalRMB_->addSeparator();
    mnuDelLocal_ = mnuLocalRMB_->addAction(QStringLiteral("&Delete Item from DB"));
    mnuDelLocal_->setObjectName(QStringLiteral("mnuDelLocal"));
    mnuPSPRMB_ = new QMenu(this);
    mnuPSPRMB_->setObjectName(QStringLiteral("mnuPSPRMB"));
    mnuSendToDB_ = mnuPSPRMB_->addAction(QStringLiteral("&Send To DB"));
    mnuSendToDB_->setObjectName(QStringLiteral("mnuSendToDB"));
    mnuPSPRMB_->addSeparator();
    mnuDelPSP_ = mnuPSPRMB_->addAction(QStringLiteral("&Delete From PSP"));
    mnuDelPSP_->setObjectName(QStringLiteral("mnuDelPSP"));

    copyWindow_ = new frmCopySave(this);
    // Closing the copy window while it copies asks the copy to stop.
    connect(copyWindow_, &frmCopySave::cancelRequested, this, [this] {
        // A job_ of 0 means no job is running, and nothing is cancelled.
        if (job_)
            app_.jobs.cancel(job_);
    });
    ApplyStyle(copyWindow_, app_.gStyle);

    // One scrollbar drives both panels, so rows at the same height line up across the two lists.
    connect(vscScroll_, &QScrollBar::valueChanged, this, [this](int v) {
        picLocal_->setOffset(v);
        picPSP_->setOffset(v);
    });
    for (SaveListPanel* panel : {picLocal_, picPSP_}) {
        const bool library = panel == picLocal_;
        connect(panel, &SaveListPanel::expandClicked, this, [this, library](const QString& key) {
            std::int16_t game = 0, save = -1;
            // A key that does not parse is ignored.
            if (ParseItemKey(key, game, save))
                ToggleGameExpand(game, library);
        });
        connect(panel, &SaveListPanel::menuRequested, this,
                [this, library](int row, QPoint at) { OpenRowMenu(library, row, at); });
        connect(panel, &SaveListPanel::dragStarted, this,
                [this, library](int row) { StartDrag(library, row); });
    }
    connect(mnuSendToPSP_, &QAction::triggered, this, [this] {
        // Each action looks its save up again by menuPath_, because the list may have been
        // reloaded since the menu opened.
        if (const SaveItem* s = MenuSave(true))
            CopySaveToPSP(*s);
    });
    connect(mnuDelLocal_, &QAction::triggered, this, [this] {
        if (const SaveItem* s = MenuSave(true))
            DeleteLocalSave(*s);
    });
    connect(mnuSendToDB_, &QAction::triggered, this, [this] {
        // The commands on the stick's list also need the device to be there when the action fires,
        // not only when the menu opened.
        if (!StickIsThere(app_)) {
            app_.ui().messageBox("PSP is not connected");
            return;
        }
        std::string game;
        // MenuSave also fills in the save's game name, which the copy to the library needs.
        if (const SaveItem* s = MenuSave(false, &game))
            CopySaveToDB(*s, game);
    });
    connect(mnuDelPSP_, &QAction::triggered, this, [this] {
        if (!StickIsThere(app_)) {
            app_.ui().messageBox("PSP is not connected");
            return;
        }
        if (const SaveItem* s = MenuSave(false))
            DeletePSPSave(*s);
    });
    Layout();
}

// A copy on its way goes on as a job; what it brings back is dropped once the lists
// it writes to are gone.
SaveManager::~SaveManager() = default;

// --- Public methods ------------------------------------------------------------------

void SaveManager::LoadLocalSaves()
{
    // The qualified name calls the free function, not this member, which would call itself.
    korvi::LoadLocalSaves(app_, LocalGames);
}

void SaveManager::setBarHeight(int twips)
{
    // Heights are kept between 1 and 32767: 0 or a negative value becomes 1.
    barHeight_ = std::clamp(twips, 1, 32767);
    picLocal_->setBarHeight(barHeight_);
    picPSP_->setBarHeight(barHeight_);
}

void SaveManager::setIconHeight(int v)
{
    iconHeight_ = std::clamp(v, -32768, 32767);
}

void SaveManager::setIconWidth(int v)
{
    iconWidth_ = std::clamp(v, -32768, 32767);
}

void SaveManager::ReadProperties(const PropertyBag& bag)
{
    auto read = [&bag](const char* key, int def) {
        bool ok = false;
        const int v = bag.read(QLatin1String(key), def).toInt(&ok);
        // A value that is not a number, or that FitsInt16 rejects, falls back to the default.
        return ok && FitsInt16(v) ? v : def;
    };
    setBarHeight(read("BarHeight", 1575));
    setIconHeight(read("IconHeight", 44));
    setIconWidth(read("IconWidth", 80));
}

void SaveManager::WriteProperties(PropertyBag& bag) const
{
    bag.write(QStringLiteral("BarHeight"), barHeight_, 1575);
    bag.write(QStringLiteral("IconHeight"), iconHeight_, 44);
    bag.write(QStringLiteral("IconWidth"), iconWidth_, 80);
}

void SaveManager::RefreshLocal()
{
    // Only lays out the rows; callers call SetupScroll afterwards for the new height.
    picLocal_->setList(LocalGames);
}

void SaveManager::SetupScroll()
{
    // The taller list sets the range, since both panels have the same height: content 1200 in a
    // view of 500 gives a range of 0 to 700.
    const int content = std::max(picLocal_->contentHeight(), picPSP_->contentHeight());
    const int visible = picLocal_->height();
    if (content > visible) {
        vscScroll_->setRange(0, content - visible);
        vscScroll_->setPageStep(TwipsToPixelsY(1000, this));
        vscScroll_->setSingleStep(TwipsToPixelsY(400, this));
    } else {
        vscScroll_->setRange(0, 0);
        // Content that fits needs no scrolling; the empty range pulls the value back to 0.
        vscScroll_->setPageStep(1);
    }
    // The value may have been clamped by the new range, so both panels get it again.
    picLocal_->setOffset(vscScroll_->value());
    picPSP_->setOffset(vscScroll_->value());
}

void SaveManager::LoadPSPSaves(std::function<void()> loaded, std::function<void()> ended)
{
    const StickRef stick = StickRefOf(app_);
    // Each load takes a new token. Only the latest load is wanted, so the result of a load
    // overtaken by a newer one, or one whose window is gone, is dropped.
    const std::uint64_t token = pspLoad_.next();
    QPointer<SaveManager> self(this);
    JobHooks hooks;
    hooks.wanted = [self, token] { return self && self->pspLoad_.isCurrent(token); };
    hooks.ended = std::move(ended);
    const JobId id = app_.jobs.submitFor<std::shared_ptr<StickSaves>>(
        JobRunner::StickQueue(stick.drive),
        [stick](JobContext&) { return std::make_shared<StickSaves>(ReadPSPSaves(stick)); },
        [self, loaded = std::move(loaded)](std::shared_ptr<StickSaves> read) {
            TakePSPSaves(self->app_, *read, self->cache_, self->PSPGames);
            if (loaded)
                loaded();
        },
        hooks);
    // A job id of 0 means the job was not queued; `ended` is then called here, so the caller's
    // ending code still runs.
    if (!id && hooks.ended)
        hooks.ended();
}

void SaveManager::RefreshAll()
{
    RefreshLocal();
    RefreshPSP();
    SetupScroll();
}

void SaveManager::RefreshPSP()
{
    // Without a device the stick's list is emptied and the "No PSP Connected" label shows instead.
    if (!app_.device.gPSPConnected) {
        picPSP_->setList({});
        labNoPSP_->show();
        return;
    }
    labNoPSP_->hide();
    picPSP_->setList(PSPGames);
}

// --- Layout --------------------------------------------------------------------------

void SaveManager::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, then the children are placed and the scroll range is reset for
    // the new height.
    QWidget::resizeEvent(event);
    Layout();
    SetupScroll();
}

void SaveManager::wheelEvent(QWheelEvent* event)
{
    // A wheel turned anywhere over the manager scrolls the shared bar.
    QCoreApplication::sendEvent(vscScroll_, event);
}

void SaveManager::Layout()
{
    const int w = width(), h = height();
    const int bar = TwipsToPixelsX(kScrollWidth, this);
    const int head = TwipsToPixelsY(kHeadHeight, this);
    const int margin = TwipsToPixelsX(kHeadMargin, this);
    vscScroll_->setGeometry(w - bar, 0, bar, h);
    picHead_->setGeometry(0, 0, std::max(0, w - bar), head);
    const QSize labelSize = TwipsSize(1215, 375, this);
    const int labelTop = (head - labelSize.height()) / 2;
    labLocal_->setGeometry(QRect(QPoint(margin, labelTop), labelSize));
    labPSP_->setGeometry(
        QRect(QPoint(picHead_->width() - labelSize.width() - margin, labelTop), labelSize));
    // With a space of 801 pixels beside the bar, the library gets 400 and the stick's list 401.
    const int half = std::max(0, w - bar) / 2;
    const int listHeight = std::max(0, h - head);
    picLocal_->setGeometry(0, head, half, listHeight);
    picPSP_->setGeometry(half, head, std::max(0, w - bar) - half, listHeight);
    const int noPSPHeight = labNoPSP_->sizeHint().height();
    // The label is centred vertically in the stick panel.
    labNoPSP_->setGeometry(0, (listHeight - noPSPHeight) / 2, picPSP_->width(), noPSPHeight);
}

// --- Rows ----------------------------------------------------------------------------

void SaveManager::ToggleGameExpand(int game, bool side)
{
    // `side` true means the library's list.
    SaveListPanel* panel = side ? picLocal_ : picPSP_;
    std::vector<SaveGame>& games = side ? LocalGames : PSPGames;
    // The row's game, found again by its name should the list have been loaded anew.
    std::string name;
    // The game's name is taken from the panel's copy, which is what the user clicked on.
    for (int n = 0; n < panel->rowCount(); ++n) {
        if (panel->row(n).game == game) {
            name = panel->gameOf(n).Name;
            break;
        }
    }
    std::size_t g = static_cast<std::size_t>(game);
    // If the index no longer holds a game of that name, the game is searched for by name: after a
    // reload, a game may have moved from index 3 to 1.
    if (g >= games.size() || games[g].Name != name) {
        g = games.size();
        for (std::size_t i = 0; i < games.size(); ++i) {
            if (games[i].Name == name) {
                g = i;
                break;
            }
        }
    }
    // A game that is not found is not toggled, but the list is still redrawn.
    if (g < games.size() && !IsEmptySaveList(games))
        games[g].Expanded = !games[g].Expanded;
    if (side)
        RefreshLocal();
    else
        RefreshPSP();
    SetupScroll();
}

void SaveManager::OpenRowMenu(bool library, int row, QPoint globalPos)
{
    SaveListPanel* panel = library ? picLocal_ : picPSP_;
    // Game rows have no menu.
    const SaveItem* save = panel->saveOf(row);
    if (!save)
        return;
    // The folder path is kept rather than the row, because rows are renumbered whenever a list is
    // laid out again.
    menuPath_ = save->Path;
    (library ? mnuLocalRMB_ : mnuPSPRMB_)->popup(globalPos);
}

const SaveItem* SaveManager::MenuSave(bool library, std::string* gameName) const
{
    // A save that is no longer listed is logged and yields null, and the action does nothing.
    const SaveItem* save = FindSaveByPath(library ? LocalGames : PSPGames, menuPath_, gameName);
    if (!save)
        WriteLog(app_, "The save of the menu is no longer listed: " + menuPath_, "SAVES");
    return save;
}

QMimeData* SaveManager::RowMimeData(bool library, int row) const
{
    const SaveListPanel* panel = library ? picLocal_ : picPSP_;
    // A game row, or a row out of range, gives no payload and no drag.
    const SaveItem* save = row >= 0 && row < panel->rowCount() ? panel->saveOf(row) : nullptr;
    return save ? SaveMimeData(library ? 0 : 1, save->Path) : nullptr;
}

void SaveManager::StartDrag(bool library, int row)
{
    // No drag starts while a command runs.
    if (busy_)
        return;
    QMimeData* data = RowMimeData(library, row);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QPixmap icon = (library ? picLocal_ : picPSP_)
                             ->pictures()
                             .picture((library ? picLocal_ : picPSP_)->row(row).iconPath);
    if (!icon.isNull())
        drag->setPixmap(icon);
    // exec runs until the drop is done; a drop on a header label calls DropSave during that time.
    drag->exec(Qt::CopyAction);
}

// --- Commands ------------------------------------------------------------------------

void SaveManager::DropSave(int side, int fromSide, const std::string& path)
{
    // Both directions need the device, and a drop on the save's own side does nothing.
    if (busy_ || !app_.device.gPSPConnected || side == fromSide)
        return;
    std::string game;
    const SaveItem* save = FindSaveByPath(fromSide == 0 ? LocalGames : PSPGames, path, &game);
    if (!save)
        return;
    // The command works from its own copy of the record, not from a reference into the list.
    const SaveItem copy = *save;
    if (fromSide == 0)
        CopySaveToPSP(copy);
    else
        CopySaveToDB(copy, game);
}

void SaveManager::StartCopyWindow(const SaveItem& save)
{
    copyWindow_->start(Shown(save.Title), Shown(save.Detail));
}

// Wraps a job's work so that, if the job has not started or ended 500 ms after being queued,
// waiting_ goes up by one until it does. It also wraps hooks.ended, so it must be called before
// the hooks are moved into the submit call.
template <class Run> auto SaveManager::WaitSign(Run run, JobHooks& hooks, bool watched)
{
    // Only touched on the window's thread: by the timer, the job's first post, its end.
    struct Wait {
        bool over = false;  // started or ended
        bool shown = false; // counted in waiting_
    };
    // Shared by the timer, the stop lambda and the job's posted call.
    auto wait = std::make_shared<Wait>();
    QPointer<SaveManager> self(this);
    // A job that ends soon, or a watched one that starts at once (the queue was free, or
    // only the job that hands over to this one held it), never shows the sign.
    QTimer::singleShot(kStickWaitSign, this, [self, wait] {
        if (!wait->over) {
            wait->shown = true;
            self->SetWaiting(1);
        }
    });
    // Calling stop more than once is harmless: it counts down only a wait that was counted up.
    auto stop = [self, wait] {
        wait->over = true;
        if (wait->shown && self) {
            wait->shown = false;
            self->SetWaiting(-1);
        }
    };
    hooks.ended = [stop, ended = std::move(hooks.ended)] {
        stop();
        if (ended)
            ended();
    };
    // A watched job posts stop as soon as it starts, so its sign clears then; an unwatched job
    // clears its sign only when it ends.
    return [run = std::move(run), stop, watched](JobContext& ctx) mutable {
        if (watched)
            ctx.post(stop);
        return run(ctx);
    };
}

void SaveManager::SetWaiting(int change)
{
    // waiting_ counts the jobs now shown as waiting; the signal lets the status line follow it.
    waiting_ += change;
    emit stickWaitChanged();
}

void SaveManager::CopySaveToPSP(const SaveItem& save)
{
    // The first checks run before any job, and a refused copy never sets busy.
    if (busy_ || !CanCopyToPSP(app_, save))
        return;
    // The save and the stick are looked at by a job on the stick's queue; the questions
    // are asked when its answer is back, then the copy runs as a second job.
    SetBusy(true);
    QPointer<SaveManager> self(this);
    // Ends the command unless the copy job has taken it over; also when the check was
    // cancelled before it ran, as closing the copy window does.
    auto handedOn = std::make_shared<bool>(false);
    auto end = [self, handedOn] {
        // A second call does nothing, and so does a call after the window is gone.
        if (*handedOn || !self)
            return;
        *handedOn = true;
        self->job_ = 0;
        self->SetBusy(false);
        emit self->jobFinished();
    };
    JobHooks hooks;
    hooks.wanted = [self] { return !self.isNull(); };
    hooks.failed = [self](const std::string& error) {
        self->app_.ui().messageBox("The save could not be copied to your PSP: " + error,
                                   MsgButtons::OK, MsgIcon::Exclamation);
    };
    hooks.ended = end;
    const std::string drive = app_.device.gPSPDrive;
    // Called before app_.volumes is captured below.
    GetVolumeSource(app_);
    // Made before the call that takes the hooks.
    auto check = WaitSign([drive, volumes = app_.volumes, save](
                              JobContext&) { return CheckCopyToPSP(drive, volumes.get(), save); },
                          hooks, false);
    // job_ holds the check job's id, so closing the copy window can cancel the check too.
    job_ = app_.jobs.submitFor<SaveCopyCheck>(
        JobRunner::StickQueue(drive), std::move(check),
        [self, handedOn](SaveCopyCheck check) {
            // Without a plan, nothing more is started, and the check's `ended` then runs `end`.
            self->job_ = 0;
            std::optional<SaveCopyPlan> plan = DecideCopyToPSP(self->app_, check);
            if (!plan)
                return;
            *handedOn = true;
            self->StartCopyWindow(plan->save);
            // The job also writes the stick's cache and reads its list again.
            auto reread = std::make_shared<StickSaves>();
            self->RunJob(
                [plan = *plan, reread, stick = StickRefOf(self->app_),
                 loaded = CacheLoaded(self->cache_)](platform::CopyProgress* p) {
                    SaveJobResult r = RunSaveCopy(plan, p);
                    if (r.ok)
                        *reread = ReadPSPSavesAfter(stick, CacheChangeOf(plan), !loaded);
                    return r;
                },
                [self, plan = *plan, reread](const SaveJobResult& r) {
                    // The copy window is hidden first, then the result is applied and the stick's
                    // list is redrawn.
                    self->copyWindow_->done();
                    FinishCopyToPSP(self->app_, self->cache_, self->PSPGames, plan, r, *reread);
                    self->RefreshPSP();
                    self->SetupScroll();
                },
                true);
        },
        std::move(hooks));
    // A check that could not be queued ends the command at once and clears busy.
    if (!job_)
        end();
}

void SaveManager::CopySaveToDB(const SaveItem& save, std::string game)
{
    if (busy_ || !CanCopyToDB(app_))
        return;
    // A job on the stick's queue reads the save there, the questions are asked when its
    // answer is back, then the copy window shows the save while the copy runs.
    SetBusy(true);
    QPointer<SaveManager> self(this);
    // As in CopySaveToPSP: the check's `ended` ends the command unless the copy took it.
    auto handedOn = std::make_shared<bool>(false);
    auto end = [self, handedOn] {
        if (*handedOn || !self)
            return;
        *handedOn = true;
        self->job_ = 0;
        self->SetBusy(false);
        emit self->jobFinished();
    };
    JobHooks hooks;
    hooks.wanted = [self] { return !self.isNull(); };
    hooks.failed = [self](const std::string& error) {
        self->app_.ui().messageBox("The save could not be copied to the DB: " + error,
                                   MsgButtons::OK, MsgIcon::Exclamation);
    };
    hooks.ended = end;
    auto check =
        WaitSign([save, game](JobContext&) { return CheckCopyToDB(save, game); }, hooks, false);
    job_ = app_.jobs.submitFor<SaveDBCheck>(
        JobRunner::StickQueue(app_.device.gPSPDrive), std::move(check),
        [self, handedOn, save, game](SaveDBCheck check) mutable {
            self->job_ = 0;
            // As with the stick, no plan means no copy, and the check's `ended` ends the command.
            std::optional<SaveCopyPlan> plan = DecideCopyToDB(self->app_, save, check, game);
            if (!plan)
                return;
            *handedOn = true;
            self->StartCopyWindow(plan->save);
            // Into the library's save folders: not before the start's clean-up of them.
            self->RunJob(
                [plan = *plan, cleaned = self->app_.libraryCleaned](platform::CopyProgress* p) {
                    // Waits for the start's clean-up; a cancel during the wait gives the cancelled
                    // result without copying anything.
                    if (!AwaitLibraryCleanUp(cleaned, [p] { return p->cancelled(); }))
                        return SaveJobResult{false, platform::kCopyCancelled, {}};
                    return RunSaveCopy(plan, p);
                },
                [self, plan = *plan](const SaveJobResult& r) {
                    // The window is hidden, the library's list is updated from the result, and the
                    // panel is laid out again.
                    self->copyWindow_->done();
                    FinishCopyToDB(self->app_, self->LocalGames, plan, r);
                    self->RefreshLocal();
                    self->SetupScroll();
                },
                true);
        },
        std::move(hooks));
    if (!job_)
        end();
}

void SaveManager::DeletePSPSave(const SaveItem& save)
{
    // The question comes before any job; a "no" leaves nothing to undo.
    if (busy_ || !AskDeletePSPSave(app_, save))
        return;
    // The save's folder is checked and removed by the job, on the stick's queue.
    // The job also writes the stick's cache and reads its list again.
    auto reread = std::make_shared<StickSaves>();
    // This job is unwatched, so a wait sign shown for it stays until the job ends.
    RunJob(
        [stick = StickRefOf(app_), save, reread,
         loaded = CacheLoaded(cache_)](platform::CopyProgress*) {
            SaveJobResult r = CheckAndDeletePSPSave(stick, save);
            if (r.ok)
                *reread = ReadPSPSavesAfter(stick, {save.Folder, {}}, !loaded);
            return r;
        },
        [this, save, reread](const SaveJobResult& r) {
            // The result updates the cache and the stick's list on the manager's side, using the
            // list the job read again.
            FinishDeletePSPSave(app_, cache_, PSPGames, save, r, *reread);
            RefreshPSP();
            SetupScroll();
        },
        false);
}

void SaveManager::DeleteLocalSave(const SaveItem& save)
{
    if (busy_ || !AskDeleteLocalSave(app_))
        return;
    // The folder is deleted by a job on the library's queue; the library loses the save
    // when it is done.
    std::optional<SaveFolderDelete> plan = PlanDeleteSaveFromDB(app_, save.Path);
    QPointer<SaveManager> self(this);
    auto reload = [self] {
        korvi::LoadLocalSaves(self->app_, self->LocalGames);
        self->RefreshLocal();
        self->SetupScroll();
    };
    if (!plan) {
        reload();
        return;
    }
    SetBusy(true);
    JobHooks hooks;
    hooks.wanted = [self] { return !self.isNull(); };
    // A failure is logged, and the list is read again so it shows what is really on disk.
    hooks.failed = [self, reload, path = plan->path](const std::string& error) {
        WriteLog(self->app_, "Cannot delete save folder " + path + ": " + error, "DELETE SAVE");
        reload();
    };
    hooks.ended = [self] {
        if (self)
            self->JobEnded();
    };
    job_ = app_.jobs.submitFor<SaveFolderDeleted>(
        JobRunner::kLibraryQueue,
        [d = *plan, cleaned = app_.libraryCleaned](JobContext& ctx) {
            // Not beside the start's clean-up of the library's save folders.
            AwaitLibraryCleanUp(cleaned, [&ctx] { return ctx.cancelled(); });
            // Runs once the wait for the clean-up has returned.
            return RunDeleteSaveFolder(d);
        },
        [self, reload, d = *plan](SaveFolderDeleted deleted) {
            FinishDeleteSaveFromDB(self->app_, d, deleted);
            reload();
        },
        std::move(hooks));
    if (!job_) // the program is closing
        SetBusy(false);
}

void SaveManager::JobEnded()
{
    // Ends every command that goes through RunJob or DeleteLocalSave: clears the job id and busy,
    // then signals.
    job_ = 0;
    SetBusy(false);
    emit jobFinished();
}

void SaveManager::SetBusy(bool busy)
{
    busy_ = busy;
    // All four menu actions are disabled while busy; drags and drops check busy_ themselves.
    for (QAction* a : {mnuSendToPSP_, mnuDelLocal_, mnuSendToDB_, mnuDelPSP_})
        a->setEnabled(!busy);
}

void SaveManager::RunJob(std::function<SaveJobResult(platform::CopyProgress*)> work,
                         std::function<void(const SaveJobResult&)> finish, bool watched)
{
    // Busy is set again here for commands, such as the stick delete, that reach RunJob without a
    // check job.
    SetBusy(true);
    QPointer<SaveManager> self(this);
    JobHooks hooks;
    hooks.wanted = [self] { return !self.isNull(); };
    // Each progress report sets the copy window's range and value.
    hooks.progress = [self](const JobProgress& p) {
        self->copyWindow_->setRange(p.currentMax);
        self->copyWindow_->setValue(p.current);
    };
    // A failed job is turned into a failed result and passed to `finish`, so `finish` handles both
    // outcomes.
    hooks.failed = [finish](const std::string& error) { finish(SaveJobResult{false, error, {}}); };
    hooks.ended = [self] {
        if (self)
            self->JobEnded();
    };
    // On the stick's queue: never beside a transfer or another writer of the stick.
    auto run = WaitSign(
        [work = std::move(work)](JobContext& ctx) {
            // The adapter exists only while the work runs, and passes the job's progress and
            // cancel flag to the copy.
            JobCopyProgress progress(ctx);
            return work(&progress);
        },
        hooks, watched);
    // job_ now names this job, so cancelling from the copy window reaches it.
    job_ = app_.jobs.submitFor<SaveJobResult>(
        JobRunner::StickQueue(app_.device.gPSPDrive), std::move(run),
        [finish](SaveJobResult r) { finish(r); }, std::move(hooks));
    if (!job_) { // the program is closing
        // If the job could not be queued, the copy window is hidden and busy cleared here, since
        // no job will end the command.
        copyWindow_->done();
        SetBusy(false);
    }
}

} // namespace korvi
