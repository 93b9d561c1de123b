#pragma once
// frmAdd, the adding progress window: caption "Adding to DB", the label
// "Adding:-", the path being added (labPath), the cancel flag box chkExit and Cancel.
// Cancel ticks chkExit and nothing more; the running operation reads the flag.

#include "controls/elided_label.h"
#include "ui/host/korvi_window.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace korvi {

class frmAdd : public KorviWindow {
    Q_OBJECT
public:
    explicit frmAdd(QWidget* parent = nullptr);

    QLabel* Label2() const { return Label2_; }
    ElidedLabel* labPath() const { return labPath_; }
    QCheckBox* chkExit() const { return chkExit_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    void setPath(const QString& path);
    bool exitTicked() const;

signals:
    // chkExit was ticked (by Cancel or otherwise).
    void exitTickedChanged(bool ticked);

private:
    void cmdCancel_Click();

    QLabel* Label2_;
    ElidedLabel* labPath_;
    QCheckBox* chkExit_;
    QPushButton* cmdCancel_;
};

} // namespace korvi
