#pragma once
// frmEnd, the saving window of shut-down: no caption shown (a window without
// a title bar), the picture Picture1 and the label lblEnd "Saving DB...".

#include "ui/host/korvi_window.h"

class QLabel;

namespace korvi {

class frmEnd : public KorviWindow {
    Q_OBJECT
public:
    explicit frmEnd(QWidget* parent = nullptr);

    QLabel* Picture1() const { return Picture1_; }
    QLabel* lblEnd() const { return lblEnd_; }

private:
    QLabel* Picture1_;
    QLabel* lblEnd_;
};

} // namespace korvi
