// The data-parallel pool offline renders spread voices over: 1..=16 named
// worker threads that run one job at a time. Instruments receive it as their
// offline executor; the engine builds it once per worker count.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orrin/base/error.hpp"

namespace orrin::synth {

inline constexpr std::size_t kMaxOfflineThreads = 16;

class OfflinePoolError {
public:
    enum class Kind : std::uint8_t { InvalidThreads = 0, Build = 1 };

    static OfflinePoolError invalid_threads() noexcept { return OfflinePoolError(Kind::InvalidThreads, {}); }
    // The system refused a thread; `text` is its own description.
    static OfflinePoolError build(std::string text) { return OfflinePoolError(Kind::Build, std::move(text)); }

    Kind kind() const noexcept { return kind_; }
    const std::string& text() const noexcept { return text_; }
    std::string message() const;

    friend bool operator==(const OfflinePoolError&, const OfflinePoolError&) = default;

private:
    OfflinePoolError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// 0 asks for the system's hardware threads (`hardware`, 0 when it cannot
// tell) capped at 16; 1..=16 as given; more is refused.
Result<std::size_t, OfflinePoolError> offline_thread_count(std::size_t requested, std::size_t hardware);
Result<std::size_t, OfflinePoolError> offline_thread_count(std::size_t requested);

class OfflineVoiceExecutor {
public:
    // Runs items [begin, end) of a job.
    using Task = void (*)(void* context, std::size_t begin, std::size_t end);

    OfflineVoiceExecutor(const OfflineVoiceExecutor&) = delete;
    OfflineVoiceExecutor& operator=(const OfflineVoiceExecutor&) = delete;
    ~OfflineVoiceExecutor();

    std::size_t thread_count() const noexcept { return threads_.size(); }
    // "synth-offline-{index}"; the system's copy of a name may be cut.
    const std::vector<std::string>& thread_names() const noexcept { return names_; }

    // Runs `task` over items 0..items on the workers and returns once every
    // item ran. Called from one of this pool's workers, it runs the job
    // itself. Allocates nothing.
    void run(std::size_t items, Task task, void* context) noexcept;

private:
    friend Result<std::shared_ptr<OfflineVoiceExecutor>, OfflinePoolError> build_render_pool(std::size_t requested);
    OfflineVoiceExecutor() = default;
    void work(std::size_t index) noexcept;
    void take_runs() noexcept;

    std::mutex submit_;  // one job at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    std::vector<std::string> names_;
    Task task_ = nullptr;
    void* context_ = nullptr;
    std::size_t items_ = 0;
    std::size_t run_length_ = 1;
    std::size_t next_ = 0;  // guarded by mutex_
    std::size_t pending_ = 0;
    std::uint64_t job_ = 0;
    bool stopping_ = false;
};

// A pool of the resolved number of workers.
Result<std::shared_ptr<OfflineVoiceExecutor>, OfflinePoolError> build_render_pool(std::size_t requested);

}  // namespace orrin::synth
