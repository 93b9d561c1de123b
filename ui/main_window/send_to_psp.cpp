#include "ui/main_window/send_to_psp.h"

#include "core/library/app_state.h"
#include "core/library/jobs.h"
#include "core/stick/transfer_plan.h"
#include "core/stick/transfer_run.h"

#include <atomic>
#include <memory>

namespace korvi {

namespace {

// Reports the worker's progress into its job: the item under way, the group member,
// the bar of the item and the bar of the whole transfer.
class JobEvents final : public TransferEvents {
public:
    JobEvents(JobContext& ctx, const std::atomic<bool>& stop) : ctx_(ctx), stop_(stop) {}
    void item(std::size_t, const std::string& label, bool) override
    {
        ctx_.progress([&](JobProgress& p) {
            p.text = label;
            p.subText.clear();
            p.current = p.currentMax = 0;
        });
    }
    void member(const std::string& name) override { ctx_.setSubText(name); }
    void current(std::uint64_t value, std::uint64_t max) override { ctx_.setCurrent(value, max); }
    void total(std::uint64_t value, std::uint64_t max) override { ctx_.setTotal(value, max); }
    bool cancelled() override { return ctx_.cancelled(); }
    bool stopRequested() override { return stop_.load(std::memory_order_relaxed); }

private:
    JobContext& ctx_;
    const std::atomic<bool>& stop_;
};

// Shows a progress state in the copy window, the texts only when they changed.
void Show(AppState& app, JobProgress& shown, const JobProgress& p)
{
    TransferProgress& copy = app.ui().transferProgress();
    if (p.text != shown.text)
        copy.setFile(p.text);
    if (p.subText != shown.subText)
        copy.setSubFile(p.subText);
    copy.setCurrent(p.current, p.currentMax);
    copy.setTotal(p.total, p.totalMax);
    shown = p;
}

} // namespace

bool TransferRunning(const AppState& app)
{
    return app.device.transferJob != 0 && app.jobs.active(app.device.transferJob);
}

void SendToPSP(AppState& app, const std::vector<std::string>& ids)
{
    if (TransferRunning(app)) {
        app.ui().messageBox("A transfer to the PSP is still running. Please wait until it has "
                            "finished.",
                            MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    if (!app.device.gPSPConnected) {
        app.ui().messageBox("No PSP Connected");
        return;
    }
    TransferProgress& copy = app.ui().transferProgress();
    copy.start();
    copy.setTotal(0, ids.size());
    auto plan = std::make_shared<TransferPlan>(PlanTransfer(app, ids));
    auto shown = std::make_shared<JobProgress>();
    shown->totalMax = ids.size();

    JobHooks hooks;
    hooks.progress = [&app, shown](const JobProgress& p) { Show(app, *shown, p); };
    hooks.failed = [&app](const std::string& error) {
        TransferOutcome outcome;
        outcome.notes.push_back("The transfer failed: " + error);
        ReportTransfer(app, outcome);
    };
    hooks.ended = [&app] { app.device.transferJob = 0; };
    // Cancel stops the transfer after the file under way: unlike the job's own cancel
    // flag (the program closing), it leaves that file to finish and lists the rest.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    app.device.transferJob = app.jobs.submitFor<TransferOutcome>(
        JobRunner::StickQueue(plan->drive),
        [plan, stop](JobContext& ctx) {
            JobEvents events(ctx, *stop);
            return RunTransfer(*plan, events);
        },
        [&app](TransferOutcome outcome) { ReportTransfer(app, outcome); }, std::move(hooks));
    if (app.device.transferJob != 0)
        copy.onCancel([stop] { stop->store(true, std::memory_order_relaxed); });
}

} // namespace korvi
