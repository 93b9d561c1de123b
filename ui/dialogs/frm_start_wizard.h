#pragma once
// frmStartWizard, "Korvi Setup Wizard": shown instead of the main window while the
// first-run option is set. Ten pages with Back and Next: a welcome, the device's name,
// the watch folders, filling the library from them (Create Database), looking for the
// memory stick, its drive, its firmware, the library folder (its media folders are made
// on leaving the page), two scan options and Finish. Finish writes the device data file
// and an empty save cache to the chosen stick, saves the library with the options and
// opens the main window. With no stick chosen it skips the device files and says where
// the stick can be set up later. Closing the wizard before that ends the program
// without saving.
//
// The page texts come from text/wizard.txt beside the program and the firmware list
// from text/fw.txt; a page the file has no text for, or a file that cannot be read,
// gets the program's own text (and the run log says so).

#include "core/library/jobs.h"
#include "ui/host/korvi_window.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace korvi {

struct AppState;
class QtHost;

class frmStartWizard : public KorviWindow {
    Q_OBJECT
public:
    frmStartWizard(AppState& app, QtHost& host, QWidget* parent = nullptr);

    static constexpr int kPages = 10;

    // Page i (1 to 10) and its text label.
    QWidget* fraWizard(int i) const { return fraWizard_.at(static_cast<std::size_t>(i - 1)); }
    QLabel* labText(int i) const { return labText_.at(static_cast<std::size_t>(i - 1)); }
    QLineEdit* txtName() const { return txtName_; }
    QPushButton* cmdWatch() const { return cmdWatch_; }
    QPushButton* cmdAddFiles() const { return cmdAddFiles_; }
    QComboBox* drvPSP() const { return drvPSP_; }
    QComboBox* cmbFW() const { return cmbFW_; }
    QLineEdit* txtFolderPath() const { return txtFolderPath_; }
    QPushButton* cmdBrowse() const { return cmdBrowse_; }
    QCheckBox* chkScanOnStart() const { return chkScanOnStart_; }
    QCheckBox* chkAutoGroup() const { return chkAutoGroup_; }
    QPushButton* cmdPrev() const { return cmdPrev_; }
    QPushButton* cmdNext() const { return cmdNext_; }
    QLabel* labWait() const { return labWait_; }
    int currentPage() const { return iCurrPage; }

    // Shows page `iPage` with its text; a page number outside 1 to 10 is stepped back
    // (the caller's variable) and nothing else changes.
    void LoadPage(int& iPage);
    // Leaving page 5: selects the drive of the first removable volume with a PSP folder,
    // or the drive box's "later" entry when there is none, then shows page 6. The volumes
    // are looked at by a job; meanwhile the buttons do nothing.
    void SpecialEvent();
    // Leaving page 5 waits for the volumes to be looked at.
    bool lookingForStick() const { return lookingForStick_; }
    // Leaving page 8: makes the media folders under the chosen folder; true on success.
    bool CreateDBFolders();
    // Finish: writes the device files (when a stick is chosen) by a job on the stick's
    // queue, then saves the library with the options and hands over to the main window.
    // The wizard stays when the user gives up on a chosen stick that is not there or it
    // cannot be written. While the job runs the wizard says it waits for the stick and
    // its buttons do nothing.
    void WizardFinished();
    // Finish is waiting for the stick.
    bool finishing() const { return finishing_; }

    static constexpr const char* kNoWatchFolders =
        "There are no Watch Folders defined, to add media to the DB please press back and add "
        "at least one folder to the list, or press next to skip adding media";
    static constexpr const char* kNoPSPFound =
        "Cannot find the PSP, please connect it and select its drive on the next page";
    static constexpr const char* kNoFolder = "Please select a folder to contain the media folders";
    static constexpr const char* kFoldersCreated = "Folders created successfully";
    static constexpr const char* kFoldersFailed =
        "Cannot create the media folders here, please try another folder";
    static constexpr const char* kRetryConnect =
        "The PSP is not connected, please connect it and click OK to try again";
    static constexpr const char* kWrongDrive =
        "The PSP is not connected, or you have selected the wrong drive for the PSP.\n\n"
        "Please connect it and check the selected drive";
    static constexpr const char* kStickLater =
        "No PSP was chosen, so nothing was written to a memory stick. You can set up your PSP "
        "later from \"Modify / Setup PSP Settings\" in the Tools menu.";
    // Page 6 when no stick was found (the page file's text speaks of a drive found).
    static constexpr const char* kNoStickPage =
        "Korvi did not find your PSP's memory stick.\n\n"
        "If it is connected, choose its drive from the list. Otherwise leave \"Set up the PSP "
        "later\" chosen: the library is made without it.";
    // Page 10 when no stick was chosen (the page file's text speaks of writing to it).
    static constexpr const char* kNoStickLastPage =
        "Korvi is ready.\n\n"
        "Click Finish to save the settings and open your library. No PSP was chosen: you can "
        "set it up later from \"Modify / Setup PSP Settings\" in the Tools menu.";
    // The drive box entry that stands for no stick.
    static constexpr const char* kLaterEntry = "Set up the PSP later";
    static constexpr const char* kWaiting = "Writing to the PSP, please wait...";
    static constexpr const char* kNotWritten =
        "The settings could not be written to the PSP. Check that its memory stick is not "
        "write-protected and try again.";

protected:
    bool queryUnload() override;
    void formUnload() override;

private:
    void Form_Load();
    void cmdNext_Click();
    void cmdPrev_Click();
    void cmdWatch_Click();
    void cmdAddFiles_Click();
    void cmdBrowse_Click();
    void UpdateButtons();
    void FillDrives();
    // The device data file and the empty save cache on `drive`, after checking that it
    // is a connected stick (with a retry while it is not there); `written` runs when
    // they are.
    void WriteStickFiles(const std::string& drive, std::function<void()> written);
    // The rest of Finish once the stick is written (or none was chosen).
    void FinishWithStick(bool stickChosen);
    void SetFinishing(bool finishing);
    // The rest of SpecialEvent, with the drive found.
    void StickLookedFor(const std::optional<std::string>& drive);

    AppState& app_;
    QtHost& host_;
    std::string sWizardFile;
    std::optional<std::string> pageFile_; // the page file's content, when it was read
    int iCurrPage = 1;
    bool bWizardDone = false;
    bool scanning_ = false;
    bool finishing_ = false;       // Finish waits for the stick's job
    bool lookingForStick_ = false; // leaving page 5 waits for the volumes to be looked at
    bool closeAfterScan_ = false;
    bool stickFound_ = true;    // page 5 found a stick: page 6 shows the page file's text
    JobId scanJob_ = 0;         // the Create Database scan
    std::string libraryFolder_; // the folder whose media folders were made

    QStackedWidget* pages_;
    std::array<QWidget*, kPages> fraWizard_{};
    std::array<QLabel*, kPages> labText_{};
    QLineEdit* txtName_;
    QPushButton* cmdWatch_;
    QPushButton* cmdAddFiles_;
    QComboBox* drvPSP_;
    QComboBox* cmbFW_;
    QLineEdit* txtFolderPath_;
    QPushButton* cmdBrowse_;
    QCheckBox* chkScanOnStart_;
    QCheckBox* chkAutoGroup_;
    QPushButton* cmdPrev_;
    QPushButton* cmdNext_;
    QLabel* labWait_;
};

} // namespace korvi
