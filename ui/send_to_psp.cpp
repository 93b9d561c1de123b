#include "ui/send_to_psp.h"

#include "core/app_state.h"
#include "core/transfer_plan.h"
#include "core/transfer_run.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace korvi {

namespace {

constexpr auto kStopWait = std::chrono::seconds(5);

// What the copy window should show, as the worker last left it.
struct Snapshot {
    std::string label;
    std::string member;
    bool group = false;
    std::uint64_t current = 0, currentMax = 0;
    std::uint64_t total = 0, totalMax = 0;
};

// Shared by the GUI thread and the worker of one transfer. The worker changes the
// snapshot and asks the GUI thread to show it, with at most one such request waiting,
// so that a quick run of small files cannot flood the event loop.
class Channel : public std::enable_shared_from_this<Channel> {
public:
    explicit Channel(AppState& app) : app_(app) {}

    // Worker side.
    void change(const std::function<void(Snapshot&)>& edit)
    {
        std::lock_guard lock(mutex_);
        edit(snapshot_);
        if (updatePending_ || !open_)
            return;
        updatePending_ = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = shared_from_this()] { self->show(); },
            Qt::QueuedConnection);
    }
    void end(TransferOutcome outcome)
    {
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
        done_ = true;
        ended_.notify_all();
        if (open_)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self = shared_from_this()] { self->finish(); },
                Qt::QueuedConnection);
    }
    bool cancelled() const { return cancel_.load(); }

    // GUI side.
    // Tells the worker to stop and waits for it at most `limit`; from then on nothing
    // reaches the windows. True when the worker has ended.
    bool stop(std::chrono::milliseconds limit)
    {
        cancel_ = true;
        std::unique_lock lock(mutex_);
        open_ = false;
        return ended_.wait_for(lock, limit, [this] { return done_; });
    }

private:
    void show();
    void apply(Snapshot s);
    void finish();

    AppState& app_;
    std::mutex mutex_;
    std::condition_variable ended_;
    Snapshot snapshot_;
    Snapshot shown_; // GUI thread only
    bool updatePending_ = false;
    bool open_ = true;
    bool done_ = false;
    TransferOutcome outcome_;
    std::atomic<bool> cancel_{false};
};

// Reports the worker's progress into its channel.
class ChannelEvents final : public TransferEvents {
public:
    explicit ChannelEvents(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    void item(std::size_t, const std::string& label, bool group) override
    {
        channel_->change([&](Snapshot& s) {
            s.label = label;
            s.group = group;
            s.member.clear();
            s.current = s.currentMax = 0;
        });
    }
    void member(const std::string& name) override
    {
        channel_->change([&](Snapshot& s) { s.member = name; });
    }
    void current(std::uint64_t value, std::uint64_t max) override
    {
        channel_->change([&](Snapshot& s) {
            s.current = value;
            s.currentMax = max;
        });
    }
    void total(std::uint64_t value, std::uint64_t max) override
    {
        channel_->change([&](Snapshot& s) {
            s.total = value;
            s.totalMax = max;
        });
    }
    bool cancelled() override { return channel_->cancelled(); }

private:
    std::shared_ptr<Channel> channel_;
};

struct Running {
    std::shared_ptr<Channel> channel;
    std::thread worker;
};
// The transfer under way; touched on the GUI thread only.
std::unique_ptr<Running> gRunning;

void Channel::show()
{
    Snapshot s;
    {
        std::lock_guard lock(mutex_);
        updatePending_ = false;
        if (!open_)
            return;
        s = snapshot_;
    }
    apply(std::move(s));
}

void Channel::apply(Snapshot s)
{
    CopyProgress& copy = app_.ui().copyProgress();
    if (s.label != shown_.label)
        copy.setFile(s.label);
    if (!s.group)
        s.member.clear();
    if (s.member != shown_.member)
        copy.setSubFile(s.member);
    copy.setCurrent(s.current, s.currentMax);
    copy.setTotal(s.total, s.totalMax);
    shown_ = s;
}

void Channel::finish()
{
    TransferOutcome outcome;
    Snapshot last;
    {
        std::lock_guard lock(mutex_);
        if (!open_)
            return;
        open_ = false;
        outcome = std::move(outcome_);
        last = snapshot_;
    }
    if (gRunning && gRunning->channel.get() == this) {
        gRunning->worker.join();
        gRunning.reset();
    }
    apply(std::move(last));
    ReportTransfer(app_, outcome);
}

} // namespace

bool TransferRunning()
{
    return gRunning != nullptr;
}

void SendToPSP(AppState& app, const std::vector<std::string>& ids)
{
    if (TransferRunning()) {
        app.ui().messageBox("A transfer to the PSP is still running. Please wait until it has "
                            "finished.",
                            MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    if (!app.device.gPSPConnected) {
        app.ui().messageBox("No PSP Connected");
        return;
    }
    CopyProgress& copy = app.ui().copyProgress();
    copy.start();
    copy.setTotal(0, ids.size());
    auto plan = std::make_shared<TransferPlan>(PlanTransfer(app, ids));
    auto channel = std::make_shared<Channel>(app);
    gRunning = std::make_unique<Running>();
    gRunning->channel = channel;
    gRunning->worker = std::thread([plan, channel] {
        ChannelEvents events(channel);
        channel->end(RunTransfer(*plan, events));
    });
}

void StopTransfer()
{
    if (!gRunning)
        return;
    std::unique_ptr<Running> running = std::move(gRunning);
    if (running->channel->stop(kStopWait))
        running->worker.join();
    else
        running->worker.detach(); // holds only its own plan and the channel
}

} // namespace korvi
