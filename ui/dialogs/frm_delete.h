#pragma once
// frmDelete, the progress window of deleting items' files from the computer: caption
// "Deleting Files", the label "Deleting:-", the file under way (labPath), how many of
// the files are done (labCount) and the bar pgbTotal. The deletion shows it once it has
// run for a while and closes it when it ends; closing it earlier leaves the deletion
// running.

#include "controls/elided_label.h"
#include "ui/host/korvi_window.h"

#include <cstdint>

class QLabel;
class QProgressBar;

namespace korvi {

class frmDelete : public KorviWindow {
    Q_OBJECT
public:
    explicit frmDelete(QWidget* parent = nullptr);

    QLabel* Label1() const { return Label1_; }
    ElidedLabel* labPath() const { return labPath_; }
    QLabel* labCount() const { return labCount_; }
    QProgressBar* pgbTotal() const { return pgbTotal_; }

    void setFile(const QString& path);
    void setDone(std::uint64_t done, std::uint64_t total);

private:
    QLabel* Label1_;
    ElidedLabel* labPath_;
    QLabel* labCount_;
    QProgressBar* pgbTotal_;
};

} // namespace korvi
