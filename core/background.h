#pragma once
// Work that may block on a device, run on a thread of its own so that the caller's
// thread goes on. The result is handed to `done` on the worker thread, and only while
// the owning BackgroundJobs lives: once its destructor has returned, no `done` runs any
// more (a job still running ends by itself and its result is dropped). A job that
// throws hands on an empty result. A window posts the result to its own thread from
// `done`.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace korvi {

class BackgroundJobs {
public:
    BackgroundJobs() : shared_(std::make_shared<Shared>()) {}
    ~BackgroundJobs()
    {
        std::lock_guard lock(shared_->mutex);
        shared_->alive = false;
    }
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    // False, and nothing started, when no thread could be made.
    template <class Result> bool run(std::function<Result()> work, std::function<void(Result)> done)
    {
        try {
            std::thread([shared = shared_, work = std::move(work), done = std::move(done)] {
                Result r{};
                try {
                    r = work();
                } catch (const std::exception&) { // the caller gets the empty result
                }
                // Under the lock, so that the owner cannot go away while `done` runs.
                std::lock_guard lock(shared->mutex);
                if (shared->alive)
                    done(std::move(r));
            }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

private:
    struct Shared {
        std::mutex mutex;
        bool alive = true;
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace korvi
