// frmMain: the thumbnail of the selected videos (imgThumb), the thumbnail window and the
// add-homebrew window.

#include "ui/main_window/frm_main.h"

#include "controls/twips.h"
#include "core/library/app_state.h"
#include "core/library/thumbnails.h"
#include "ui/dialogs/frm_add_hb.h"
#include "ui/dialogs/frm_thumb.h"
#include "ui/dialogs/qt_host.h"
#include "ui/views/item_list_model.h"
#include "ui/views/item_list_view.h"

#include <QAction>
#include <QEvent>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <filesystem>

namespace korvi {

namespace {

// Sends the thumbnail picture's mouse moves to the window.
class MouseMoveFilter : public QObject {
public:
    MouseMoveFilter(QObject* parent, std::function<void()> moved)
        : QObject(parent), moved_(std::move(moved))
    {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove)
            moved_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> moved_;
};

// The left edge of the item list's focused row and its top, in the coordinates of
// `parent`; false without such a row.
bool SelectedRowPlace(const ItemListView* list, const ItemListModel* model, const QWidget* parent,
                      QPoint* place)
{
    const int row = list->focusedRow();
    if (row < 0)
        return false;
    const QRect r = list->visualRect(model->index(row, 0));
    if (!r.isValid())
        return false;
    const QPoint top = list->viewport()->mapTo(parent, r.topLeft());
    *place = QPoint(list->x() + r.left(), top.y());
    return true;
}

} // namespace

void frmMain::SetupPictures()
{
    if (QAction* a = menuAction(QStringLiteral("mnuThumbnail")))
        connect(a, &QAction::triggered, this, &frmMain::mnuThumbnail_Click);
    if (QAction* a = menuAction(QStringLiteral("mnuAddHomebrew")))
        connect(a, &QAction::triggered, this, &frmMain::mnuAddHomebrew_Click);
    imgThumb_->setMouseTracking(true);
    imgThumb_->installEventFilter(new MouseMoveFilter(imgThumb_, [this] { imgThumb_MouseMove(); }));
}

// --- Thumbnails ------------------------------------------------------------------------

void frmMain::mnuThumbnail_Click()
{
    GetSelectedDBIDs(sSelectedIDs);
    if (sSelectedIDs.front().empty())
        return;
    AssignThumbnail(sSelectedIDs);
}

bool frmMain::CheckForMultiThumbs(const std::vector<std::string>& sDBIDs,
                                  std::string* sThumbPath) const
{
    return korvi::CheckForMultiThumbs(app_.gDBDoc, sDBIDs, sThumbPath);
}

void frmMain::AssignThumbnail(const std::vector<std::string>& sDBIDs)
{
    if (sDBIDs.empty())
        return;
    if (!IsLoaded(frmThumb_)) {
        QPointer<frmMain> self(this);
        frmThumb_ = new frmThumb(app_, [self](const std::vector<std::string>& ids) {
            if (!self)
                return;
            self->LoadThumbnail(self->CheckForMultiThumbs(ids) ? "multi" : ids.front());
        });
        host_.windows().noteLoaded(frmThumb_, true);
    }
    std::string common;
    bool mixed = false;
    if (sDBIDs.size() == 1)
        common = app_.gDBDoc.GetDBItemElement(sDBIDs.front(), "thumbpath");
    else
        mixed = CheckForMultiThumbs(sDBIDs, &common);
    frmThumb_->GetNewThumbPath(common, sDBIDs, mixed);
}

void frmMain::LoadThumbnail(const std::string& sDBID)
{
    const int mode = app_.options.gVidThumbMode;
    if (mode <= 1)
        return;
    const ThumbnailPick pick = ThumbnailToShow(app_, sDBID);
    const auto uiPicture = [this](const char* name) {
        return QPixmap(QString::fromStdString((app_.appDir / name).string()));
    };
    // The item's own file may lie on a disk that stops answering: it is read by a job,
    // and the no-thumbnail placeholder stands in until it comes.
    const std::uint64_t token = thumbLoad_.next();
    const QPixmap picture = pick.itemFile ? uiPicture(kNoThumbPicture)
                                          : QPixmap(QString::fromStdString(pick.path.string()));

    if (mode == 2 || mode == 4) {
        // The transfer list makes room for the thumbnail under it.
        if (imgThumb_->isHidden())
            ExpandSyncGrid(false);
        if (mode == 4)
            imgThumb_->move(shpThumb_->pos());
    } else if (mode == 3) {
        QPoint row;
        if (SelectedRowPlace(grdItems_, grdItemsModel_, imgThumb_->parentWidget(), &row))
            imgThumb_->move(row.x(), row.y() + TwipsToPixelsY(360, this));
    }
    imgThumb_->setPixmap(picture);
    imgThumb_->show();
    imgThumb_->raise();
    if (!pick.itemFile)
        return;

    QPointer<frmMain> self(this);
    JobHooks hooks;
    // Dropped once another selection (or a click in the tree) asked for another picture.
    hooks.wanted = [self, token] { return self && self->thumbLoad_.isCurrent(token); };
    app_.jobs.submitFor<QImage>(
        JobRunner::kPool,
        [file = QString::fromStdString(pick.path.string())](JobContext&) {
            // Only a regular file is read: a pipe or a device would never end the read.
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file.toStdString(), ec))
                return QImage();
            return QImageReader(file).read();
        },
        [self, uiPicture](QImage image) {
            // A thumbnail file that is missing or no readable picture counts as missing.
            self->imgThumb_->setPixmap(image.isNull() ? uiPicture(kThumbErrorPicture)
                                                      : QPixmap::fromImage(image));
        },
        std::move(hooks));
}

void frmMain::imgThumb_MouseMove()
{
    if (app_.options.gVidThumbMode != 3)
        return;
    QPoint row;
    if (!SelectedRowPlace(grdItems_, grdItemsModel_, imgThumb_->parentWidget(), &row))
        return;
    // Out of the pointer's way: above the row, then below it again.
    if (!bThumbAside)
        imgThumb_->move(row.x(), row.y() - imgThumb_->height() + TwipsToPixelsY(160, this));
    else
        imgThumb_->move(row.x(), row.y() + TwipsToPixelsY(360, this));
    bThumbAside = !bThumbAside;
}

// --- Add homebrew ----------------------------------------------------------------------

void frmMain::mnuAddHomebrew_Click()
{
    if (!IsLoaded(frmAddHB_)) {
        // The homebrew view is refilled once the game is in the library.
        frmAddHB_ = new frmAddHB(app_, [&host = host_] { host.fillList(); });
        host_.windows().noteLoaded(frmAddHB_, true);
    }
    frmAddHB_->show();
    frmAddHB_->raise();
    frmAddHB_->activateWindow();
}

} // namespace korvi
