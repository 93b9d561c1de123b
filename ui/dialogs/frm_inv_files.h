#pragma once
// frmInvFiles, the invalid-files report for the media of an added archive that the adding
// refused: caption "Invalid Files", the fixed heading Label1, one line per
// file name (lstItems) and OK. One window: it keeps the lines of every call since it was
// last closed.

#include "ui/dialogs/report_window.h"

namespace korvi {

class frmInvFiles : public ReportWindow {
    Q_OBJECT
public:
    explicit frmInvFiles(QWidget* parent = nullptr);

    QLabel* Label1() const { return heading(); }

    static constexpr const char* kHeading =
        "The following items were not added to the DB, as they are not supported by your "
        "PSP and/or Korvi";
};

} // namespace korvi
