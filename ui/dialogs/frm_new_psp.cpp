/*
 * Builds the new-stick setup window and runs its OK through a device-setup job. Form_Load styles
 * the window and fills the firmware and drive lists. When a stick is already connected, it shows
 * that stick's values and the modify text instead of the new-stick text. cmdOK_Click refuses a
 * second press while waiting_ is set. WritePSPDataFile gathers drive, name and firmware into a
 * request and starts the job. SetWaiting disables the inputs until the result callback clears it,
 * reports any failure and passes the outcome to the caller, which closes the window only on
 * success.
 */
#include "ui/dialogs/frm_new_psp.h"

#include "controls/style_apply.h"
#include "controls/twips.h"
#include "core/library/app_state.h"
#include "core/library/file_routines.h"
#include "core/stick/device.h"
#include "core/stick/device_setup.h"
#include "ui/dialogs/setup_boxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvi {

namespace {

// A word-wrapping label with its design name, so the long texts fold within their frame.
QLabel* Label(const char* name, const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}

} // namespace

frmNewPSP::frmNewPSP(AppState& app, QWidget* parent) : KorviWindow(parent), app_(app)
{
    setObjectName(QStringLiteral("frmNewPSP"));
    setWindowTitle(QStringLiteral("Setup New PSP"));

    Frame3_ = new QGroupBox(QStringLiteral("PSP Data"), this);
    Frame3_->setObjectName(QStringLiteral("Frame3"));
    Label1_ = Label("Label1", "PSP Name", Frame3_);
    txtName_ = new QLineEdit(QStringLiteral("My PSP"), Frame3_);
    txtName_->setObjectName(QStringLiteral("txtName"));
    Label4_ = Label("Label4", "Current Firmware Version", Frame3_);
    cmbFW_ = new QComboBox(Frame3_);
    cmbFW_->setObjectName(QStringLiteral("cmbFW"));
    // Editable: a version the list lacks is kept, not erased.
    cmbFW_->setEditable(true);
    // NoInsert: a typed version is not added to the list, yet it stays the current text that is
    // read on OK.
    cmbFW_->setInsertPolicy(QComboBox::NoInsert);
    auto* f3 = new QGridLayout(Frame3_);
    f3->addWidget(Label1_, 0, 0);
    f3->addWidget(txtName_, 0, 1);
    f3->addWidget(Label4_, 1, 0);
    f3->addWidget(cmbFW_, 1, 1);

    Frame2_ = new QGroupBox(QStringLiteral("PSP Drive"), this);
    Frame2_->setObjectName(QStringLiteral("Frame2"));
    Label2_ = Label("Label2",
                    "Ensure that the drive below is the one your PSP is mounted as on this "
                    "computer",
                    Frame2_);
    drvPSP_ = new QComboBox(Frame2_);
    drvPSP_->setObjectName(QStringLiteral("drvPSP"));
    auto* f2 = new QVBoxLayout(Frame2_);
    f2->addWidget(Label2_);
    f2->addWidget(drvPSP_);

    Frame1_ = new QGroupBox(QString(), this);
    Frame1_->setObjectName(QStringLiteral("Frame1"));
    labMod_ =
        Label("labMod", "Here you can modify the settings of the currently connected PSP", Frame1_);
    labNew_ = Label("labNew",
                    "Korvi needs to create a small file on your PSP to hold some data that it "
                    "needs to run properly. The file is tiny (about 2Kb), so it wont take up "
                    "valuable media space on your memory stick.",
                    Frame1_);
    auto* f1 = new QVBoxLayout(Frame1_);
    f1->addWidget(labMod_);
    f1->addWidget(labNew_);

    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    labWait_ = Label("labWait", kWaiting, this);
    labWait_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(labWait_, 1);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);

    auto* top = new QVBoxLayout(this);
    top->addWidget(Frame3_);
    top->addWidget(Frame2_);
    top->addWidget(Frame1_);
    top->addLayout(buttons);
    setMinimumWidth(TwipsToPixelsX(5400));

    connect(cmdOK_, &QPushButton::clicked, this, &frmNewPSP::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &QWidget::close);
    Form_Load();
}

void frmNewPSP::Form_Load()
{
    ApplyStyle(this, app_.gStyle);
    LoadFirmwareList(cmbFW_, app_, AppPath(app_.appDir) + "text/fw.txt");
    FillDriveBox(drvPSP_, app_);
    // Exactly one of the two explanatory labels stays visible, chosen by whether a device is
    // connected.
    if (app_.device.gPSPConnected) {
        labNew_->hide();
        ShowCurrentPSP();
    } else {
        labMod_->hide();
    }
}

void frmNewPSP::ShowCurrentPSP()
{
    txtName_->setText(QString::fromStdString(app_.device.gPSPName));
    SelectDrive(drvPSP_, app_.device.gPSPDrive);
    ShowFirmware(cmbFW_, QString::fromStdString(app_.device.gPSPFirmware));
}

bool frmNewPSP::WritePSPDataFile(std::function<void(bool)> written)
{
    DeviceSetupRequest request;
    request.drive = SelectedDrive(drvPSP_);
    request.name = txtName_->text().toStdString();
    request.firmware = cmbFW_->currentText().toStdString();
    // The last argument tells the job whether the window still exists, so after Cancel has closed
    // it the result is not delivered.
    QPointer<frmNewPSP> self(this);
    const JobId job = StartDeviceSetup(
        app_, std::move(request),
        [self, written = std::move(written)](const DeviceSetupResult& r) {
            self->SetWaiting(false);
            // The signal is sent before any message and before written runs, so listeners hear of
            // the connection even when the caller then closes the window.
            if (r.connection)
                emit self->stickConnected();
            if (!r.connection) {
                self->app_.ui().messageBox(kNotConnected, MsgButtons::OK, MsgIcon::Critical);
                // A drive that is not ready gets a second message after the general not-connected
                // one.
                if (r.check == DriveCheck::NotReady)
                    self->app_.ui().messageBox(kNotReady);
            }
            // written gets true only when the result carries a connection; after a failure it runs
            // once the messages have been answered.
            written(r.connection.has_value());
        },
        [self] { return !self.isNull(); });
    // A zero job id means nothing started, so the window is not put into waiting.
    if (job == 0)
        return false;
    SetWaiting(true);
    return true;
}

void frmNewPSP::SetWaiting(bool waiting)
{
    waiting_ = waiting;
    labWait_->setVisible(waiting);
    // Cancel is left out of the list, so the user can still close the window while the job runs.
    for (QWidget* w : {static_cast<QWidget*>(txtName_), static_cast<QWidget*>(cmbFW_),
                       static_cast<QWidget*>(drvPSP_), static_cast<QWidget*>(cmdOK_)})
        w->setEnabled(!waiting);
}

void frmNewPSP::cmdOK_Click()
{
    if (waiting_)
        return;
    // The window closes only on success and only if it still exists; after a failure it stays open
    // for another try.
    WritePSPDataFile([self = QPointer<frmNewPSP>(this)](bool ok) {
        if (ok && self)
            self->close();
    });
}

} // namespace korvi
