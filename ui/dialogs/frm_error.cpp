/*
 * A report window whose heading is set for each refusal reason by setHeading, and whose path list
 * is emptied on unload.
 */
#include "ui/dialogs/frm_error.h"

#include <QLabel>
#include <QListWidget>

namespace korvi {

frmError::frmError(QWidget* parent)
    : ReportWindow(QStringLiteral("frmError"), QStringLiteral("Errors"), QStringLiteral("labText"),
                   QString(), parent)
{}

void frmError::setHeading(const QString& text)
{
    labText()->setText(text);
}

void frmError::formUnload()
{
    lstItems()->clear();
}

} // namespace korvi
