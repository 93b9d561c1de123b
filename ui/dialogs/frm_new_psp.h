#pragma once
// frmNewPSP, "Setup New PSP": names a memory stick as the device, or changes the name and
// firmware of the connected one. OK checks the chosen drive (a removable volume, not the
// system disk or the program folder), creates the device data file when it is missing,
// writes its Data section and connects the stick; the window stays open when that fails.
// The stick is looked at and written by a job on its queue: meanwhile the window says it
// is waiting for the stick and takes no further OK; Cancel closes it (the job's result
// is then dropped).

#include "ui/host/korvi_window.h"

#include <functional>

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
    QLabel* labWait() const { return labWait_; }

    // Starts the job that checks the chosen drive and writes the data file; `written`
    // gets true on the window's thread once the stick is written and connected, false
    // after the user was told why not. False when it could not be started.
    bool WritePSPDataFile(std::function<void(bool)> written);
    // A set-up job is under way.
    bool waiting() const { return waiting_; }

    static constexpr const char* kNotConnected =
        "The PSP is not connected, or you have selected the wrong drive for the PSP.\n\n"
        "Please connect it and check the selected drive";
    static constexpr const char* kNotReady =
        "Selected drive not ready, check the connection or select another drive";
    static constexpr const char* kWaiting = "Writing to the PSP, please wait...";

signals:
    // The stick was written and connected (it may be another than the one on show).
    void stickConnected();

private:
    void Form_Load();
    void cmdOK_Click();
    void SetWaiting(bool waiting);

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
    QLabel* labWait_;
    bool waiting_ = false;
};

} // namespace korvi
