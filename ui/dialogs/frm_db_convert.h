#pragma once
// frmDBConvert turns an old library file (db.txt) into db.xml. Start-up does not look
// for db.txt, so nothing in the program opens this window at present. Caption "Convert
// Old DB"; the frame Frame1 with the description labDesc and the progress bar pgbConvert;
// "Convert Old DB" turns db.txt into db.xml, "Create New Blank DB" keeps the db.xml that
// is there. Either way db.txt is deleted and the program starts afresh. The window does
// not apply the shared style.

#include "ui/host/korvi_window.h"

#include <string>
#include <utility>
#include <vector>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace korvi {

struct AppState;

class frmDBConvert : public KorviWindow {
    Q_OBJECT
public:
    explicit frmDBConvert(AppState& app, QWidget* parent = nullptr);

    QGroupBox* Frame1() const { return Frame1_; }
    QLabel* labDesc() const { return labDesc_; }
    QProgressBar* pgbConvert() const { return pgbConvert_; }
    QPushButton* cmdConvert() const { return cmdConvert_; }
    QPushButton* cmdQuit() const { return cmdQuit_; }

private:
    void Form_Load();
    void cmdConvert_Click();
    void cmdQuit_Click();
    // Deletes db.txt and runs start-up again; `notes` are run-log lines for the new run.
    void restart(std::vector<std::pair<std::string, std::string>> notes);

    AppState& app_;
    QGroupBox* Frame1_;
    QLabel* labDesc_;
    QProgressBar* pgbConvert_;
    QPushButton* cmdConvert_;
    QPushButton* cmdQuit_;
};

} // namespace korvi
