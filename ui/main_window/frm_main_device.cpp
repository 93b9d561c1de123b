// frmMain: the two timers, the device poll, the device status and the left column's split.

#include "ui/main_window/frm_main.h"

#include "controls/qt_text.h"
#include "core/library/app_state.h"
#include "core/stick/device.h"
#include "core/stick/device_poll.h"

#include <QLabel>
#include <QPointer>

namespace korvi {

void frmMain::tmrPSP_Timer()
{
    if (app_.closing)
        return;
    StartPollStep(false);
}

void frmMain::StartPollStep(bool atLoad)
{
    // The result comes back through the event loop; a window gone by then takes none.
    QPointer<frmMain> self(this);
    StartDevicePoll(app_, [self, atLoad](const DevicePollResult& r) {
        if (self && self->ApplyDevicePoll(r) == DevicePoll::Connected && atLoad)
            WriteLog(self->app_, "Loaded PSP Items", "PSP");
    });
}

DevicePoll frmMain::ApplyDevicePoll(const DevicePollResult& r)
{
    if (app_.closing)
        return DevicePoll::None;
    const DevicePoll found = ApplyDeviceProbe(app_, r);
    switch (found) {
    case DevicePoll::Connected:
        // The step is over once the stick's saves are read (or that was given up).
        ShowConnectedStick([self = QPointer<frmMain>(this)] {
            if (self)
                emit self->devicePolled();
        });
        return found;
    case DevicePoll::Disconnected:
        // What was read from the stick goes with it, and the save-data manager shows that
        // the stick is gone; the rest of the device state and the transfer list stay as
        // they are.
        ClearDeviceViews();
        ShowPSPStatus();
        ShowPSPCats(false);
        LoadDeviceSaves(false);
        break;
    case DevicePoll::None:
        break;
    }
    emit devicePolled();
    return found;
}

void frmMain::ShowConnectedStick(std::function<void()> savesRead)
{
    ShowPSPStatus();
    ShowPSPCats(true);
    RefreshPSPCats();
    LoadDeviceSaves(true, std::move(savesRead));
}

void frmMain::ShowStickSetUp()
{
    // The stick set up may be another than the one on show: nothing read from that one
    // stays.
    ClearDeviceViews();
    ShowConnectedStick();
}

void frmMain::tmrBack_Timer()
{
    // No target, no counting: the counter cannot run past its range while nothing waits
    // for it.
    if (gBackTickTarget <= 0)
        return;
    ++gBackTick;
    if (gBackTick >= gBackTickTarget) {
        gBackTick = 0;
        emit backScanDue();
    }
}

QString frmMain::PSPStatusText(bool connected, const std::string& pspName)
{
    if (!connected)
        return QStringLiteral("No PSP Connected");
    return QString::fromStdString(pspName) + QStringLiteral(" Connected");
}

void frmMain::ShowStatusText()
{
    const DeviceState& d = app_.device;
    QString text = PSPStatusText(d.gPSPConnected, d.gPSPName);
    // A save command that waits for its turn on the stick says so.
    if (d.gPSPConnected && svmSaves_->waitingForStick())
        text += QStringLiteral(" - waiting for the PSP...");
    // Automatic saves that keep failing are said where they are seen.
    if (!app_.autosave.failure().empty())
        text += QStringLiteral(" - db.xml not saved: ") + Q(app_.autosave.failure());
    labPSPStatus_->setText(text);
}

void frmMain::ShowPSPStatus()
{
    ShowStatusText();
    RefreshSizeBar(!app_.device.gPSPConnected);
}

void frmMain::RefreshPSPStatus()
{
    ShowPSPStatus();
    // The bar is redrawn from memory now and again once the stick has answered.
    StartStickSpaceRead(app_, [self = QPointer<frmMain>(this)] {
        if (self)
            self->RefreshSizeBar(false);
    });
}

void frmMain::ShowPSPCats(bool bYes)
{
    // The column takes the heights the layout gives it for the new state (see
    // ComputeMainLayout); the rest of the window stays where it is.
    ApplyLeftColumn(ComputeMainLayout(outerW_, outerH_, bYes, thumbVisible_, catWidth_));
}

} // namespace korvi
