#pragma once
// Carrying out a transfer plan (core/stick/transfer_plan.h) on the memory stick. Meant for a
// worker thread: it touches no program state, only the plan, the files and the
// stick, and tells its caller what it is doing through TransferEvents.
//
// Every copy lands whole or not at all (platform/copy_progress.h). A source that is
// not there is listed as not found and the transfer goes on; a copy that fails is
// listed as not transferred and the transfer goes on, unless the stick itself is gone,
// which stops the transfer and lists every file not yet sent under one reason that says
// so. A stop asked by the user lists what was not sent the same way.

#include "core/library/transfer_errors.h"
#include "core/stick/transfer_plan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvi {

struct AppState;

// What a running transfer reports, on the thread running it. Defaults do nothing.
class TransferEvents {
public:
    virtual ~TransferEvents() = default;
    // The item `index` of the plan starts; `group`: its members follow one by one.
    virtual void item(std::size_t index, const std::string& label, bool group)
    {
        (void)index, (void)label, (void)group;
    }
    // The group member now being copied.
    virtual void member(const std::string& name) { (void)name; }
    // The bar of the current item: bytes of a file, files of a folder, members of a group.
    virtual void current(std::uint64_t value, std::uint64_t max) { (void)value, (void)max; }
    // The bar of the whole transfer: items done of all.
    virtual void total(std::uint64_t value, std::uint64_t max) { (void)value, (void)max; }
    // Asked between blocks and files: true stops the transfer (the program is closing).
    virtual bool cancelled() { return false; }
    // Asked between files: true stops the transfer once the file under way is whole (the
    // user cancelled); what was not sent is listed. A folder tree goes whole or not at all.
    virtual bool stopRequested() { return false; }
};

struct TransferOutcome {
    TransferErrors errors;
    bool wroteData = false;         // at least one file landed on the stick
    bool deviceGone = false;        // the stick went away during the transfer
    bool cancelled = false;         // the program is closing: nothing is reported
    bool stopped = false;           // the user cancelled: what was not sent is listed
    std::vector<std::string> notes; // for the run log: why copies failed
};

TransferOutcome RunTransfer(const TransferPlan& plan, TransferEvents& events);

// What the copy window says once the transfer has ended: "Finished!", or that the stick
// was removed or the user cancelled it.
std::string TransferEndText(const TransferOutcome& outcome);

// The end of a transfer that was not cancelled, on the thread that owns the program
// state: the notes go to the run log, the refusals are shown (and emptied), the copy
// window says how it ended (TransferEndText), then the main window refreshes its device tree and
// its status line, in this order.
void ReportTransfer(AppState& app, TransferOutcome& outcome);

} // namespace korvi
