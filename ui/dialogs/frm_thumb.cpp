/*
 * Lets the user turn a picture into a thumbnail and give that path to one or several library
 * items. GetNewThumbPath resets the window for a new set of ids and shows it. cmdBrowse_Click
 * converts the chosen picture in a pool job, and the result reaches ThumbnailMade only while the
 * Browse's `making_` token is still current. sNewThumbPath_ holds a file made here and not yet
 * accepted, and DiscardPending deletes it. OK writes the "thumbpath" element of every id and keeps
 * the file; formUnload invalidates the token and discards the file.
 */
#include "ui/dialogs/frm_thumb.h"

#include "controls/file_dialog.h"
#include "controls/qt_text.h"
#include "controls/style_apply.h"
#include "controls/twips.h"
#include "core/library/app_state.h"
#include "core/library/thumbnails.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <QPointer>
#include <filesystem>
#include <system_error>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// Whitespace-only text counts as empty, both for the file the dialog returns and for the path box
// at OK.
bool IsBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

} // namespace

frmThumb::frmThumb(AppState& app, std::function<void(const std::vector<std::string>&)> assigned,
                   QWidget* parent)
    : KorviWindow(parent), app_(app), assigned_(std::move(assigned))
{
    setObjectName(QStringLiteral("frmThumb"));
    setWindowTitle(QStringLiteral("Assign Thumbnail"));

    Label1_ = new QLabel(QStringLiteral("Thumbnail Path"), this);
    Label1_->setObjectName(QStringLiteral("Label1"));
    txtPath_ = new QLineEdit(this);
    txtPath_->setObjectName(QStringLiteral("txtPath"));
    txtPath_->setMinimumWidth(TwipsToPixelsX(4200));
    cmdBrowse_ = new QPushButton(QStringLiteral("Browse..."), this);
    cmdBrowse_->setObjectName(QStringLiteral("cmdBrowse"));
    imgThumb_ = new QLabel(this);
    imgThumb_->setObjectName(QStringLiteral("imgThumb"));
    // The preview keeps the thumbnail's size, the same size ShowPreview scales pictures to.
    imgThumb_->setFixedSize(kThumbWidth, kThumbHeight);
    imgThumb_->setAlignment(Qt::AlignCenter);
    imgThumb_->setFrameShape(QFrame::Box);
    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));

    auto* path = new QHBoxLayout;
    path->addWidget(txtPath_, 1);
    path->addWidget(cmdBrowse_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Label1_);
    top->addLayout(path);
    top->addWidget(imgThumb_, 0, Qt::AlignHCenter);
    top->addLayout(buttons);
    // The window takes its layout's size hint and cannot be resized by the user.
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdBrowse_, &QPushButton::clicked, this, &frmThumb::cmdBrowse_Click);
    connect(cmdOK_, &QPushButton::clicked, this, &frmThumb::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmThumb::cmdCancel_Click);
    Form_Load();
}

void frmThumb::Form_Load()
{
    ApplyStyle(this, app_.gStyle);
}

// An unreadable file gives a null pixmap, which is not scaled and leaves the preview blank.
// Scaling ignores the aspect ratio, so any picture is stretched to exactly kThumbWidth by
// kThumbHeight.
void frmThumb::ShowPreview(const std::string& path, bool scaled)
{
    QPixmap picture(Q(path));
    if (scaled && !picture.isNull())
        picture = picture.scaled(kThumbWidth, kThumbHeight, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    imgThumb_->setPixmap(picture);
}

// Three cases: mixed shows the multi placeholder with an empty box; an existing regular file is
// previewed and put in the box; otherwise the no-thumbnail placeholder shows, but the given text
// stays in the box. For example, "" with mixed false leaves the box empty, and OK then stores ""
// for each id.
std::string frmThumb::GetNewThumbPath(const std::string& sCurrThumbPath,
                                      const std::vector<std::string>& sDBIDsToMod, bool mixed)
{
    // A thumbnail made (or being made) for the ids before is not theirs to keep.
    making_.invalidate();
    // A file made for the earlier ids and never accepted is deleted, so it cannot be stored for
    // the new ones.
    DiscardPending();
    sThumbDBIDs_ = sDBIDsToMod;
    mixed_ = mixed;
    // With `ec`, a failing is_regular_file check counts as "not a file" instead of throwing.
    std::error_code ec;
    if (mixed) {
        ShowPreview((app_.appDir / kMultiThumbPicture).string(), false);
        txtPath_->clear();
    } else if (!sCurrThumbPath.empty() && fs::is_regular_file(sCurrThumbPath, ec)) {
        ShowPreview(sCurrThumbPath, true);
        txtPath_->setText(Q(sCurrThumbPath));
    } else {
        ShowPreview((app_.appDir / kNoThumbPicture).string(), false);
        txtPath_->setText(Q(sCurrThumbPath));
    }
    show();
    raise();
    activateWindow();
    // The chosen path is delivered through `assigned_` after OK, not through this return value.
    return {};
}

std::string frmThumb::ConvertToTHM(const std::string& sSourcePic, std::string* error)
{
    return korvi::ConvertToTHM(app_, sSourcePic, error);
}

std::string frmThumb::GetNextFreeThumbName() const
{
    return korvi::GetNextFreeThumbName(app_);
}

// symlink_status keeps a symlink at that path from being followed, and only a regular file is
// removed. The path is forgotten either way.
void frmThumb::DiscardPending()
{
    if (sNewThumbPath_.empty())
        return;
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(sNewThumbPath_, ec)))
        fs::remove(sNewThumbPath_, ec);
    sNewThumbPath_.clear();
}

void frmThumb::cmdBrowse_Click()
{
    QStringList photo;
    for (const std::string& ext : app_.gPhotoFormats)
        photo << Q(ext);
    OpenFileRequest req;
    req.owner = this;
    req.filter = BuildThumbnailFilter(photo);
    req.filterIndex = 1;
    req.title = QStringLiteral("Select thumbnail file");
    req.multiSelect = false;
    req.fileMustExist = true;
    const QStringList chosen = VBGetOpenFileName(req);
    if (chosen.isEmpty() || IsBlank(chosen.first()))
        return;

    // A large picture takes a while to read and scale: a job of the picture pool does
    // it, and Browse and OK wait for it.
    struct Made {
        std::string path, error;
    };
    // The job captures only these copies, not the window.
    const fs::path folder = ThumbnailFolder(app_);
    const std::string source = chosen.first().toStdString();
    // A later Browse, GetNewThumbPath or closing the window makes this token stale.
    const std::uint64_t token = making_.next();
    cmdBrowse_->setEnabled(false);
    cmdOK_->setEnabled(false);
    // The QPointer goes null if the window is destroyed, so both callbacks check it before
    // touching widgets.
    QPointer<frmThumb> self(this);
    JobHooks hooks;
    hooks.ended = [self] {
        if (!self)
            return;
        self->cmdBrowse_->setEnabled(true);
        self->cmdOK_->setEnabled(true);
    };
    const JobId id = app_.jobs.submitFor<Made>(
        JobRunner::kPool,
        [folder, source](JobContext&) {
            Made m;
            m.path = korvi::ConvertToTHM(folder, source, &m.error);
            return m;
        },
        [self, token](Made m) {
            if (!self || !self->making_.isCurrent(token)) {
                // The window closed or started afresh: nothing will use the file.
                std::error_code ec;
                if (!m.path.empty())
                    fs::remove(m.path, ec);
                return;
            }
            self->ThumbnailMade(m.path, m.error);
        },
        std::move(hooks));
    // A zero id means the job was not submitted, so the buttons are enabled again here.
    if (!id) {
        cmdBrowse_->setEnabled(true);
        cmdOK_->setEnabled(true);
    }
}

void frmThumb::ThumbnailMade(const std::string& made, const std::string& error)
{
    if (made.empty()) {
        // The pending thumbnail and the preview stay as they were.
        app_.ui().messageBox("The picture could not be made into a thumbnail.\n" + error,
                             MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // The earlier pending thumbnail is deleted before the new one replaces it. A user's own file
    // is never held in sNewThumbPath_, so it is never deleted.
    DiscardPending();
    sNewThumbPath_ = made;
    ShowPreview(made, true);
    txtPath_->setText(Q(made));
}

// Three cases: mixed with a blank box stores nothing; a blank box otherwise stores "" for every
// id; any other text is stored as it stands. For example, three ids, not mixed, with a box of
// spaces: each id gets an empty "thumbpath".
void frmThumb::cmdOK_Click()
{
    const QString text = txtPath_->text();
    // A mixed selection keeps each video's own thumbnail unless a path was given.
    if (!(mixed_ && IsBlank(text))) {
        const std::string value = IsBlank(text) ? std::string() : text.toStdString();
        for (const std::string& id : sThumbDBIDs_)
            app_.gDBDoc.SetDBItemElement(id, "thumbpath", value);
    }
    // The thumbnail is in use now: it stays.
    sNewThumbPath_.clear();
    // The ids and the callback are copied before close(), so the call below reads nothing from the
    // window once it has closed.
    const std::vector<std::string> ids = sThumbDBIDs_;
    auto assigned = assigned_;
    close();
    // The callback runs only when one was given and there was at least one id.
    if (assigned && !ids.empty())
        assigned(ids);
}

void frmThumb::cmdCancel_Click()
{
    close();
}

void frmThumb::formUnload()
{
    // Cancel and the title bar's close box alike: nothing is stored, and a thumbnail made
    // here and not taken is removed (one still being made, when it arrives).
    making_.invalidate();
    DiscardPending();
}

} // namespace korvi
