#pragma once
// frmOptions, "Options": five options on three tabs (General, Scan, Transfer). The boxes
// show the option values when the window opens; OK copies them back, Cancel leaves them.
// The 2.80 video-folder option is withdrawn (disabled and cleared) while a connected
// device's firmware is below 2.80. Ctrl+Tab selects the next tab and Ctrl+Shift+Tab the
// one before, both wrapping around.

#include "ui/host/korvi_window.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabBar;

namespace korvi {

struct AppState;

class frmOptions : public KorviWindow {
    Q_OBJECT
public:
    explicit frmOptions(AppState& app, QWidget* parent = nullptr);

    QTabBar* tbsOptions() const { return tbsOptions_; }
    // The panels; a panel's "tag" property names the tab it belongs to.
    QWidget* picOptions(int i) const { return picOptions_.at(static_cast<std::size_t>(i)); }
    QCheckBox* chkGeneral_ZipGroup() const { return chkGeneral_ZipGroup_; }
    QCheckBox* chkScan_AutoGroup() const { return chkScan_AutoGroup_; }
    QCheckBox* chkScan_ScanOnStart() const { return chkScan_ScanOnStart_; }
    QCheckBox* chkScan_Hidden() const { return chkScan_Hidden_; }
    QCheckBox* chkTrans_280Vid() const { return chkTrans_280Vid_; }
    QLabel* labVidWarn() const { return labVidWarn_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    // The boxes from the option values, with the firmware gate.
    void ShowOptions();
    // The option values from the boxes.
    void ApplyOptions();

private:
    void Form_Load();
    void tbsOptions_Click();
    void StepTab(int step);
    void cmdOK_Click();

    AppState& app_;
    QTabBar* tbsOptions_;
    std::array<QWidget*, 6> picOptions_{};
    QCheckBox* chkGeneral_ZipGroup_;
    QCheckBox* chkScan_AutoGroup_;
    QCheckBox* chkScan_ScanOnStart_;
    QCheckBox* chkScan_Hidden_;
    QCheckBox* chkTrans_280Vid_;
    QLabel* labVidWarn_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

} // namespace korvi
