/*
 * Runs the first-start setup wizard over kPages stacked pages, with the current page held in
 * iCurrPage. Each page's text comes from the wizard text file or a built-in default, and special
 * texts replace it when no stick was found or no drive is chosen. Next on page 5 searches for the
 * stick, on page 8 creates the library folders, and on the last page writes the stick, saves the
 * options and library and shows the main window. The flags scanning_, lookingForStick_ and
 * finishing_ block page turns. Closing during a scan cancels it; closing unfinished calls
 * CloseApp.
 */
#include "ui/dialogs/frm_start_wizard.h"

#include "controls/browse_folder.h"
#include "controls/picker_disk.h"
#include "controls/style_apply.h"
#include "controls/twips.h"
#include "core/app/app_life.h"
#include "core/app/wizard_texts.h"
#include "core/library/app_state.h"
#include "core/library/file_routines.h"
#include "core/library/media_folders.h"
#include "core/scan/folder_scan.h"
#include "core/stick/device.h"
#include "core/stick/device_setup.h"
#include "platform/ascii.h"
#include "saves/save_cache.h"
#include "ui/dialogs/frm_add.h"
#include "ui/dialogs/frm_watch_folders.h"
#include "ui/dialogs/qt_host.h"
#include "ui/dialogs/setup_boxes.h"
#include "ui/host/job_poster.h"
#include "ui/host/once_window.h"
#include "ui/views/artwork.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace korvi {

namespace {

// Every wizard button gets the same minimum design size of 1695 by 375 twips.
QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(TwipsSize(1695, 375));
    return b;
}

// A page text as the label shows it: its lines start with a carriage return each.
QString LabelText(const std::string& text)
{
    // "\rFirst\rSecond" becomes "First\nSecond": the leading return is dropped and every other
    // return becomes a line break.
    QString t = QString::fromStdString(text);
    if (t.startsWith(QLatin1Char('\r')))
        t.remove(0, 1);
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// A picture beside a page's controls.
QLabel* Picture(const char* name, QWidget* parent)
{
    auto* p = new QLabel(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setPixmap(artwork::Emblem(48));
    p->setFixedSize(48, 48);
    return p;
}

} // namespace

frmStartWizard::frmStartWizard(AppState& app, QtHost& host, QWidget* parent)
    : KorviWindow(parent), app_(app), host_(host)
{
    setObjectName(QStringLiteral("frmStartWizard"));
    setWindowTitle(QStringLiteral("Korvi Setup Wizard"));
    // Its Create Database scan is a job: the first window of a first run takes the
    // runner's way back to the event loop.
    PostJobsToEventLoop(app_.jobs);
    // Its folder pickers look at the disk through the jobs and the volume prober.
    GetVolumeProber(app_);
    SetPickerJobs(this, &app_.jobs, app_.volumeProber);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("fraPages"));
    std::array<QVBoxLayout*, kPages> layouts{};
    // Pages are numbered from 1 as in the design: page n sits at stack index n - 1, which LoadPage
    // relies on.
    for (int i = 1; i <= kPages; ++i) {
        auto* page = new QWidget(pages_);
        page->setObjectName(QStringLiteral("fraWizard%1").arg(i));
        auto* label = new QLabel(page);
        label->setObjectName(QStringLiteral("labText%1").arg(i));
        // Plain text, so the file's texts are shown as written and are never read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(label);
        fraWizard_[static_cast<std::size_t>(i - 1)] = page;
        labText_[static_cast<std::size_t>(i - 1)] = label;
        layouts[static_cast<std::size_t>(i - 1)] = layout;
        pages_->addWidget(page);
    }
    // Adds the widgets as one row under page i's text; the stretch keeps them to the left.
    auto row = [&](int i, std::initializer_list<QWidget*> widgets) {
        auto* r = new QHBoxLayout;
        for (QWidget* w : widgets)
            r->addWidget(w);
        r->addStretch(1);
        layouts[static_cast<std::size_t>(i - 1)]->addLayout(r);
    };

    txtName_ = new QLineEdit(QStringLiteral("My PSP"), fraWizard(2));
    txtName_->setObjectName(QStringLiteral("txtName"));
    txtName_->setMinimumWidth(TwipsToPixelsX(3000));
    row(2, {txtName_});
    cmdWatch_ = Button("cmdWatch", "Watch Folders", fraWizard(3));
    row(3, {Picture("Picture2", fraWizard(3)), cmdWatch_});
    cmdAddFiles_ = Button("cmdAddFiles", "Create Database", fraWizard(4));
    row(4, {Picture("Picture6", fraWizard(4)), cmdAddFiles_});
    drvPSP_ = new QComboBox(fraWizard(6));
    drvPSP_->setObjectName(QStringLiteral("drvPSP"));
    drvPSP_->setMinimumWidth(TwipsToPixelsX(3000));
    row(6, {Picture("Picture4", fraWizard(6)), drvPSP_});
    cmbFW_ = new QComboBox(fraWizard(7));
    cmbFW_->setObjectName(QStringLiteral("cmbFW"));
    cmbFW_->setEditable(true);
    cmbFW_->setInsertPolicy(QComboBox::NoInsert);
    row(7, {cmbFW_});
    txtFolderPath_ = new QLineEdit(fraWizard(8));
    txtFolderPath_->setObjectName(QStringLiteral("txtFolderPath"));
    txtFolderPath_->setMinimumWidth(TwipsToPixelsX(4000));
    cmdBrowse_ = Button("cmdBrowse", "Browse...", fraWizard(8));
    row(8, {Picture("Picture1", fraWizard(8)), txtFolderPath_, cmdBrowse_});
    chkScanOnStart_ =
        new QCheckBox(QStringLiteral("Perform a scan when Korvi is started"), fraWizard(9));
    chkScanOnStart_->setObjectName(QStringLiteral("chkScanOnStart"));
    chkAutoGroup_ = new QCheckBox(
        QStringLiteral("Automatically create media groups from the scanned folder structure?"),
        fraWizard(9));
    chkAutoGroup_->setObjectName(QStringLiteral("chkAutoGroup"));
    // layouts[8] belongs to page 9, so the two check boxes stand one under the other instead of in
    // a row.
    layouts[8]->addWidget(chkScanOnStart_);
    layouts[8]->addWidget(chkAutoGroup_);
    // A final stretch on every page keeps its text and controls at the top.
    for (QVBoxLayout* l : layouts)
        l->addStretch(1);

    auto* frame1 = new QGroupBox(QString(), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* image1 = new QLabel(frame1);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(artwork::Emblem(96));
    auto* f1 = new QVBoxLayout(frame1);
    f1->addWidget(image1);
    f1->addStretch(1);

    cmdPrev_ = Button("cmdPrev", "<< Back", this);
    cmdNext_ = Button("cmdNext", "Next >>", this);
    cmdNext_->setDefault(true);

    auto* body = new QHBoxLayout;
    body->addWidget(frame1);
    body->addWidget(pages_, 1);
    labWait_ = new QLabel(QString::fromLatin1(kWaiting), this);
    labWait_->setObjectName(QStringLiteral("labWait"));
    labWait_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(labWait_);
    buttons->addStretch(1);
    buttons->addWidget(cmdPrev_);
    buttons->addWidget(cmdNext_);
    auto* top = new QVBoxLayout(this);
    top->addLayout(body, 1);
    top->addLayout(buttons);
    resize(TwipsSize(8400, 4800));

    connect(cmdNext_, &QPushButton::clicked, this, &frmStartWizard::cmdNext_Click);
    connect(cmdPrev_, &QPushButton::clicked, this, &frmStartWizard::cmdPrev_Click);
    connect(cmdWatch_, &QPushButton::clicked, this, &frmStartWizard::cmdWatch_Click);
    connect(cmdAddFiles_, &QPushButton::clicked, this, &frmStartWizard::cmdAddFiles_Click);
    connect(cmdBrowse_, &QPushButton::clicked, this, &frmStartWizard::cmdBrowse_Click);
    Form_Load();
}

void frmStartWizard::Form_Load()
{
    ApplyStyle(this, app_.gStyle);
    sWizardFile = AppPath(app_.appDir) + "text/wizard.txt";
    std::string error;
    pageFile_ = ReadSetupTextFile(sWizardFile, &error);
    // An unreadable file is logged once here. Every page then takes DefaultPageText without
    // further logging, because pageFile_ is empty.
    if (!pageFile_)
        WriteLog(app_, "Wizard texts not read (" + error + "): the built-in texts are used",
                 "ERROR");
    chkAutoGroup_->setChecked(app_.options.gAutoGroup);
    chkScanOnStart_->setChecked(app_.options.gScanOnAppStart);
    // Paging starts at 1, and the two check boxes already show the stored options before the first
    // page appears.
    iCurrPage = 1;
    LoadFirmwareList(cmbFW_, app_, AppPath(app_.appDir) + "text/fw.txt");
    FillDrives();
    LoadPage(iCurrPage);
    UpdateButtons();
}

void frmStartWizard::LoadPage(int& iPage)
{
    // Out of range, the number is decreased by one and nothing is shown: kPages + 1 becomes kPages
    // again. iPage is a reference so that the caller's iCurrPage is corrected.
    if (iPage < 1 || iPage > kPages) {
        --iPage;
        return;
    }
    std::string text = pageFile_ ? ReadPageText(*pageFile_, iPage) : std::string();
    // An empty text falls back to the built-in one; a log entry is written only when a readable
    // file lacks the page.
    if (text.empty()) {
        if (pageFile_)
            WriteLog(app_,
                     "No text for page " + std::to_string(iPage) + " in " + sWizardFile +
                         ": the built-in text is used",
                     "ERROR");
        text = DefaultPageText(iPage);
    }
    // Page 6 gets the no-stick text after a failed search. The last page gets its own text when
    // the selected drive's data is empty, as for the later entry that FillDrives adds.
    if (iPage == 6 && !stickFound_)
        labText(iPage)->setText(QString::fromLatin1(kNoStickPage));
    else if (iPage == kPages && SelectedDrive(drvPSP_).empty())
        labText(iPage)->setText(QString::fromLatin1(kNoStickLastPage));
    else
        labText(iPage)->setText(LabelText(text));
    pages_->setCurrentIndex(iPage - 1);
}

void frmStartWizard::UpdateButtons()
{
    // On the last page Next becomes Finish.
    cmdNext_->setText(iCurrPage == kPages ? QStringLiteral("Finish") : QStringLiteral("Next >>"));
    cmdPrev_->setEnabled(iCurrPage > 1);
    // Finishing hands over to the main window: not while Create Database is running.
    cmdNext_->setEnabled(!(scanning_ && iCurrPage == kPages));
    cmdAddFiles_->setEnabled(!scanning_);
}

void frmStartWizard::cmdNext_Click()
{
    // While a stick search or setup job runs no page turns, whatever the buttons show.
    if (finishing_ || lookingForStick_)
        return;
    switch (iCurrPage) {
    case 5:
        // The page turns once the volumes are looked at (SpecialEvent).
        SpecialEvent();
        return;
    case 8:
        // Page 8 turns only if the folder is valid and its media folders were made; otherwise a
        // message has been shown and the page stays.
        if (!CreateDBFolders())
            return;
        break;
    case kPages:
        // Finish does nothing during a scan, and UpdateButtons also disables it then.
        if (!scanning_)
            WizardFinished();
        return;
    default:
        break;
    }
    ++iCurrPage;
    LoadPage(iCurrPage);
    UpdateButtons();
}

void frmStartWizard::cmdPrev_Click()
{
    if (iCurrPage == 1 || finishing_ || lookingForStick_)
        return;
    --iCurrPage;
    LoadPage(iCurrPage);
    UpdateButtons();
}

void frmStartWizard::cmdWatch_Click()
{
    QWidget* w =
        OnceWindow<frmWatchFolders>(host_.windows(), [this] { return new frmWatchFolders(app_); });
    // The watch-folders window is made through OnceWindow with the host's window list, then shown,
    // raised and activated.
    w->show();
    w->raise();
    w->activateWindow();
}

void frmStartWizard::cmdAddFiles_Click()
{
    if (scanning_)
        return;
    // The adding window is shown first and is closed again on each early return below.
    AddProgress& add = app_.ui().addProgress();
    add.show();
    if (app_.gNoWatchFolders) {
        app_.ui().messageBox(kNoWatchFolders);
        add.close();
        return;
    }
    std::vector<ScanRoot> roots;
    // Each watch folder becomes one scan root with its own filter.
    for (const WatchFolder& wf : app_.gWatchFolders)
        roots.push_back({wf.sPath, WatchFolderFilter(wf)});
    // One scan of all the watch folders: Cancel in the adding window ends all of it.
    QPointer<frmStartWizard> self(this);
    scanJob_ = ScanFolders(app_, std::move(roots), true, app_.options.gAutoGroup, true,
                           [self](bool, std::size_t) {
                               if (!self)
                                   return;
                               self->app_.ui().addProgress().close();
                               self->scanning_ = false;
                               self->scanJob_ = 0;
                               self->UpdateButtons();
                               if (self->closeAfterScan_)
                                   self->close();
                           });
    // A zero id means no scan started: the adding window closes and scanning_ stays false.
    if (!scanJob_) {
        add.close();
        return;
    }
    // Cancel in the adding window cancels by the id captured now; the lambda holds the app state,
    // not the wizard.
    add.onCancel([&app = app_, id = scanJob_] { app.jobs.cancel(id); });
    // Set only once a job exists, so UpdateButtons disables Create Database and the last page's
    // Finish.
    scanning_ = true;
    UpdateButtons();
}

void frmStartWizard::cmdBrowse_Click()
{
    txtFolderPath_->setText(
        BrowseFolder(this, QString(), QStringLiteral("Please select a folder:"), false, true));
}

void frmStartWizard::FillDrives()
{
    FillDriveBox(drvPSP_, app_);
    // Last, so that a stick keeps its place at the top; its data is no drive.
    drvPSP_->addItem(QString::fromLatin1(kLaterEntry), QString());
}

void frmStartWizard::SpecialEvent()
{
    // The drive list is refilled first, so volumes attached since the wizard opened are there when
    // the search selects one.
    FillDrives();
    QPointer<frmStartWizard> self(this);
    const JobId job = StartFindPSPFolderDrive(
        app_,
        [self](const std::optional<std::string>& drive) {
            // Cleared before the page turns, so Next and Back answer again on the new page.
            self->lookingForStick_ = false;
            self->StickLookedFor(drive);
        },
        [self] { return !self.isNull(); });
    if (job == 0)
        return; // closing
    lookingForStick_ = true;
    // Both buttons stay disabled until the result arrives; the UpdateButtons call in
    // StickLookedFor enables them again.
    cmdNext_->setEnabled(false);
    cmdPrev_->setEnabled(false);
}

void frmStartWizard::StickLookedFor(const std::optional<std::string>& drive)
{
    // stickFound_ chooses page 6's text in LoadPage.
    stickFound_ = drive.has_value();
    if (drive) {
        SelectDrive(drvPSP_, *drive);
    } else {
        app_.ui().messageBox(kNoPSPFound);
        // No drive is guessed for the user: the library can be made without one.
        drvPSP_->setCurrentIndex(drvPSP_->count() - 1);
    }
    // Page 5 turns to 6 here, just as Next turns the other pages.
    ++iCurrPage;
    LoadPage(iCurrPage);
    UpdateButtons();
}

bool frmStartWizard::CreateDBFolders()
{
    // Trimmed once: the folder made is the folder stored and scanned.
    const std::string folder(platform::Trim(txtFolderPath_->text().toStdString(), " \t"));
    // Leading and trailing spaces and tabs are gone; an empty or relative path is refused with
    // kNoFolder.
    if (folder.empty() || !std::filesystem::path(folder).is_absolute()) {
        app_.ui().messageBox(kNoFolder);
        return false;
    }
    if (!CreateMediaFolders(app_, folder)) {
        app_.ui().messageBox(kFoldersFailed);
        return false;
    }
    // Stored only once the folders exist; FinishWithStick saves it as the default library path.
    libraryFolder_ = folder;
    app_.ui().messageBox(kFoldersCreated);
    return true;
}

void frmStartWizard::WizardFinished()
{
    const std::string drive = SelectedDrive(drvPSP_);
    // An empty drive, as with the later entry, finishes without writing to any stick.
    if (drive.empty()) {
        FinishWithStick(false);
        return;
    }
    // Finishing waits for the stick job, and the guarded pointer drops the finish if the wizard is
    // gone by then.
    WriteStickFiles(drive, [self = QPointer<frmStartWizard>(this)] {
        if (self)
            self->FinishWithStick(true);
    });
}

void frmStartWizard::FinishWithStick(bool stickChosen)
{
    // The boxes are copied into the options only at finish; moving between pages leaves the
    // options untouched.
    app_.options.gAutoGroup = chkAutoGroup_->isChecked();
    app_.options.gScanOnAppStart = chkScanOnStart_->isChecked();
    app_.options.gFirstTime = false;
    app_.options.gDefaultDBPath = libraryFolder_;
    // Saved at once: the library made here must not depend on this run ending well.
    std::string error;
    // A failed save is logged, and finishing goes on.
    if (!SaveDB(app_, &error, "WIZARD"))
        WriteLog(app_, "Library not saved after the wizard: " + error, "ERROR");
    // Only now is the library saved as it changes.
    app_.autosave.loaded(app_);
    if (!stickChosen)
        app_.ui().messageBox(kStickLater);
    // Set before close, so formUnload does not call CloseApp.
    bWizardDone = true;
    host_.showMainWindow();
    close();
}

void frmStartWizard::SetFinishing(bool finishing)
{
    finishing_ = finishing;
    labWait_->setVisible(finishing);
    cmdNext_->setEnabled(!finishing);
    // Back becomes usable again only above page 1.
    cmdPrev_->setEnabled(!finishing && iCurrPage > 1);
}

void frmStartWizard::WriteStickFiles(const std::string& drive, std::function<void()> written)
{
    DeviceSetupRequest request;
    request.drive = drive;
    request.name = txtName_->text().toStdString();
    request.firmware = cmbFW_->currentText().toStdString();
    // A newly set-up stick starts with an empty save cache.
    request.first = [](const std::string& mountPoint, std::string* error) {
        return WriteEmptySaveCacheAt(mountPoint, error);
    };
    QPointer<frmStartWizard> self(this);
    const JobId job = StartDeviceSetup(
        app_, std::move(request),
        [self, drive, written](const DeviceSetupResult& r) {
            // The finishing state ends before the result is judged, so the buttons work again
            // whatever the outcome.
            self->SetFinishing(false);
            if (r.connection) {
                written();
                return;
            }
            // A drive that is not removable, or a checked drive with a write error, gets a
            // critical message and leaves the wizard on the last page for another choice.
            if (r.check == DriveCheck::NotRemovable) {
                self->app_.ui().messageBox(kWrongDrive, MsgButtons::OK, MsgIcon::Critical);
                return;
            }
            if (r.check == DriveCheck::Ok && !r.error.empty()) {
                self->app_.ui().messageBox(kNotWritten, MsgButtons::OK, MsgIcon::Critical);
                return;
            }
            // A way back when the stick does not come back.
            if (self->app_.ui().messageBox(kRetryConnect, MsgButtons::OKCancel) == MsgAnswer::OK)
                self->WriteStickFiles(drive, written);
        },
        [self] { return !self.isNull(); });
    // Zero means no job started, so the wizard is not put into the finishing state.
    if (job != 0)
        SetFinishing(true);
}

bool frmStartWizard::queryUnload()
{
    if (!scanning_)
        return true;
    // Closed while Create Database runs: the scan is cancelled and the wizard closes
    // once it has stopped.
    closeAfterScan_ = true;
    // A loaded adding window gets its exit box checked. The scan is then cancelled and closing is
    // refused for now; the scan's callback closes the wizard later through closeAfterScan_.
    if (QPointer<frmAdd> add = host_.windows().addIfLoaded())
        add->chkExit()->setChecked(true);
    app_.jobs.cancel(scanJob_);
    return false;
}

void frmStartWizard::formUnload()
{
    // An unfinished wizard leads to CloseApp; a finished one has already handed over to the main
    // window through the host.
    if (!bWizardDone)
        CloseApp(app_, false);
}

} // namespace korvi
