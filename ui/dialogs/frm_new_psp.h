#pragma once
// frmNewPSP, "Setup New PSP": names a memory stick as the device, or changes the name and
// firmware of the connected one. OK checks the chosen drive (a removable volume, not the
// system disk or the program folder), connects it, creates the device data file when it
// is missing and writes its Data section; the window stays open when that fails.

#include "ui/host/korvi_window.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvi {

struct AppState;

class frmNewPSP : public KorviWindow {
    Q_OBJECT
public:
    explicit frmNewPSP(AppState& app, QWidget* parent = nullptr);

    QLineEdit* txtName() const { return txtName_; }
    QComboBox* cmbFW() const { return cmbFW_; }
    QComboBox* drvPSP() const { return drvPSP_; }
    QLabel* labMod() const { return labMod_; }
    QLabel* labNew() const { return labNew_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    // The connected device's name, drive and firmware into the controls.
    void ShowCurrentPSP();
    // Checks the chosen drive, connects it and writes the data file; true on success.
    bool WritePSPDataFile();

    static constexpr const char* kNotConnected =
        "The PSP is not connected, or you have selected the wrong drive for the PSP.\n\n"
        "Please connect it and check the selected drive";
    static constexpr const char* kNotReady =
        "Selected drive not ready, check the connection or select another drive";

private:
    void Form_Load();
    void cmdOK_Click();

    AppState& app_;
    QGroupBox* Frame3_;
    QLabel* Label1_;
    QLineEdit* txtName_;
    QLabel* Label4_;
    QComboBox* cmbFW_;
    QGroupBox* Frame2_;
    QLabel* Label2_;
    QComboBox* drvPSP_;
    QGroupBox* Frame1_;
    QLabel* labMod_;
    QLabel* labNew_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

} // namespace korvi
