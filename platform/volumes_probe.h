#pragma once
// Looking at a mounted volume with a time limit. Reading a volume's space or its root
// folder waits as long as the file system takes to answer, which is forever on a
// stopped FUSE daemon or a dead network mount, and such a wait cannot be broken off.
// The prober hands each look to its launcher (the program's job runner), which runs it
// where a hang holds only that look, and waits for it at most its time limit; a look
// that runs over is left to finish by itself, and while it runs every further look at
// the same volume is refused at once. A hung volume so holds one worker, however often
// it is asked for, and the caller never waits longer than the limit.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace korvi::platform {

class VolumeProber {
public:
    enum class Status {
        Done,     // the look finished in time
        TimedOut, // it did not finish in time and is left running
        Busy,     // an earlier look at the volume is still running: none was started
        Failed,   // it threw; `error` says what
    };

    template <class T> struct Answer {
        Status status = Status::Busy;
        std::optional<T> value; // set when Done
        std::string error;      // set when Failed
        // TimedOut: an earlier look at the volume ran over as well, and none has finished
        // in time since (a volume kept busy by another program answers late every time).
        bool overdueBefore = false;
    };

    // Starts `look` away from the caller; false when it could not be started.
    using Launcher = std::function<bool(const std::string& mountPoint, std::function<void()> look)>;

    // Without a launcher every look fails until one is set.
    explicit VolumeProber(std::chrono::milliseconds limit, Launcher launch = {});
    // Looks still running go on by themselves and end without the prober.
    ~VolumeProber() = default;
    VolumeProber(const VolumeProber&) = delete;
    VolumeProber& operator=(const VolumeProber&) = delete;

    // Runs `look` for the volume at `mountPoint`. Everything `look` uses must stay valid
    // on its own (captured by value or shared), since it may outlive the call.
    template <class T> Answer<T> run(const std::string& mountPoint, std::function<T()> look)
    {
        auto result = std::make_shared<std::optional<T>>();
        Answer<T> answer;
        answer.status = runLook(
            mountPoint, [result, look = std::move(look)] { *result = look(); }, answer.error,
            answer.overdueBefore);
        if (answer.status == Status::Done)
            answer.value = std::move(*result);
        return answer;
    }

    // Looks still running, those past their limit included.
    std::size_t running() const;

    void setLauncher(Launcher launch);
    bool hasLauncher() const;

    std::chrono::milliseconds limit() const { return limit_; }

private:
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable finished;
        std::set<std::string> running;
        // Volumes whose latest look ran over its limit, with none finished in time since.
        std::set<std::string> overdue;
        Launcher launch;
    };

    Status runLook(const std::string& mountPoint, std::function<void()> look, std::string& error,
                   bool& overdueBefore);

    const std::chrono::milliseconds limit_;
    const std::shared_ptr<Shared> shared_;
};

} // namespace korvi::platform
