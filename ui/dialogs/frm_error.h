#pragma once
// frmError, the refused-files report: caption "Errors", the heading of one
// refusal reason (labText), one line per refused path (lstItems) and OK. A new window is
// made for each reason; several may be open at once. Unload empties the list.

#include "ui/dialogs/report_window.h"

namespace korvi {

class frmError : public ReportWindow {
    Q_OBJECT
public:
    explicit frmError(QWidget* parent = nullptr);

    QLabel* labText() const { return heading(); }
    void setHeading(const QString& text);

protected:
    void formUnload() override;
};

} // namespace korvi
