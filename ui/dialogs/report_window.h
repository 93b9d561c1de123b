#pragma once
// The design frmError and frmInvFiles share: the heading label across the
// top, the list below it and the OK button under the list at the right. OK closes and
// destroys the window.

#include "ui/host/korvi_window.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace korvi {

class ReportWindow : public KorviWindow {
    Q_OBJECT
public:
    QLabel* heading() const { return heading_; }
    QListWidget* lstItems() const { return lstItems_; }
    QPushButton* cmdOK() const { return cmdOK_; }

    void addItem(const QString& line);
    QStringList items() const;

protected:
    ReportWindow(const QString& windowName, const QString& caption, const QString& headingName,
                 const QString& headingText, QWidget* parent);

private:
    void cmdOK_Click();

    QLabel* heading_;
    QListWidget* lstItems_;
    QPushButton* cmdOK_;
};

} // namespace korvi
