/*
 * Turns an ended transfer's outcome into what the user sees: log lines, the refused files, the
 * copy window's closing text, then a refresh of the device tree and status line.
 */
#include "core/library/app_state.h"
#include "core/stick/transfer_run.h"

namespace korvi {

std::string TransferEndText(const TransferOutcome& outcome)
{
    // Checked before `stopped`, so a stick pulled after a stop request still reads as removed.
    if (outcome.deviceGone)
        return "The PSP was removed during the transfer";
    if (outcome.stopped)
        return "The transfer was cancelled";
    return "Finished!";
}

void ReportTransfer(AppState& app, TransferOutcome& outcome)
{
    for (const std::string& note : outcome.notes)
        WriteLog(app, note, "PSP");
    if (outcome.deviceGone)
        WriteLog(app, "The PSP was removed during the transfer", "PSP");
    if (outcome.stopped)
        WriteLog(app, "The transfer was cancelled", "PSP");
    ShowTransferErrors(app, outcome.errors);
    app.ui().transferProgress().finish(TransferEndText(outcome));
    app.ui().refreshPSPCats();
    app.ui().refreshPSPStatus();
}

} // namespace korvi
