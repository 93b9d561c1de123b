// frmMain: the device views: the device tree with the sub-folders of the stick's music
// and photo folders, a stick folder's files in the item list, and deleting files from
// the stick. Everything that reads or changes the stick runs as a job: reads on the
// stick's read queue, deletions on the stick's queue (after any transfer to it); the
// result comes back through the event loop, and a result that a newer request or the
// stick's removal has overtaken is dropped.

#include "ui/main_window/frm_main.h"

#include "controls/qt_text.h"
#include "core/library/app_state.h"
#include "core/library/jobs.h"
#include "core/library/list_texts.h"
#include "core/library/run_log.h"
#include "core/stick/device_files.h"
#include "ui/views/category_icons.h"
#include "ui/views/category_tree.h"
#include "ui/views/item_list_model.h"
#include "ui/views/item_list_view.h"

#include <QAction>
#include <QLocale>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>
#include <filesystem>
#include <set>

namespace korvi {

namespace {

struct DeviceSubFolders {
    std::vector<DeviceFolder> music;
    std::vector<DeviceFolder> photo;
};

} // namespace

void frmMain::ConnectDeviceViews()
{
    // Every choice reads the node's folder, also a click on the node already selected.
    connect(trvPSPCat_, &CategoryTree::nodeChosen, this, &frmMain::trvPSPCat_NodeClick);
    connect(menuAction(QStringLiteral("mnuPSPDel")), &QAction::triggered, this,
            &frmMain::mnuPSPDel_Click);
}

void frmMain::ResetPSPCats()
{
    QSignalBlocker quiet(trvPSPCat_);
    trvPSPCat_->clearAll();
    nodPSPRoot = trvPSPCat_->addNode(nullptr, QStringLiteral("master"), QStringLiteral("PSP"),
                                     CategoryIcon(QStringLiteral("psp")));
    nodPSPPhotos =
        trvPSPCat_->addNode(nodPSPRoot, QStringLiteral("photoall"), QStringLiteral("Photos"),
                            CategoryIcon(QStringLiteral("photo")));
    nodPSPMusic =
        trvPSPCat_->addNode(nodPSPRoot, QStringLiteral("musicall"), QStringLiteral("Music"),
                            CategoryIcon(QStringLiteral("music")));
    nodPSPVideos =
        trvPSPCat_->addNode(nodPSPRoot, QStringLiteral("videoall"), QStringLiteral("Videos"),
                            CategoryIcon(QStringLiteral("video")));
    nodPSPRoot->setExpanded(true);
}

void frmMain::RefreshPSPCats()
{
    ResetPSPCats();
    const std::uint64_t request = ++pspCatsRequest_;
    if (!app_.device.gPSPConnected) {
        emit pspCatsRefreshed();
        return;
    }
    const std::filesystem::path root = app_.device.gPSPDrive;
    QPointer<frmMain> self(this);
    JobHooks hooks;
    hooks.wanted = [self, request] {
        return self && request == self->pspCatsRequest_ && self->app_.device.gPSPConnected;
    };
    const JobId started = app_.jobs.submitFor<DeviceSubFolders>(
        JobRunner::StickReadQueue(root.string()),
        [root](JobContext&) {
            return DeviceSubFolders{ListDeviceSubFolders(root, kDeviceMusicFolder),
                                    ListDeviceSubFolders(root, kDevicePhotoFolder)};
        },
        [self](DeviceSubFolders found) {
            QSignalBlocker quiet(self->trvPSPCat_);
            auto add = [&](QTreeWidgetItem* parent, const std::vector<DeviceFolder>& folders,
                           const char* pic) {
                QList<QTreeWidgetItem*> nodes;
                for (const DeviceFolder& f : folders)
                    nodes << CategoryTree::makeNode(Q(f.path), Q(f.name),
                                                    CategoryIcon(QString::fromLatin1(pic)));
                self->trvPSPCat_->addNodes(parent, nodes);
            };
            add(self->nodPSPMusic, found.music, "music");
            add(self->nodPSPPhotos, found.photo, "photo");
            self->nodPSPRoot->setExpanded(true);
            emit self->pspCatsRefreshed();
        },
        std::move(hooks));
    if (!started)
        WriteLog(app_, "The PSP's folders could not be read: the program is closing", "PSP");
}

void frmMain::trvPSPCat_NodeClick(QTreeWidgetItem* Node)
{
    if (!Node || !app_.device.gPSPConnected)
        return;
    const QString key = CategoryTree::keyOf(Node);
    const QString parent = CategoryTree::keyOf(Node->parent());
    // A kind's own folder is found on the stick by the listing job (its spelling there
    // is looked up, which may wait on the stick); a sub-folder's node holds its path.
    std::string folder;
    std::string_view mediaFolder;
    int type = -1;
    if (key == QLatin1String("photoall")) {
        mediaFolder = kDevicePhotoFolder;
        type = 0;
    } else if (key == QLatin1String("musicall")) {
        mediaFolder = kDeviceMusicFolder;
        type = 5;
    } else if (key == QLatin1String("videoall")) {
        mediaFolder = kDeviceVideoFolder;
        type = 3;
    } else if (parent == QLatin1String("photoall")) {
        folder = key.toStdString();
        type = 0;
    } else if (parent == QLatin1String("musicall")) {
        folder = key.toStdString();
        type = 5;
    } else {
        return; // the root, or nothing of the stick
    }
    // The list's columns are those of the folder kind before any row arrives, and the
    // list is the view on show (not the tile grid or the save-data manager).
    ShowOneView(grdItems_);
    SetupItemList(type);
    FillListFromPSP(folder, type, mediaFolder);
    iCurrListType = type;
}

void frmMain::FillListFromPSP(const std::string& strFolder, int iMediaType,
                              std::string_view mediaFolder)
{
    bShowingPSP = true;
    grdItemsModel_->clearRows();
    grdItemsModel_->addRow({}, QStringLiteral("Loading..."));
    const std::uint64_t request = ++pspListRequest_;

    DeviceListContext context{app_.gMusicFormats, app_.gVideoFormats, app_.gPhotoFormats,
                              app_.device.gDataFilePath};
    std::shared_ptr<DeviceTagCache> tags = pspTags_;
    const std::filesystem::path root = app_.device.gPSPDrive;
    const std::filesystem::path folder = strFolder;
    const std::string media(mediaFolder);
    QPointer<frmMain> self(this);
    JobHooks hooks;
    // A newer listing, a library list or the stick's removal came first.
    hooks.wanted = [self, request] {
        return self && request == self->pspListRequest_ && self->bShowingPSP;
    };
    const JobId started = app_.jobs.submitFor<std::vector<DeviceFileRow>>(
        JobRunner::StickReadQueue(root.string()),
        [root, folder, media, iMediaType, context = std::move(context), tags](JobContext&) {
            const std::filesystem::path where =
                media.empty() ? folder : DeviceMediaFolder(root, media);
            return ListDeviceFolder(where, iMediaType, context, *tags);
        },
        [self](std::vector<DeviceFileRow> rows) {
            ItemListModel* m = self->grdItemsModel_;
            m->clearRows();
            const std::string point = QLocale().decimalPoint().toStdString();
            const int cArtist = m->columnOf(QStringLiteral("artist"));
            const int cAlbum = m->columnOf(QStringLiteral("album"));
            const int cFormat = m->columnOf(QStringLiteral("format"));
            const int cSize = m->columnOf(QStringLiteral("size"));
            const int cPath = m->columnOf(QStringLiteral("path"));
            const int cDims = m->columnOf(QStringLiteral("dims"));
            auto put = [m](int row, int column, const std::string& text) {
                if (column >= 0)
                    m->setText(row, column, Q(text));
            };
            for (const DeviceFileRow& r : rows) {
                const int row = m->addRow(r.key, Q(r.text));
                put(row, cArtist, r.artist);
                put(row, cAlbum, r.album);
                put(row, cFormat, r.format);
                put(row, cSize, ItemSizeText(std::to_string(r.bytes), point));
                put(row, cPath, r.path);
                put(row, cDims, r.dims);
            }
            emit self->pspListFilled();
        },
        std::move(hooks));
    if (!started)
        grdItemsModel_->clearRows();
}

void frmMain::mnuPSPDel_Click()
{
    if (!bShowingPSP)
        return;
    if (!app_.device.gPSPConnected) {
        app_.ui().messageBox("PSP is not connected", MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    if (app_.ui().messageBox("This will remove the file(s) from the PSP, are you sure?",
                             MsgButtons::YesNo, MsgIcon::Question, "Confirm Delete",
                             MsgAnswer::No) != MsgAnswer::Yes)
        return;
    const int cPath = grdItemsModel_->columnOf(QStringLiteral("path"));
    if (cPath < 0)
        return;
    QModelIndexList selected = grdItems_->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    std::vector<std::string> paths;
    for (const QModelIndex& i : selected) {
        const std::string p = grdItemsModel_->text(i.row(), cPath).toStdString();
        if (!p.empty())
            paths.push_back(p);
    }
    if (paths.empty())
        return;

    const std::filesystem::path root = app_.device.gPSPDrive;
    const bool videos = iCurrListType == 3;
    const std::string dataFile = app_.device.gDataFilePath;
    // On the stick's queue: after a transfer to the stick under way, never beside it, as
    // both rewrite the device data file.
    QPointer<frmMain> self(this);
    JobHooks hooks;
    hooks.wanted = [self] { return !self.isNull(); };
    app_.jobs.submitFor<DeviceDeleteResult>(
        JobRunner::StickQueue(root.string()),
        [root, paths, videos, dataFile](JobContext&) {
            return DeleteDeviceFiles(root, paths, videos, dataFile);
        },
        [self](DeviceDeleteResult result) {
            ItemListModel* m = self->grdItemsModel_;
            const int column = m->columnOf(QStringLiteral("path"));
            if (self->bShowingPSP && column >= 0) {
                const std::set<std::string> gone(result.deleted.begin(), result.deleted.end());
                for (int row = m->rowCount() - 1; row >= 0; --row)
                    if (gone.count(m->text(row, column).toStdString()))
                        m->removeRowAt(row);
            }
            AppState& app = self->app_;
            for (const std::string& f : result.failed)
                WriteLog(app, "Not deleted from the PSP: " + f, "PSP");
            if (!result.failed.empty()) {
                std::string text = "These files could not be deleted from the PSP:";
                for (const std::string& f : result.failed)
                    text += "\n" + f;
                app.ui().messageBox(text, MsgButtons::OK, MsgIcon::Exclamation);
            }
            self->RefreshPSPStatus();
            emit self->pspFilesDeleted();
        },
        std::move(hooks));
}

void frmMain::ClearDeviceViews()
{
    pspTags_->clear();
    ++pspCatsRequest_;
    ResetPSPCats();
    if (bShowingPSP) {
        ++pspListRequest_;
        grdItemsModel_->clearRows();
    }
}

} // namespace korvi
