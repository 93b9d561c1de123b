/*
 * Runs the Add Homebrew dialog: a folder is picked or typed, a background job reads it, the
 * answers fill the form, and OK checks the form and hands the saving to another job. DetectAndFill
 * starts the reading; its job returns a FolderLook, which TakeLook applies. looks_ tokens drop the
 * answer of any look that a newer look has replaced or that outlives the window. detectedPath_,
 * looking_, detected_ and okAfterLook_ tie the two steps together, so an OK given before the
 * current path's look has finished is held and then replayed by TakeLook. SaveData renames the
 * folders for the two-folder format, measures the folder and adds the game to the database through
 * AppState.
 */
#include "ui/dialogs/frm_add_hb.h"

#include "controls/browse_folder.h"
#include "controls/qt_text.h"
#include "controls/style_apply.h"
#include "controls/twips.h"
#include "core/library/adding.h"
#include "core/library/app_state.h"
#include "readers/pbp.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// Shown in the disabled short-name box when the detected format uses a single folder.
constexpr const char* kNoShortName = "NO SHORT NAME NEEDED";
constexpr const char* kFormatSingle = "V1.0 / V2.X / GTA Exploit";
constexpr const char* kFormatPair = "V1.5 / KXPloit";

// Leading and trailing whitespace is removed, so a path or name made only of spaces counts as
// empty.
std::string Trimmed(const QLineEdit* box)
{
    return box->text().trimmed().toStdString();
}

template <class T> T* Make(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text)
{
    auto* l = Make<QLabel>(parent, name);
    l->setText(QString::fromLatin1(text));
    return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text)
{
    auto* b = Make<QPushButton>(parent, name);
    b->setText(QString::fromLatin1(text));
    return b;
}

// A JPEG made from the package and read for its preview.
struct HBPic {
    std::string path; // empty: the package has no such picture, or it was not made
    QImage image;
};

// Makes the icon's or the background's JPEG in `sFolderPath` and reads it for the
// preview. Runs on a worker: touches nothing but the folder.
HBPic GetPic(const std::string& sEBOOTPath, const std::string& sFolderPath, HBPicture which,
             std::vector<std::string>& errors)
{
    std::string error;
    // Any error from making the picture is appended to `errors` for the log; the image is loaded
    // only when a path came back, so a missing picture leaves a null image.
    HBPic pic{MakeHomebrewPicture(sEBOOTPath, sFolderPath, which, &error).string(), {}};
    if (!error.empty())
        errors.push_back(error);
    if (!pic.path.empty())
        pic.image.load(Q(pic.path));
    return pic;
}

} // namespace

// What a job read from a picked folder.
struct frmAddHB::FolderLook {
    // format.ebootFound decides the rest: when it is false, the title, the pictures and the errors
    // stay empty.
    HBFormat format;
    std::string title;
    HBPic icon, back;
    std::vector<std::string> errors; // for the log
};

frmAddHB::frmAddHB(AppState& app, std::function<void()> added, QWidget* parent)
    : KorviWindow(parent), app_(app), added_(std::move(added))
{
    setObjectName(QStringLiteral("frmAddHB"));
    setWindowTitle(QStringLiteral("Add Homebrew"));

    Frame1_ = Make<QGroupBox>(this, "Frame1");
    Label7_ = MakeLabel(Frame1_, "Label7",
                        "Specify the homebrew folder path first, and most of the other fields "
                        "should fill out automatically");
    Label7_->setWordWrap(true);
    QLabel* label1 = MakeLabel(Frame1_, "Label1", "Homebrew Folder Path");
    txtPath_ = Make<QLineEdit>(Frame1_, "txtPath");
    txtPath_->setMinimumWidth(TwipsToPixelsX(4800));
    cmdPathBrowse_ = MakeButton(Frame1_, "cmdPathBrowse", "Browse...");
    QLabel* label2 = MakeLabel(Frame1_, "Label2", "Name");
    txtName_ = Make<QLineEdit>(Frame1_, "txtName");
    QLabel* label4 = MakeLabel(Frame1_, "Label4", "Detected Format");
    txtFormat_ = Make<QLineEdit>(Frame1_, "txtFormat");
    QLabel* label3 = MakeLabel(Frame1_, "Label3", "Short Name");
    txtShortname_ = Make<QLineEdit>(Frame1_, "txtShortname");
    QLabel* label5 = MakeLabel(Frame1_, "Label5", "Icon Path");
    txtIconPath_ = Make<QLineEdit>(Frame1_, "txtIconPath");
    cmdIconBrowse_ = MakeButton(Frame1_, "cmdIconBrowse", "Browse...");
    QLabel* label6 = MakeLabel(Frame1_, "Label6", "Background Path");
    txtBackPath_ = Make<QLineEdit>(Frame1_, "txtBackPath");
    cmdBackBrowse_ = MakeButton(Frame1_, "cmdBackBrowse", "Browse...");
    // The console shows the icon at 144 by 80 and the background at 480 by 272; the
    // previews are half that size for the background.
    picIcon_ = Make<QLabel>(Frame1_, "picIcon");
    picIcon_->setFixedSize(144, 80);
    picIcon_->setFrameShape(QFrame::Box);
    picIcon_->setScaledContents(true);
    picBack_ = Make<QLabel>(Frame1_, "picBack");
    picBack_->setFixedSize(240, 136);
    picBack_->setFrameShape(QFrame::Box);
    picBack_->setScaledContents(true);

    auto* grid = new QGridLayout(Frame1_);
    grid->addWidget(Label7_, 0, 0, 1, 3);
    // The label and box pairs fill rows 1 to 6 in order, so the browse buttons on rows 1, 5 and 6
    // sit beside the path, icon and background boxes, and the previews take row 7.
    const std::pair<QLabel*, QWidget*> rows[] = {
        {label1, txtPath_},      {label2, txtName_},     {label4, txtFormat_},
        {label3, txtShortname_}, {label5, txtIconPath_}, {label6, txtBackPath_},
    };
    int row = 1;
    for (const auto& [label, box] : rows) {
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    }
    grid->addWidget(cmdPathBrowse_, 1, 2);
    grid->addWidget(cmdIconBrowse_, 5, 2);
    grid->addWidget(cmdBackBrowse_, 6, 2);
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(picIcon_, 0, Qt::AlignTop);
    pictures->addWidget(picBack_, 0, Qt::AlignTop);
    pictures->addStretch(1);
    grid->addLayout(pictures, row, 0, 1, 3);

    cmdOK_ = MakeButton(this, "cmdOK", "OK");
    cmdOK_->setDefault(true);
    cmdCancel_ = MakeButton(this, "cmdCancel", "Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Frame1_);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdPathBrowse_, &QPushButton::clicked, this, &frmAddHB::cmdPathBrowse_Click);
    connect(cmdOK_, &QPushButton::clicked, this, &frmAddHB::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmAddHB::cmdCancel_Click);
    // A path typed by hand is looked at as a browsed one is, once the typing is done.
    connect(txtPath_, &QLineEdit::editingFinished, this, [this] {
        const std::string path = Trimmed(txtPath_);
        // Skipped when the path is empty or is the one already looked at, so leaving the box
        // unchanged does not start another read.
        if (!path.empty() && path != detectedPath_)
            DetectAndFill(path);
    });
    Form_Load();
}

void frmAddHB::Form_Load()
{
    ApplyStyle(this, app_.gStyle);
    // The detail boxes and picture buttons stay disabled until a look finds an EBOOT.PBP; the name
    // box stays editable.
    for (QWidget* w : std::initializer_list<QWidget*>{txtFormat_, txtShortname_, txtIconPath_,
                                                      txtBackPath_, cmdIconBrowse_, cmdBackBrowse_})
        w->setEnabled(false);
}

// Forwards to the library function of the same name, as GetPrimaryName below does.
std::string frmAddHB::GetShortName(const std::string& sName)
{
    return korvi::GetShortName(sName);
}

std::string frmAddHB::GetPrimaryName(const std::string& sSecName)
{
    return korvi::GetPrimaryName(sSecName);
}

void frmAddHB::cmdPathBrowse_Click()
{
    const QString folder = BrowseFolder(this, Q(app_.options.gDefaultDBPath),
                                        QStringLiteral("Select the homebrew folder"), false, false);
    // An empty result leaves the form as it was.
    if (folder.isEmpty())
        return;
    txtPath_->setText(folder);
    DetectAndFill(folder.toStdString());
}

void frmAddHB::DetectAndFill(const std::string& sPath, bool thenOK)
{
    // Set before the job starts, so that cmdOK_Click and the editingFinished handler see this path
    // as the one being looked at.
    detectedPath_ = sPath;
    okAfterLook_ = thenOK;
    looking_ = true;
    // Any earlier look is cancelled and a new token is taken: wanted then refuses the results of
    // an older token or of a closed window, and ended clears looking_ only for the current look.
    app_.jobs.cancel(lookJob_);
    const std::uint64_t token = looks_.next();
    QPointer<frmAddHB> self(this);
    JobHooks hooks;
    hooks.wanted = [self, token] { return self && self->looks_.isCurrent(token); };
    // On a read failure the form is emptied and marked as not detected, so a later OK reads the
    // folder again.
    hooks.failed = [this](const std::string& what) {
        looking_ = false;
        detected_ = false;
        ClearDetails();
        app_.ui().messageBox("The homebrew folder could not be read.\n" + what, MsgButtons::OK,
                             MsgIcon::Exclamation);
    };
    hooks.ended = [self, token] {
        if (self && self->looks_.isCurrent(token))
            self->looking_ = false;
    };
    lookJob_ = app_.jobs.submitFor<FolderLook>(
        JobRunner::kAddFilesQueue,
        [sPath](JobContext&) {
            FolderLook look;
            look.format = korvi::DetectHBFormat(sPath);
            if (!look.format.ebootFound)
                return look;
            const std::string eboot = look.format.ebootPath.string();
            look.icon = GetPic(eboot, sPath, HBPicture::Icon, look.errors);
            look.back = GetPic(eboot, sPath, HBPicture::Background, look.errors);
            look.title = GetPBPSFOValue(look.format.ebootPath, "TITLE");
            return look;
        },
        [this](FolderLook look) { TakeLook(std::move(look)); }, std::move(hooks));
    // No job id means nothing was queued; looking_ is cleared so that OK is not held for an answer
    // that never comes.
    if (!lookJob_)
        looking_ = false;
}

void frmAddHB::TakeLook(FolderLook look)
{
    looking_ = false;
    for (const std::string& error : look.errors)
        WriteLog(app_, error, "Add Homebrew");
    format_ = std::move(look.format);
    detected_ = format_.ebootFound;
    // No package was found: the details are emptied and the user is shown the folder that was
    // searched, and a held OK does not go on, because okAfterLook_ is acted on only further down.
    if (!detected_) {
        ClearDetails();
        app_.ui().messageBox("No EBOOT.PBP was found in " +
                                 format_.ebootPath.parent_path().string() +
                                 ".\nSelect the folder of the homebrew game.",
                             MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    FillHBDetails(look);
    // An OK given while this look ran goes on now, with the form filled.
    if (okAfterLook_)
        cmdOK_Click();
}

void frmAddHB::ClearDetails()
{
    for (QLineEdit* box : {txtName_, txtFormat_, txtShortname_, txtIconPath_, txtBackPath_})
        box->clear();
    // The short-name box is disabled too, which SaveData reads as the single-folder format.
    txtShortname_->setEnabled(false);
    picIcon_->clear();
    picBack_->clear();
}

void frmAddHB::FillHBDetails(const FolderLook& look)
{
    // iFormat 0 is the single-folder format, which needs no short name; any other value is the
    // pair format, whose short name is proposed from format_.name and can be edited.
    if (format_.iFormat == 0) {
        txtFormat_->setText(QString::fromLatin1(kFormatSingle));
        txtShortname_->setText(QString::fromLatin1(kNoShortName));
        txtShortname_->setEnabled(false);
    } else {
        txtFormat_->setText(QString::fromLatin1(kFormatPair));
        txtShortname_->setText(Q(GetShortName(format_.name)));
        txtShortname_->setEnabled(true);
    }
    const auto show = [](QLabel* box, QLineEdit* pathBox, const HBPic& pic) {
        pathBox->setText(Q(pic.path));
        // A null image (no picture, or one that did not load) clears the preview, while the path
        // box still shows whatever path came back.
        if (pic.image.isNull())
            box->clear();
        else
            box->setPixmap(QPixmap::fromImage(pic.image));
    };
    show(picIcon_, txtIconPath_, look.icon);
    show(picBack_, txtBackPath_, look.back);
    txtName_->setText(Q(look.title));
    for (QWidget* w : std::initializer_list<QWidget*>{txtIconPath_, txtBackPath_, cmdIconBrowse_,
                                                      cmdBackBrowse_})
        w->setEnabled(true);
}

void frmAddHB::cmdOK_Click()
{
    // While a save is running, further OKs are ignored.
    if (saving_)
        return;
    // A path typed and not yet looked at is looked at now, and OK goes on with the answer;
    // so does an OK while the folder is being read.
    const std::string path = Trimmed(txtPath_);
    // For example, a path typed with OK clicked at once differs from detectedPath_, so a look
    // starts with thenOK set and this returns; TakeLook then calls here again with a matching path
    // and looking_ false. When the look for this path is already running, as one started by
    // editingFinished, OK is only marked to run after it.
    if (!path.empty() && (path != detectedPath_ || looking_)) {
        if (path == detectedPath_)
            okAfterLook_ = true;
        else
            DetectAndFill(path, true);
        return;
    }
    if (Trimmed(txtName_).empty() || path.empty()) {
        app_.ui().messageBox(
            "Ensure that a valid path is present, and that you have entered a name");
        return;
    }
    // Looked at again: the package may have been put there since (else the user is told
    // again why the folder is refused).
    if (!detected_) {
        DetectAndFill(path, true);
        return;
    }
    if (format_.iFormat == 1) {
        const std::string shortName = Trimmed(txtShortname_);
        // Only the pair format is checked: both the short name and the short name followed by %
        // must pass as folder names.
        if (!IsValidFolderName(shortName) || !IsValidFolderName(shortName + "%")) {
            app_.ui().messageBox("Enter a short name that can be the name of one folder: not "
                                 "empty, without / \\ : * ? \" < > |",
                                 MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
    }
    SaveData();
}

void frmAddHB::SaveData()
{
    const std::string name = Trimmed(txtName_);
    const std::string path = Trimmed(txtPath_);
    const std::string icon = Trimmed(txtIconPath_);
    const std::string back = Trimmed(txtBackPath_);
    // Whether the format is the pair is read from the short-name box being enabled, as
    // FillHBDetails or ClearDetails left it; this picks the stored format, 1.5 or 1.0.
    const bool pair = txtShortname_->isEnabled();
    const std::string shortName = pair ? Trimmed(txtShortname_) : std::string();
    const std::string format = pair ? "1.5" : "1.0";
    struct Saved {
        // Starts true, so a single-folder game, which skips the renaming, still has its size
        // measured.
        bool renamed = true;
        std::string error;
        std::uint64_t size = 0;
    };
    // saving_ and the disabled OK block a second save; ended restores both whatever the outcome,
    // as long as the window still exists.
    saving_ = true;
    cmdOK_->setEnabled(false);
    QPointer<frmAddHB> self(this);
    JobHooks hooks;
    hooks.wanted = [self] { return !self.isNull(); };
    hooks.failed = [this](const std::string& what) {
        app_.ui().messageBox("The homebrew game could not be added.\n" + what, MsgButtons::OK,
                             MsgIcon::Exclamation);
    };
    hooks.ended = [self] {
        if (!self)
            return;
        self->saving_ = false;
        self->cmdOK_->setEnabled(true);
    };
    const JobId id = app_.jobs.submitFor<Saved>(
        JobRunner::kAddFilesQueue,
        [hb = format_, pair, shortName, path](JobContext&) {
            Saved saved;
            if (pair)
                saved.renamed = korvi::Rename15Folders(hb, shortName, &saved.error);
            // Taken after the renaming and with the new pictures.
            if (saved.renamed)
                saved.size = FolderSize(path);
            return saved;
        },
        [this, name, path, format, icon, back, shortName](Saved saved) {
            if (!saved.renamed) {
                app_.ui().messageBox("The folders could not be renamed.\n" + saved.error,
                                     MsgButtons::OK, MsgIcon::Exclamation);
                return;
            }
            AddHomebrewToDB(app_, name, path, format, saved.size, icon, back, shortName);
            // The callback is copied before close(), so the call does not depend on the window's
            // members once it has closed.
            auto added = added_;
            close();
            if (added)
                added();
        },
        std::move(hooks));
    // When the job could not be queued, saving_ and OK are put back here.
    if (!id) {
        saving_ = false;
        cmdOK_->setEnabled(true);
    }
}

void frmAddHB::formUnload()
{
    // Called as the window unloads: the running look is cancelled and every token is invalidated,
    // so a result still on its way is no longer wanted.
    app_.jobs.cancel(lookJob_);
    looks_.invalidate();
}

void frmAddHB::cmdCancel_Click()
{
    close();
}

} // namespace korvi
