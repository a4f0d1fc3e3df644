// Background jobs: work too slow for the GUI thread runs on its own named
// thread, at most four at a time over every kind. A job owns its input and
// returns a value or a failure text into a one-result slot, then wakes the
// GUI, which polls its handle each frame and joins only finished jobs. There
// is no queue and no cancellation: a start beyond the limit is refused at
// once through the handle, and a started job always runs to its end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/codec/audio/wav.hpp"
#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {

inline constexpr std::size_t kMaxBackgroundJobs = 4;
inline constexpr std::string_view kJobsBusyText = "Background preparation capacity is busy";
inline constexpr std::string_view kJobFailedText = "Background preparation failed";

// A job's value, or its failure text.
template <class T>
using JobResult = Result<T, std::string>;

// Filled once, by the job's thread or by a refused start.
template <class T>
class JobSlot {
public:
    void store(JobResult<T> result) {
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(result);
        }
        // Notified after the lock is let go, so a woken reader finds the result.
        ready_.notify_all();
    }
    bool filled() {
        std::lock_guard lock(mutex_);
        return result_.has_value();
    }
    JobResult<T> take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return result_.has_value(); });
        return *std::exchange(result_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<JobResult<T>> result_;
    std::condition_variable ready_;
};

class JobStarter;

template <class T>
class JobHandle {
public:
    JobHandle(std::shared_ptr<JobSlot<T>> slot, std::shared_ptr<JobStarter> starter)
        : slot_(std::move(slot)), starter_(std::move(starter)) {}

    // Never blocks beyond the slot lock.
    bool is_finished() const { return slot_->filled(); }
    // Waits for the result; callers test is_finished first.
    JobResult<T> join() && {
        JobResult<T> result = slot_->take();
        slot_.reset();
        starter_.reset();
        return result;
    }

private:
    std::shared_ptr<JobSlot<T>> slot_;
    std::shared_ptr<JobStarter> starter_;
};

class JobStarter {
public:
    static std::shared_ptr<JobStarter> create(std::shared_ptr<WakeListener> wake);

    JobStarter(const JobStarter&) = delete;
    JobStarter& operator=(const JobStarter&) = delete;
    // Threads still running are let go, not waited for.
    ~JobStarter();

    const std::shared_ptr<WakeListener>& wake_listener() const noexcept { return wake_; }

    // What the WAV exports of the jobs it starts do with a symbolic link at
    // their target (every other file a job writes replaces the name):
    // followed, as a user's own export wants, unless the application writes
    // into a folder of outside input. Set before the first job starts.
    void set_wav_links(codec::LinkAtPath links) noexcept { wav_links_ = links; }
    codec::LinkAtPath wav_links() const noexcept { return wav_links_; }

    // Reaps finished threads, then starts `body` on a thread named "orrin-"
    // followed by `kind` (the system sees at most its first 15 bytes). The
    // refusal text when the limit is reached or the system refuses the thread;
    // `body` is then dropped unrun.
    std::optional<std::string> launch(std::string_view kind, std::function<void()> body);

    // Join records not yet reaped, finished or not.
    std::size_t recorded_threads();
    // Of those, the threads that have not yet let go of their record.
    std::size_t active_threads();

private:
    struct Record;
    explicit JobStarter(std::shared_ptr<WakeListener> wake);

    std::shared_ptr<WakeListener> wake_;
    codec::LinkAtPath wav_links_ = codec::LinkAtPath::Follow;
    std::mutex mutex_;
    std::vector<Record> running_;
};

// Runs `job` on a background thread of `kind`; a job that throws yields
// kJobFailedText. A failed start is reported through the handle, already
// finished, after the wake listener was called.
template <class F>
auto spawn_background_job(const std::shared_ptr<JobStarter>& starter, std::string_view kind, F job) {
    using Produced = std::invoke_result_t<F&>;
    using T = typename Produced::value_type;
    static_assert(std::is_same_v<Produced, JobResult<T>>, "a job returns a value or a failure text");
    auto slot = std::make_shared<JobSlot<T>>();
    // std::function needs a copyable body; the job itself may be move-only.
    auto owned = std::make_shared<F>(std::move(job));
    auto body = [owned = std::move(owned), slot, wake = starter->wake_listener()]() mutable {
        JobResult<T> result = std::unexpected(std::string(kJobFailedText));
        try {
            result = (*owned)();
        } catch (...) {
            // Only the fact of the abnormal end is reported, not its message.
        }
        // The job and its input go before the result is announced.
        owned.reset();
        slot->store(std::move(result));
        wake->wake();
    };
    if (auto refusal = starter->launch(kind, std::move(body))) {
        slot->store(std::unexpected(std::move(*refusal)));
        starter->wake_listener()->wake();
    }
    return JobHandle<T>(std::move(slot), starter);
}

}  // namespace orrin::service
