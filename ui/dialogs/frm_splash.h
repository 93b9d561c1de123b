#pragma once
// frmSplash, the splash window of start-up: the start picture (Image1) in a
// window without a title bar, and no handlers of its own.

#include "ui/host/korvi_window.h"

class QLabel;

namespace korvi {

class frmSplash : public KorviWindow {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    QLabel* Image1() const { return Image1_; }

private:
    QLabel* Image1_;
};

} // namespace korvi
