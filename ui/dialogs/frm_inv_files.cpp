/*
 * The invalid-files report: the shared report window with its caption and the fixed kHeading text.
 */
#include "ui/dialogs/frm_inv_files.h"

namespace korvi {

frmInvFiles::frmInvFiles(QWidget* parent)
    : ReportWindow(QStringLiteral("frmInvFiles"), QStringLiteral("Invalid Files"),
                   QStringLiteral("Label1"), QString::fromLatin1(kHeading), parent)
{}

} // namespace korvi
