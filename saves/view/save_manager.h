#pragma once
// SaveManager, the save-data manager: the library's saves ("DB", left) and the
// stick's saves ("PSP", right) side by side, one scroll bar for both. Each list is a
// game row per game followed, while the game is expanded, by a row per save.
//
// A save is copied across by dragging its icon onto the other list's header label or
// through its row's pop-up menu, and deleted through that menu. Commands name a save
// by its folder path, never by its row, and each copy or deletion redraws the list it
// changed. The copies and the deletions on the stick run as jobs on the stick's queue
// while the copy window shows their progress (closing it cancels the copy); meanwhile
// the other commands and drops are refused.
//
// The control draws nothing by itself: loading (LoadLocalSaves, LoadPSPSaves) does not
// redraw; RefreshLocal, RefreshPSP, RefreshAll and ToggleGameExpand do.

#include "core/library/app_state.h"
#include "core/library/jobs.h"
#include "saves/save_cache.h"
#include "saves/save_commands.h"
#include "saves/save_records.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QScrollBar;

namespace korvi {

class PropertyBag;
class SaveListPanel;
class frmCopySave;

class SaveManager : public QWidget {
    Q_OBJECT
public:
    // The MIME type of a save being dragged: "<side>\n<folder path>", side 0 for the
    // library and 1 for the stick.
    static constexpr const char* kSaveMimeType = "application/x-korvi-save";
    static QMimeData* SaveMimeData(int side, const std::string& path);
    // What dragging row `row` of one side (true: the library) carries; nullptr for a row
    // that holds no save. The caller owns it.
    QMimeData* RowMimeData(bool library, int row) const;

    explicit SaveManager(AppState& app, QWidget* parent = nullptr);
    ~SaveManager() override;

    // --- Public methods -----------------------------------------------------------
    // Rebuilds the library's list from the database (no redraw).
    void LoadLocalSaves();
    void RefreshLocal();
    // Sets the scroll range for the taller of the two lists.
    void SetupScroll();
    // Loads the stick's list (through its cache, kept in step) as a job on the stick's
    // queue, so that the stick is read away from the window; no redraw. `loaded` runs when
    // the list has been taken in, `ended` after it in any case (also when the load was
    // dropped). Without a stick the user is told "PSP is not connected". A newer load, or
    // DropPSPSavesLoad (the stick went), drops a load under way.
    void LoadPSPSaves(std::function<void()> loaded, std::function<void()> ended = {});
    void DropPSPSavesLoad() { pspLoad_.invalidate(); }
    void RefreshAll();
    // The stick's list, or "No PSP Connected" while no stick is connected.
    void RefreshPSP();

    // --- Stored settings ------------------------------------------------------------
    // The height of every row in twips (1575 unless set); rows take it at their next
    // redraw. IconHeight and IconWidth are stored and restored only: rows draw their
    // icons at the design's size.
    int BarHeight() const { return barHeight_; }
    void setBarHeight(int twips);
    int IconHeight() const { return iconHeight_; }
    void setIconHeight(int v);
    int IconWidth() const { return iconWidth_; }
    void setIconWidth(int v);
    // "BarHeight" (default 1575), "IconHeight" (44) and "IconWidth" (80), 16-bit each:
    // read when the host restores the control (a value that is no 16-bit number counts
    // as absent) and written with those defaults when it saves it.
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // --- Controls -----------------------------------------------------------------
    QWidget* picHead() const { return picHead_; }
    QLabel* labLocal() const { return labLocal_; }
    QLabel* labPSP() const { return labPSP_; }
    QScrollBar* vscScroll() const { return vscScroll_; }
    SaveListPanel* picLocal() const { return picLocal_; }
    SaveListPanel* picPSP() const { return picPSP_; }
    QLabel* labNoPSP() const { return labNoPSP_; }
    QMenu* mnuLocalRMB() const { return mnuLocalRMB_; }
    QMenu* mnuPSPRMB() const { return mnuPSPRMB_; }
    QAction* mnuSendToPSP() const { return mnuSendToPSP_; }
    QAction* mnuDelLocal() const { return mnuDelLocal_; }
    QAction* mnuSendToDB() const { return mnuSendToDB_; }
    QAction* mnuDelPSP() const { return mnuDelPSP_; }
    // The copy window (made with the control).
    frmCopySave* copyWindow() const { return copyWindow_; }

    const std::vector<SaveGame>& localGames() const { return LocalGames; }
    const std::vector<SaveGame>& pspGames() const { return PSPGames; }
    // A copy or deletion is running.
    bool busy() const { return busy_; }
    // A command's job has waited for the stick a while: behind other work on the stick's
    // queue, or in its own look at the stick before anything shows its progress.
    bool waitingForStick() const { return waiting_ > 0; }

    // --- Commands -----------------------------------------------------------------
    // Flips a game's expanded state on one side (true: the library) and redraws.
    void ToggleGameExpand(int game, bool side);
    // A save dragged from `fromSide` (0 library, 1 stick) dropped on the header of
    // `side`: copied across, when a stick is connected and the sides differ.
    void DropSave(int side, int fromSide, const std::string& path);
    void CopySaveToPSP(const SaveItem& save);
    void CopySaveToDB(const SaveItem& save, std::string game);
    void DeletePSPSave(const SaveItem& save);
    void DeleteLocalSave(const SaveItem& save);
    // The row's pop-up menu, for the save of row `row` of one side.
    void OpenRowMenu(bool library, int row, QPoint globalPos);

signals:
    // A copy or deletion that ran as a job has ended and been taken in.
    void jobFinished();
    // waitingForStick() changed.
    void stickWaitChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Layout();
    void StartDrag(bool library, int row);
    // `watched`: the job shows its own progress (the copy window) once it runs; the
    // waiting sign then ends when it starts rather than when it ends.
    void RunJob(std::function<SaveJobResult(platform::CopyProgress*)> work,
                std::function<void(const SaveJobResult&)> finish, bool watched);
    void SetBusy(bool busy);
    // The last job of a command has ended, whichever way: the commands come back.
    void JobEnded();
    void StartCopyWindow(const SaveItem& save);
    // For a job about to go on the stick's queue: a command whose job has neither ended
    // nor (when `watched`, its progress being on show once it runs) started a moment after
    // it was queued counts as waiting for the stick: the job waits behind other work on
    // the queue, or its own look at the stick hangs. Returns `run` (with its start told to
    // the window's thread when `watched`), and sets the hook that ends the wait.
    template <class Run> auto WaitSign(Run run, JobHooks& hooks, bool watched);
    void SetWaiting(int change);
    // The save the row menu was opened for, looked up again in the current list.
    const SaveItem* MenuSave(bool library, std::string* gameName = nullptr) const;

    AppState& app_;
    std::vector<SaveGame> LocalGames = EmptySaveList();
    std::vector<SaveGame> PSPGames = EmptySaveList();
    SaveCache cache_;

    QWidget* picHead_ = nullptr;
    QLabel* labLocal_ = nullptr;
    QLabel* labPSP_ = nullptr;
    QScrollBar* vscScroll_ = nullptr;
    SaveListPanel* picLocal_ = nullptr;
    SaveListPanel* picPSP_ = nullptr;
    QLabel* labNoPSP_ = nullptr;
    QMenu* mnuLocalRMB_ = nullptr;
    QMenu* mnuPSPRMB_ = nullptr;
    QAction* mnuSendToPSP_ = nullptr;
    QAction* mnuDelLocal_ = nullptr;
    QAction* mnuSendToDB_ = nullptr;
    QAction* mnuDelPSP_ = nullptr;
    frmCopySave* copyWindow_ = nullptr;

    int barHeight_ = 1575;
    int iconHeight_ = 44;
    int iconWidth_ = 80;
    std::string menuPath_; // the save of the last row menu
    bool busy_ = false;
    int waiting_ = 0; // commands whose stick job has not started
    JobId job_ = 0;   // the copy or deletion under way
    JobGeneration pspLoad_;
};

} // namespace korvi
