// frmMain: the device views: the device tree with the sub-folders of the stick's music
// and photo folders, a stick folder's files in the item list, and deleting files from
// the stick. Everything that reads or changes the stick runs on a worker thread; its
// result comes back through the event loop, and a result that a newer request or the
// stick's removal has overtaken is dropped.

#include "ui/frm_main.h"

#include "core/app_state.h"
#include "core/background.h"
#include "core/device_files.h"
#include "core/list_texts.h"
#include "core/run_log.h"
#include "ui/category_icons.h"
#include "ui/category_tree.h"
#include "ui/item_list_model.h"
#include "ui/item_list_view.h"

#include <QAction>
#include <QLocale>
#include <QMetaObject>
#include <QSignalBlocker>

#include <algorithm>
#include <filesystem>
#include <set>

namespace korvi {

namespace {

// The result of one worker run in RefreshPSPCats: the sub-folders of the stick's music folder and
// of its photo folder, carried back together so that one queued call fills both branches.
struct DeviceSubFolders {
    std::vector<DeviceFolder> music;
    std::vector<DeviceFolder> photo;
};

// Local UTF-8 conversion for the std::string fields of device folders and rows.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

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
    // Signals are blocked so that rebuilding the tree reports no node changes to its listeners.
    QSignalBlocker quiet(trvPSPCat_);
    trvPSPCat_->clearAll();
    // The keys master, photoall, musicall and videoall are what trvPSPCat_NodeClick matches on.
    // Videos never gets sub-folder nodes.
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

// Rebuilds the fixed nodes at once, then fills the music and photo branches from a worker.
// pspCatsRefreshed is emitted at once when there is no stick, or later when the result lands; it
// is not emitted when the result is dropped.
void frmMain::RefreshPSPCats()
{
    ResetPSPCats();
    // Bumping the counter before the job starts makes every earlier job stale. For example,
    // request 3 finishing after request 4 began sees 3 != 4 and returns.
    const std::uint64_t request = ++pspCatsRequest_;
    if (!app_.device.gPSPConnected) {
        emit pspCatsRefreshed();
        return;
    }
    // The drive path is copied by value, so the worker lambda captures only this path and not
    // app_.
    const std::filesystem::path root = app_.device.gPSPDrive;
    const bool started = deviceJobs_->run<DeviceSubFolders>(
        [root] {
            return DeviceSubFolders{ListDeviceSubFolders(root, kDeviceMusicFolder),
                                    ListDeviceSubFolders(root, kDevicePhotoFolder)};
        },
        [this, request](DeviceSubFolders found) {
            // Posted with QueuedConnection, so the tree is only touched on this object's thread,
            // from the event loop.
            QMetaObject::invokeMethod(
                this,
                [this, request, found = std::move(found)] {
                    // Dropped when a newer refresh has started or the stick went away meanwhile.
                    // ClearDeviceViews also bumps this counter.
                    if (request != pspCatsRequest_ || !app_.device.gPSPConnected)
                        return;
                    QSignalBlocker quiet(trvPSPCat_);
                    auto add = [this](QTreeWidgetItem* parent,
                                      const std::vector<DeviceFolder>& folders, const char* pic) {
                        // The nodes of a branch are built first and then added in a single
                        // addNodes call.
                        QList<QTreeWidgetItem*> nodes;
                        for (const DeviceFolder& f : folders)
                            nodes << CategoryTree::makeNode(Q(f.path), Q(f.name),
                                                            CategoryIcon(QString::fromLatin1(pic)));
                        trvPSPCat_->addNodes(parent, nodes);
                    };
                    add(nodPSPMusic, found.music, "music");
                    add(nodPSPPhotos, found.photo, "photo");
                    nodPSPRoot->setExpanded(true);
                    emit pspCatsRefreshed();
                },
                Qt::QueuedConnection);
        });
    // With no thread, the fixed nodes stay and pspCatsRefreshed is not emitted; only the run log
    // records the failure.
    if (!started)
        WriteLog(app_, "The PSP's folders could not be read: no thread", "PSP");
}

// Maps the chosen node to a stick folder and a list type. Photos gives type 0, Music type 5 and
// Videos type 3, each with its media folder under the drive root. A photo or music sub-node uses
// its own key, which RefreshPSPCats set to the folder's path.
void frmMain::trvPSPCat_NodeClick(QTreeWidgetItem* Node)
{
    if (!Node || !app_.device.gPSPConnected)
        return;
    const QString key = CategoryTree::keyOf(Node);
    const QString parent = CategoryTree::keyOf(Node->parent());
    const std::filesystem::path root = app_.device.gPSPDrive;
    std::string folder;
    int type = -1;
    if (key == QLatin1String("photoall")) {
        folder = DeviceMediaFolder(root, kDevicePhotoFolder).string();
        type = 0;
    } else if (key == QLatin1String("musicall")) {
        folder = DeviceMediaFolder(root, kDeviceMusicFolder).string();
        type = 5;
    } else if (key == QLatin1String("videoall")) {
        folder = DeviceMediaFolder(root, kDeviceVideoFolder).string();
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
    FillListFromPSP(folder, type);
    // mnuPSPDel_Click reads this to decide whether the files it deletes are videos (type 3).
    iCurrListType = type;
}

void frmMain::FillListFromPSP(const std::string& strFolder, int iMediaType)
{
    // Marks the list as a stick listing; the result handler, mnuPSPDel_Click and ClearDeviceViews
    // all check it.
    bShowingPSP = true;
    grdItemsModel_->clearRows();
    grdItemsModel_->addRow({}, QStringLiteral("Loading..."));
    const std::uint64_t request = ++pspListRequest_;

    // The formats and the data-file path are copied here, on this thread, so the worker reads
    // nothing from AppState. The shared_ptr copy keeps the tag cache alive for the whole run.
    DeviceListContext context{app_.gMusicFormats, app_.gVideoFormats, app_.gPhotoFormats,
                              app_.device.gDataFilePath};
    std::shared_ptr<DeviceTagCache> tags = pspTags_;
    const std::filesystem::path folder = strFolder;
    const bool started = deviceJobs_->run<std::vector<DeviceFileRow>>(
        [folder, iMediaType, context = std::move(context), tags] {
            return ListDeviceFolder(folder, iMediaType, context, *tags);
        },
        [this, request](std::vector<DeviceFileRow> rows) {
            QMetaObject::invokeMethod(
                this,
                [this, request, rows = std::move(rows)] {
                    // A newer listing, a library list or the stick's removal came first.
                    if (request != pspListRequest_ || !bShowingPSP)
                        return;
                    ItemListModel* m = grdItemsModel_;
                    m->clearRows();
                    // Sizes are formatted with the current locale's decimal point.
                    const std::string point = QLocale().decimalPoint().toStdString();
                    // columnOf gives a negative index for a column the current layout lacks, and
                    // put then skips it. This lets one loop serve the columns of every folder
                    // kind.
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
                    emit pspListFilled();
                },
                Qt::QueuedConnection);
        });
    // Without a thread, even the Loading row is removed and the list is left empty; pspListFilled
    // is not emitted.
    if (!started)
        grdItemsModel_->clearRows();
}

// Asks for confirmation, collects the path of every selected row and deletes on a worker. Only
// rows whose paths come back in result.deleted leave the list.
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
    // Without a path column nothing names the files, so the click does nothing.
    if (cPath < 0)
        return;
    QModelIndexList selected = grdItems_->selectionModel()->selectedRows();
    // Sorted from the bottom row up; the paths vector keeps that order for DeleteDeviceFiles.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    std::vector<std::string> paths;
    for (const QModelIndex& i : selected) {
        const std::string p = grdItemsModel_->text(i.row(), cPath).toStdString();
        // Rows with an empty path are skipped; if none are left, no job is started.
        if (!p.empty())
            paths.push_back(p);
    }
    if (paths.empty())
        return;

    const std::filesystem::path root = app_.device.gPSPDrive;
    // Fixed now from the list type, before the worker runs, so a later listing cannot change it.
    const bool videos = iCurrListType == 3;
    const std::string dataFile = app_.device.gDataFilePath;
    deviceJobs_->run<DeviceDeleteResult>(
        [root, paths, videos, dataFile] {
            return DeleteDeviceFiles(root, paths, videos, dataFile);
        },
        [this](DeviceDeleteResult result) {
            QMetaObject::invokeMethod(
                this,
                [this, result = std::move(result)] {
                    // Looked up again because another listing may have changed the column layout
                    // while the worker ran.
                    const int column = grdItemsModel_->columnOf(QStringLiteral("path"));
                    if (bShowingPSP && column >= 0) {
                        const std::set<std::string> gone(result.deleted.begin(),
                                                         result.deleted.end());
                        // Walks from the last row down, so removeRowAt does not shift rows still
                        // to be checked. For example, with rows 2 and 3 gone, removing row 3 first
                        // leaves row 2 in place.
                        for (int row = grdItemsModel_->rowCount() - 1; row >= 0; --row)
                            if (gone.count(grdItemsModel_->text(row, column).toStdString()))
                                grdItemsModel_->removeRowAt(row);
                    }
                    for (const std::string& f : result.failed)
                        WriteLog(app_, "Not deleted from the PSP: " + f, "PSP");
                    // Every failure is logged above, and one message box then lists all of them
                    // together.
                    if (!result.failed.empty()) {
                        std::string text = "These files could not be deleted from the PSP:";
                        for (const std::string& f : result.failed)
                            text += "\n" + f;
                        app_.ui().messageBox(text, MsgButtons::OK, MsgIcon::Exclamation);
                    }
                    RefreshPSPStatus();
                    emit pspFilesDeleted();
                },
                Qt::QueuedConnection);
        });
}

// Clears the cached tags, makes any pending tree result stale and rebuilds the fixed nodes. The
// list is emptied, and its pending result made stale, only while it shows the stick; bShowingPSP
// itself is not reset here.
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
