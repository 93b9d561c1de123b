#pragma once
// frmWatchFolders, "Watch Folders": the watched folders with their music, photo and
// video boxes and the delay between timed scans. Folder and flag changes go into the
// database at once; OK stores the delay and reloads the program-wide watch list, Cancel
// leaves that list as it was.

#include "ui/host/korvi_window.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace korvi {

struct AppState;
enum class WatchKind;

class frmWatchFolders : public KorviWindow {
    Q_OBJECT
public:
    explicit frmWatchFolders(AppState& app, QWidget* parent = nullptr);

    QLabel* Label1() const { return Label1_; }
    QListWidget* lstFolders() const { return lstFolders_; }
    QPushButton* cmdAddFolder() const { return cmdAddFolder_; }
    QPushButton* cmdDelFolder() const { return cmdDelFolder_; }
    QGroupBox* Frame1() const { return Frame1_; }
    QCheckBox* chkMusic() const { return chkMusic_; }
    QCheckBox* chkPhoto() const { return chkPhoto_; }
    QCheckBox* chkVideo() const { return chkVideo_; }
    QComboBox* cmbScanDelay() const { return cmbScanDelay_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    // Fills the list from the database and selects the current delay.
    void SetupForm();
    // Stores the chosen delay and reloads the program-wide watch list.
    void SaveData();

signals:
    // OK has reloaded the program-wide watch list.
    void saved();

private:
    void lstFolders_Click();
    void chkFlag_Click(QCheckBox* box, WatchKind kind);
    void cmdAddFolder_Click();
    void cmdDelFolder_Click();
    void cmdOK_Click();
    std::string SelectedPath() const;

    AppState& app_;
    bool bCanUpdate = false;
    QLabel* Label1_;
    QListWidget* lstFolders_;
    QPushButton* cmdAddFolder_;
    QPushButton* cmdDelFolder_;
    QGroupBox* Frame1_;
    QCheckBox* chkMusic_;
    QCheckBox* chkPhoto_;
    QCheckBox* chkVideo_;
    QGroupBox* Frame2_;
    QLabel* Label2_;
    QComboBox* cmbScanDelay_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

} // namespace korvi
