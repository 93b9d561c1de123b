#pragma once
// frmLog, the log window: caption "Log", the list lstLog and Clear. It stands
// against the right edge of the screen; on every resize the list keeps its left edge of
// 120 twips and takes the window's outer width less 315 twips, while its top and height
// stay as designed. Once it follows the run log, every line written to the log while the
// window exists is added to the list as well; Clear empties the list, not the file.

#include "core/library/run_log.h"
#include "ui/host/korvi_window.h"

class QListWidget;
class QPushButton;

namespace korvi {

class frmLog : public KorviWindow {
    Q_OBJECT
public:
    explicit frmLog(QWidget* parent = nullptr);

    QListWidget* lstLog() const { return lstLog_; }
    QPushButton* cmdClear() const { return cmdClear_; }

    // Shows the lines `log` writes from now on (a second call replaces the first).
    void follow(RunLog& log);

    // Design values, in twips.
    static constexpr int kDesignWidth = 4800;
    static constexpr int kDesignHeight = 6000;
    static constexpr int kDesignTop = 1200;
    static constexpr int kListLeft = 120;
    static constexpr int kListTop = 120;
    static constexpr int kListHeight = 5190;
    static constexpr int kListWidthLess = 315;
    static constexpr int kClearTop = 5430;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void cmdClear_Click();

    QListWidget* lstLog_;
    QPushButton* cmdClear_;
    bool placed_ = false;
    RunLog::ListenerToken following_;
};

} // namespace korvi
