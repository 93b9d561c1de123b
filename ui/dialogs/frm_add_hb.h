#pragma once
// frmAddHB, "Add Homebrew": adds one homebrew game to the library. The user picks the
// game's folder (or types its path); the window finds its layout, reads the title from
// the EBOOT.PBP, writes the package's icon and background as korvi_icon.jpg and
// korvi_back.jpg into the folder and proposes a short name for the folder pair. OK
// renames the pair, adds the item and refills the homebrew view.
//
// The folder may sit on a disk or stick that is slow or stops answering, so it is read
// (and on OK renamed and measured) by jobs; the window stays live meanwhile and takes
// the answer when it is back. An answer for a folder picked before the latest is dropped.
//
// A folder without an EBOOT.PBP is refused with a message, as is a short name that
// cannot be the name of one folder. All typed texts are taken without blanks at either end.

#include "core/archive/homebrew_folder.h"
#include "core/library/jobs.h"
#include "ui/host/korvi_window.h"

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvi {

struct AppState;

class frmAddHB : public KorviWindow {
    Q_OBJECT
public:
    // `added` runs once the item is in the library and the window has closed.
    frmAddHB(AppState& app, std::function<void()> added, QWidget* parent = nullptr);

    QGroupBox* Frame1() const { return Frame1_; }
    QLineEdit* txtPath() const { return txtPath_; }
    QLineEdit* txtName() const { return txtName_; }
    QLineEdit* txtFormat() const { return txtFormat_; }
    QLineEdit* txtShortname() const { return txtShortname_; }
    QLineEdit* txtIconPath() const { return txtIconPath_; }
    QLineEdit* txtBackPath() const { return txtBackPath_; }
    QLabel* picIcon() const { return picIcon_; }
    QLabel* picBack() const { return picBack_; }
    QPushButton* cmdPathBrowse() const { return cmdPathBrowse_; }
    QPushButton* cmdIconBrowse() const { return cmdIconBrowse_; }
    QPushButton* cmdBackBrowse() const { return cmdBackBrowse_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    int iFormat() const { return format_.iFormat; }

    static std::string GetShortName(const std::string& sName);
    static std::string GetPrimaryName(const std::string& sSecName);
    // Renames the folder pair to the short name, takes the folder's size, then adds the
    // item and closes the window; the renaming and the size are a job. A pair that could
    // not be renamed is said, and the window stays.
    void SaveData();

    void cmdPathBrowse_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void formUnload() override;

private:
    struct FolderLook;

    void Form_Load();
    // Reads the folder's layout, title and pictures in a job; its answer fills the fields
    // or (no EBOOT.PBP) empties them and tells the user. With `thenOK`, OK goes on once
    // the fields are filled.
    void DetectAndFill(const std::string& sPath, bool thenOK = false);
    void TakeLook(FolderLook look);
    void FillHBDetails(const FolderLook& look);
    void ClearDetails();

    AppState& app_;
    std::function<void()> added_;
    HBFormat format_;
    bool detected_ = false;
    std::string detectedPath_; // the path box text the fields were (or are being) filled for
    JobGeneration looks_;      // the latest folder read; older answers are dropped
    JobId lookJob_ = 0;
    bool looking_ = false;
    bool okAfterLook_ = false;
    bool saving_ = false;

    QGroupBox* Frame1_;
    QLabel* Label7_;
    QLineEdit* txtPath_;
    QLineEdit* txtName_;
    QLineEdit* txtFormat_;
    QLineEdit* txtShortname_;
    QLineEdit* txtIconPath_;
    QLineEdit* txtBackPath_;
    QLabel* picIcon_;
    QLabel* picBack_;
    QPushButton* cmdPathBrowse_;
    QPushButton* cmdIconBrowse_;
    QPushButton* cmdBackBrowse_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

} // namespace korvi
