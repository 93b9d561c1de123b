#pragma once
// frmMain, the main window: the library and device category trees in the left
// column, the item list in the middle (with the tile grid and the save-data manager on the
// same place), the transfer list with its two buttons at the right, the logo and the
// "PSP Status" frame underneath, the menus and pop-up menus, and the two timers (the
// one-second device poll and the minute counter of the timed scan).
//
// The controls are placed from the window's outer size by ComputeMainLayout
// (ui/main_window/frm_main_layout.h). The three views of the middle (item list, tile grid,
// save-data manager) share one rectangle and one of them is on show at a time.
//
// The handlers are spread over files by topic: frm_main.cpp (controls, load, layout,
// unload), frm_main_menus.cpp (menus and their commands), frm_main_device.cpp (timers,
// device poll and status), frm_main_tree.cpp (the library category tree),
// frm_main_list.cpp (the item list, its editing and its pop-up menu),
// frm_main_pictures.cpp (thumbnails and the add-homebrew window), frm_main_sync.cpp (the
// transfer list and the capacity bar), frm_main_tiles.cpp (the tile grid and its pop-up
// menu), frm_main_scan.cpp (Add Folder and the watch-folder scan),
// frm_main_item_commands.cpp (the item list's commands that change the library),
// frm_main_psp.cpp (the device views), frm_main_saves.cpp (the save-data manager),
// frm_main_setup.cpp (the set-up windows), frm_main_archive.cpp (adding zip and RAR
// archives), send_to_psp.cpp (sending the transfer list to the stick).

#include "core/library/host.h"
#include "core/library/item_model.h"
#include "core/library/jobs.h"
#include "core/library/list_texts.h"
#include "core/library/transfer_errors.h"
#include "saves/view/save_manager.h"
#include "ui/main_window/frm_main_layout.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvi {

class frmAddHB;
class frmThumb;

struct AppState;
struct DevicePollResult;
enum class DevicePoll;
class DeviceTagCache;
class CategoryTree;
class HBGrid;
class ItemListModel;
class ItemListView;
class QtHost;
class SyncListModel;
class SyncListView;

class frmMain : public QMainWindow, public MainWindowRefresh {
    Q_OBJECT
public:
    // Builds the window and runs its load (Form_Load); the window is not shown yet.
    frmMain(AppState& app, QtHost& host, QWidget* parent = nullptr);
    ~frmMain() override;

    // --- Controls --------------------------------------------------------------------
    QWidget* picCatBack() const { return picCatBack_; }
    CategoryTree* trvCat() const { return trvCat_; }
    QWidget* picPSPCatBack() const { return picPSPCatBack_; }
    CategoryTree* trvPSPCat() const { return trvPSPCat_; }
    ItemListView* grdItems() const { return grdItems_; }
    ItemListModel* grdItemsModel() const { return grdItemsModel_; }
    HBGrid* hbgHBItems() const { return hbgHBItems_; }
    SaveManager* svmSaves() const { return svmSaves_; }
    SyncListView* grdSync() const { return grdSync_; }
    SyncListModel* grdSyncModel() const { return grdSyncModel_; }
    QPushButton* cmdSend() const { return cmdSend_; }
    QPushButton* cmdClear() const { return cmdClear_; }
    QPushButton* cmdAddGame() const { return cmdAddGame_; }
    QLabel* imgThumb() const { return imgThumb_; }
    QWidget* shpThumb() const { return shpThumb_; }
    QLabel* imgLogo() const { return imgLogo_; }
    QGroupBox* fraPSPStat() const { return fraPSPStat_; }
    QLabel* labPSPStatus() const { return labPSPStatus_; }
    QTimer* tmrBack() const { return tmrBack_; }
    QTimer* tmrPSP() const { return tmrPSP_; }
    // The four pop-up menus (never in the menu bar).
    QMenu* mnuRMB() const { return mnuRMB_; }
    QMenu* mnuPSPRMB() const { return mnuPSPRMB_; }
    QMenu* mnuCats() const { return mnuCats_; }
    QMenu* mnuHB() const { return mnuHB_; }
    // A menu entry, sub-menu entry or separator by its control name ("mnuAddFile").
    QAction* menuAction(const QString& name) const;

    // --- Window-level state shared by the window's views and commands ----------------
    int iCurrListType = -1;
    bool bShowingPSP = false;
    bool bThumbAside = false;
    bool bShowingItems = false;
    std::vector<std::string> sSelectedIDs{std::string()};
    std::string sLastClickedKey;
    TransferErrors InvalidFiles;

    // Nodes of the trees (SetupCats): the device tree's four fixed nodes, and the fixed
    // category nodes of the library tree.
    QTreeWidgetItem* nodPSPRoot = nullptr;
    QTreeWidgetItem* nodPSPPhotos = nullptr;
    QTreeWidgetItem* nodPSPMusic = nullptr;
    QTreeWidgetItem* nodPSPVideos = nullptr;
    QTreeWidgetItem* nodGames = nullptr;
    QTreeWidgetItem* nodMagazines = nullptr;
    QTreeWidgetItem* nodPhotoGenre = nullptr;
    QTreeWidgetItem* nodPhotoAlbums = nullptr;
    QTreeWidgetItem* nodArtist = nullptr;
    QTreeWidgetItem* nodAlbum = nullptr;
    QTreeWidgetItem* nodMusicGenre = nullptr;
    QTreeWidgetItem* nodPlaylists = nullptr;
    QTreeWidgetItem* nodVideoSeries = nullptr;
    QTreeWidgetItem* nodVideoGenre = nullptr;
    QTreeWidgetItem* nodHomebrew = nullptr;
    QTreeWidgetItem* nodSaves = nullptr;
    QTreeWidgetItem* nodDemos = nullptr;

    // The minute counter of the timed scan and the minute it scans at: the watch
    // folders' delay (UpdateBackTickTarget). While the target is 0 nothing counts.
    int gBackTick = 0;
    int gBackTickTarget = 0;
    void UpdateBackTickTarget();

    // --- Operations of this window ------------------------------------------------------
    void SetupTimer();
    // The layout from the current outer size (Form_Resize); nothing while minimised.
    void Form_Resize();
    // The layout last applied, and the outer size (twips) it was computed from.
    const MainLayout& layout() const { return layout_; }
    int outerWidthTwips() const { return outerW_; }
    int catWidthTwips() const { return catWidth_; } // the left column's width
    int outerHeightTwips() const { return outerH_; }
    // Sizes the window so that its outer size is `w` by `h` twips.
    void resizeOuterTwips(int w, int h);

    // Exit (mnuExit_Click) and the close box (Form_Unload): the log window closes and
    // CloseApp(True) saves the database, unloads every window and ends the event loop.
    void Form_Unload();

    // --- Device status and the left column (what the window needs now) ----
    // "<name> Connected" or "No PSP Connected", and the capacity bar; then, while a
    // stick is connected, its space is read again by a job whose answer redraws the bar
    // (the stick's space changed: a transfer or a deletion ended).
    void RefreshPSPStatus();
    // The same from what is known, reading nothing (the stick was just connected or
    // removed).
    void ShowPSPStatus();
    // The status text alone, the capacity bar left as it is.
    void ShowStatusText();
    // The left column split for the device tree (True) or given to the library tree.
    void ShowPSPCats(bool bYes);
    // The transfer list expanded (True, thumbnail hidden) or collapsed over the thumbnail.
    void ExpandSyncGrid(bool bYesNo);
    // The capacity bar from the stick's space as last read (never looking at the stick
    // itself) and the transfer list; hidden with `bHideBar`, while no stick is connected
    // or while its space is unknown. Called whenever either changes.
    void RefreshSizeBar(bool bHideBar = false);
    // The status text's place: the design's, the frame's whole width; while the bar's
    // figures show at its ends, the room between them.
    void PlaceStatusText();
    static QString PSPStatusText(bool connected, const std::string& pspName);

    // --- The library category tree (frm_main_tree.cpp) --------------------------------
    // Both trees' fixed nodes.
    void SetupCats();
    // The value and group nodes of the library tree, rebuilt from the database.
    void RefreshCats();
    // RefreshCats once the event being handled has returned.
    void RefreshCatsSoon();
    // The device tree with its sub-folder nodes (frm_main_psp.cpp).
    void RefreshPSPCats();
    // Tree events: a node chosen by the user; before and after a caption edit (true
    // refuses the edit); item-list rows dropped on a node; a node selected by the
    // right button.
    void trvCat_NodeClick(QTreeWidgetItem* Node);
    bool trvCat_BeforeLabelEdit(QTreeWidgetItem* Node);
    void trvCat_AfterLabelEdit(QTreeWidgetItem* Node, const QString& NewString);
    void trvCat_DragDrop(QTreeWidgetItem* Node);
    void trvCat_NodeEvent(QTreeWidgetItem* Node);
    // Selects a node without choosing it (no list is filled).
    void SelectNodeQuietly(QTreeWidgetItem* Node);

    // --- The item list (frm_main_list.cpp) -------------------------------------------
    // The columns of base type 0, 3 or 5.
    void SetupItemList(int itemtype);
    // Fills the view for a list type, or for a filter key ("filter_5_artist_A").
    void FillList(int iType, const std::string& sFilterString = {});
    void FillListFromGroup(const std::string& sGroupDBID);
    void JumpToGroup(const std::string& sDBID);
    // The keys of the selected rows in list order; one empty element when none.
    void GetSelectedDBIDs(std::vector<std::string>& sDBIDs) const;
    // The distinct values of one field as a value list.
    void FillListWithElement(const std::string& sElement, int iMediaType);
    // True for the columns shown read-only: path, dims, size, format.
    bool SubItemIsLocked(int iSubItem) const;
    // The tile grid's events: a tile dragged, a tile clicked.
    void hbgHBItems_IconDragStart(const std::string& sDBID);
    void hbgHBItems_ItemClick(int iButton, const std::string& sDBID);

    // --- The device views (frm_main_psp.cpp) -----------------------------------------
    // The device tree's four fixed nodes, nothing else.
    void ResetPSPCats();
    void trvPSPCat_NodeClick(QTreeWidgetItem* Node);
    // Lists a stick folder's files in the item list: "Loading..." at once, the rows when
    // the folder has been read (off this thread).
    // `mediaFolder`: list that device folder of the stick (its spelling there is found by
    // the job) instead of `strFolder`.
    void FillListFromPSP(const std::string& strFolder, int iMediaType,
                         std::string_view mediaFolder = {});
    // "Delete from PSP" of the device list's pop-up menu.
    void mnuPSPDel_Click();
    // The device tree back to its fixed nodes and a device list on show emptied: the
    // stick is gone.
    void ClearDeviceViews();

    // --- The transfer list (frm_main_sync.cpp) -----------------------------------------
    // Adds an item (refusals go to InvalidFiles) and redraws the capacity bar.
    void AddToTransferList(const std::string& sDBID);
    // The listed ids in row order; one empty element when none.
    void FormSyncList(std::vector<std::string>& sSyncList) const;
    // The listed items' total size in bytes.
    std::uint64_t GetSizeOfSyncList() const;
    void cmdSend_Click();
    void cmdClear_Click();
    void grdSync_KeyDown(int key);
    // Rows dropped onto the list: the items of sSelectedIDs.
    void grdSync_DragDrop();
    // A save dropped onto the list, or rows while the saves are on show: saves move
    // between the two sides of the save-data manager, and the user is told so.
    void TellHowSavesMove();
    // "Add to Transfer List" of the item list's and of the tile grid's pop-up menu.
    void mnuAddToTransfer_Click();
    void mnuHBTransfer_Click();

    // --- Folder scans (frm_main_scan.cpp) ---------------------------------------------
    void mnuAddFolder_Click();
    void mnuBackScan_Click();
    // A watch-folder scan began or ended: the scan timer and the scan commands follow.
    void BackScanRunning(bool running);
    // A folder scan or an archive import is under way.
    bool ScanRunning() const;
    // After a scan or an import added items: the tree and the list show them.
    void ShowScanResults();

    // --- Commands of the item list's pop-up menu (frm_main_item_commands.cpp) ---------
    // Sets the column (0 = first) of every selected item to one typed value.
    void MultiTagEdit(int iSubItemClicked);

    // --- Timers -------------------------------------------------------------------------
    // One step of the device poll (tmrPSP, every second): the volumes are looked at by a
    // job while the window goes on; the result comes back through the event loop
    // (devicePolled; on an arrival once the stick's saves are read too). Never yields to the event
    // loop itself, and starts no step while the one before is still running.
    void tmrPSP_Timer();
    // One minute of the timed scan (tmrBack).
    void tmrBack_Timer();

    // --- Menu commands of this window ---------------------------------------------------
    void mnuAddDemo_Click();
    void mnuAddFile_Click();
    void mnuAddZipFile_Click(); // frm_main_archive.cpp
    void ImportNextArchive();
    void mnuExit_Click();
    void mnuShowLog_Click();
    void mnuAbout_Click();
    void mnuHBDel_Click();
    // The set-up windows (frm_main_setup.cpp).
    void mnuWatchFolders_Click();
    void mnuSetupPSP_Click();
    // The device set-up wrote and connected a stick: the window shows it as a poll that
    // found it would, with its own saves.
    void ShowStickSetUp();
    void mnuOptions_Click();

    // --- Thumbnails and the add-homebrew window (frm_main_pictures.cpp) -----------------
    void AssignThumbnail(const std::vector<std::string>& sDBIDs);
    bool CheckForMultiThumbs(const std::vector<std::string>& sDBIDs,
                             std::string* sThumbPath = nullptr) const;
    void LoadThumbnail(const std::string& sDBID);
    void mnuThumbnail_Click();
    void mnuAddHomebrew_Click();
    QPointer<frmThumb> thumbWindow() const { return frmThumb_; }
    QPointer<frmAddHB> addHBWindow() const { return frmAddHB_; }

signals:
    // The minute counter reached its target: the timed scan of the watch folders is due
    // (PublicStuff.RunBackScan, folder scanning, joins here).
    void backScanDue();
    // A step of the device poll has been taken into the state and the window (on an
    // arrival: and the stick's saves have been read).
    void devicePolled();
    // The device tree's folders, a device folder's rows, a deletion from the stick have
    // reached the window.
    void pspCatsRefreshed();
    void pspListFilled();
    void pspFilesDeleted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // --- MainWindowRefresh: what core asks of the window, through QtHost -------------
    void refreshCats() override { RefreshCats(); }
    void refreshPSPCats() override { RefreshPSPCats(); }
    void refreshPSPStatus() override { RefreshPSPStatus(); }
    // After a homebrew item was added.
    void fillList() override { FillList(9); }
    void backScanRunning(bool running) override { BackScanRunning(running); }

    void BuildControls();
    void BuildMenus();
    void Form_Load();
    void ApplyLayout(const MainLayout& l);
    void ApplyLeftColumn(const MainLayout& l);
    void ApplySyncColumn(const MainLayout& l);
    // The minimum size: the layout's minimum outer size less the window frame.
    void UpdateMinimumSize();
    // Starts a poll step whose result goes to ApplyDevicePoll; `atLoad`: the step that
    // looks for a stick already there when the window opens.
    void StartPollStep(bool atLoad);
    DevicePoll ApplyDevicePoll(const DevicePollResult& r);
    // The connected stick into the window: status, device tree, saves (`savesRead` runs
    // once they are read or that was given up).
    void ShowConnectedStick(std::function<void()> savesRead = {});
    void BuildItemList();
    void BuildSyncList();
    void BuildCapacityBar();
    // cmdAddGame in the tile grid's band, as wide as its caption.
    void PlaceAddGameButton();
    // The stick's free bytes while one is connected and answers.
    std::optional<std::uint64_t> PSPFreeBytes();
    void AddIdsToTransferList(const std::vector<std::string>& ids);
    void BuildTileGrid();
    // The save-data manager (frm_main_saves.cpp): made, filled for the "saves" list,
    // the library's saves folder scanned, the stick's saves loaded or let go.
    void BuildSaveManager();
    void FillSaves();
    void ScanLibrarySaves();
    // Connected: the stick's saves are read by a job; `ended` runs when it has ended.
    void LoadDeviceSaves(bool connected, std::function<void()> ended = {});
    void ConnectTree();
    void ConnectItemList();
    void ConnectDeviceViews();
    // Item-list events.
    void grdItems_ItemClick(int row, Qt::MouseButton button, bool plain);
    void grdItems_DblClick();
    void grdItems_AfterEdit(int row, int column, const QString& oldText, const QString& newText);
    void grdItems_KeyDown(int key);
    void grdItems_MouseUp(Qt::MouseButton button, QPoint pos);
    void PopupItemMenu();
    void ConnectFolderScans();
    void EnableScanCommands();
    void ConnectItemCommands();
    void NewGroup(ItemType type);
    void mnuRemFromGroup_Click();
    void DeleteSelected(bool bDeleteFiles);
    // The ids (last first) leave the library and the list; their files go in a job,
    // whose progress window shows once the job has run for a while.
    void DeleteWithFiles(const std::vector<std::string>& ids);
    void mnuDelGroup_Click();
    void ShowOneView(QWidget* view);
    void SetEditingMode(bool on);
    void SetupPictures();
    void imgThumb_MouseMove();

    AppState& app_;
    QtHost& host_;

    QWidget* client_ = nullptr;
    QWidget* picCatBack_ = nullptr;
    CategoryTree* trvCat_ = nullptr;
    QWidget* picPSPCatBack_ = nullptr;
    CategoryTree* trvPSPCat_ = nullptr;
    ItemListView* grdItems_ = nullptr;
    ItemListModel* grdItemsModel_ = nullptr;
    HBGrid* hbgHBItems_ = nullptr;
    SaveManager* svmSaves_ = nullptr;
    SyncListView* grdSync_ = nullptr;
    SyncListModel* grdSyncModel_ = nullptr;
    QPushButton* cmdSend_ = nullptr;
    QPushButton* cmdClear_ = nullptr;
    QPushButton* cmdAddGame_ = nullptr;
    QLabel* imgThumb_ = nullptr;
    QWidget* shpThumb_ = nullptr;
    QLabel* imgLogo_ = nullptr;
    QGroupBox* fraPSPStat_ = nullptr;
    QLabel* labPSPStatus_ = nullptr;
    QLabel* imgPGBDummy_ = nullptr;
    QLabel* imgFull_ = nullptr;
    QLabel* imgEmpty_ = nullptr;
    QLabel* imgProject_ = nullptr;
    QLabel* labFull_ = nullptr;
    QLabel* labEmpty_ = nullptr;
    QLabel* labFullSpace_ = nullptr;
    QLabel* labEmptySpace_ = nullptr;
    QTimer* tmrBack_ = nullptr;
    QTimer* tmrPSP_ = nullptr;

    QMenu* mnuRMB_ = nullptr;
    QMenu* mnuPSPRMB_ = nullptr;
    QMenu* mnuCats_ = nullptr;
    QMenu* mnuHB_ = nullptr;

    MainLayout layout_;
    int outerW_ = 0;
    int outerH_ = 0;
    bool thumbVisible_ = false;             // the transfer list is collapsed over the thumbnail
    QWidget* splCat_ = nullptr;             // the bar that widens the left column
    int catWidth_ = main_design::kCatWidth; // the left column's width as last dragged
    int dragCatWidth_ = 0;                  // its width when the drag began
    QSize frameExtra_;                      // outer size less the window's own size (pixels)
    bool unloading_ = false;
    bool shownOnce_ = false;
    bool refreshCatsQueued_ = false;
    bool importing_ = false;      // archive imports are under way, one job after another
    QStringList pendingArchives_; // chosen archives still to import
    QPointer<frmThumb> frmThumb_;
    QPointer<frmAddHB> frmAddHB_;
    // The newest thumbnail read: a picture read for a selection that has changed since is
    // dropped.
    JobGeneration thumbLoad_;
    bool addingFolder_ = false;
    std::size_t scanItemsBefore_ = 0; // the library's items when a watch-folder scan began
    // Tags of music on the stick, kept while it stays connected.
    std::shared_ptr<DeviceTagCache> pspTags_;
    // Which device-tree and device-list request is the newest: older results are dropped.
    std::uint64_t pspCatsRequest_ = 0;
    std::uint64_t pspListRequest_ = 0;
    // Last member: goes first, so that no result of the stick reaches a half-gone window.
};

} // namespace korvi
