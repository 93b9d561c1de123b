#pragma once
// frmAddHB, "Add Homebrew": adds one homebrew game to the library. The user picks the
// game's folder (or types its path); the window finds its layout, reads the title from
// the EBOOT.PBP, writes the package's icon and background as korvi_icon.jpg and
// korvi_back.jpg into the folder and proposes a short name for the folder pair. OK
// renames the pair, adds the item and refills the homebrew view.
//
// A folder without an EBOOT.PBP is refused with a message, as is a short name that
// cannot be the name of one folder. All typed texts are taken without blanks at either end.

#include "core/homebrew_folder.h"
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
    // Makes the two JPEG pictures in `sFolderPath` and shows them.
    void GetPics(const std::string& sEBOOTPath, const std::string& sFolderPath);
    // Renames the folder pair; false (with the reason shown) when it could not.
    bool Rename15Folders(const std::string& sShortName);
    // Adds the item and closes the window.
    void SaveData();

    void cmdPathBrowse_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void Form_Load();
    // The layout of the folder in the path box, and the fields filled from it; false
    // (fields emptied, the user told) when the folder has no EBOOT.PBP.
    bool DetectAndFill(const std::string& sPath);
    void DetectHBFormat(const std::string& sPath);
    void FillHBDetails();
    void ClearDetails();
    void ShowPicture(QLabel* box, QLineEdit* pathBox, const std::string& jpeg);

    AppState& app_;
    std::function<void()> added_;
    HBFormat format_;
    bool detected_ = false;
    std::string detectedPath_; // the path box text the fields were filled for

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
