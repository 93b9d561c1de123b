#pragma once
// frmCopy, the transfer progress window: caption "Copying", the frame
// "Copy Files" with the item and file being copied and two progress bars, Cancel while
// the transfer runs, then "Finished!" and OK, both hidden until the transfer ends. A
// close request is refused until OK is shown or Cancel was pressed (a transfer stuck on
// a stick that stopped answering then no longer holds the window).

#include "controls/elided_label.h"
#include "ui/host/korvi_window.h"

#include <QString>

#include <cstdint>
#include <utility>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace korvi {

class frmCopy : public KorviWindow {
    Q_OBJECT
public:
    explicit frmCopy(QWidget* parent = nullptr);

    QGroupBox* Frame1() const { return Frame1_; }
    QLabel* Label3() const { return Label3_; }
    ElidedLabel* labFile() const { return labFile_; }
    ElidedLabel* labSubFile() const { return labSubFile_; }
    QLabel* Label1() const { return Label1_; }
    QProgressBar* pgbCurr() const { return pgbCurr_; }
    QLabel* Label2() const { return Label2_; }
    QProgressBar* pgbTotal() const { return pgbTotal_; }
    QLabel* labFinish() const { return labFinish_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    void setFile(const QString& text);
    void setSubFile(const QString& text);
    void setCurrent(std::uint64_t value, std::uint64_t max);
    void setTotal(std::uint64_t value, std::uint64_t max);
    // `text` shown where "Finished!" is (what became of the transfer), OK shown and
    // enabled: from now on the window may close.
    void finish(const QString& text = QStringLiteral("Finished!"));
    bool finished() const;

    // A 64-bit value and range brought into a progress bar's int range, keeping their
    // ratio; value is clamped to max. An empty range (max 0) gives an empty bar.
    static std::pair<int, int> ScaleForBar(std::uint64_t value, std::uint64_t max);

signals:
    // Cancel was pressed (once per window: the button is then disabled).
    void cancelRequested();

protected:
    bool queryUnload() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();

    QGroupBox* Frame1_;
    QLabel* Label3_;
    ElidedLabel* labFile_;
    ElidedLabel* labSubFile_;
    QLabel* Label1_;
    QProgressBar* pgbCurr_;
    QLabel* Label2_;
    QProgressBar* pgbTotal_;
    QLabel* labFinish_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

} // namespace korvi
