// The import worker: the plug-in's one extra thread, which asks the file
// chooser and prepares an imported sound. It shares only its cancel flag and
// a one-message channel with the UI thread. Nothing it throws leaves it: an
// exception out of a thread's function would end the host's process, so the
// body's exceptions end in the thread, which then sends no message.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "orrin/base/error.hpp"

namespace orrin::plugin {

// The flag the UI thread sets to stop the worker.
class WorkerCancel {
public:
    void cancel() noexcept;
    bool cancelled() const noexcept { return flag_.load(std::memory_order_acquire); }
    // What the file chooser reads between its slices.
    const std::atomic<bool>& flag() const noexcept { return flag_; }

private:
    std::atomic<bool> flag_{false};
};

// What one run hands back: its output, or the text the view shows.
template <class Output>
using WorkerOutcome = Result<Output, std::string>;

// Runs `body(cancel)`. None when the body sent nothing (cancelled) or threw:
// what it threw is dropped here, and the view reports a preparation that
// stopped without a result.
template <class Output, class Body>
std::optional<WorkerOutcome<Output>> run_worker_body(Body& body, const WorkerCancel& cancel) noexcept {
    try {
        return body(cancel);
    } catch (...) {
        return std::nullopt;
    }
}

// The thread's name as Linux keeps it: at most 15 bytes and the zero.
struct WorkerName {
    char text[16] = {};
};
WorkerName worker_name(std::string_view name) noexcept;
// Names the calling thread. Best effort: the name is for debuggers; failing
// to set it fails nothing.
void name_this_thread(const WorkerName& name) noexcept;

template <class Output>
class ImportWorker {
    struct Shared {
        WorkerCancel cancel;
        std::mutex mutex;
        std::optional<WorkerOutcome<Output>> message;
        std::atomic<bool> ended{false};
    };

public:
    // Starts the thread on `body(const WorkerCancel&)`, which returns
    // std::optional<WorkerOutcome<Output>>. A thread that cannot start gives
    // the system's text.
    template <class Body>
    static Result<ImportWorker, std::string> start(std::string_view name, Body body) {
        auto shared = std::make_shared<Shared>();
        ImportWorker worker;
        worker.shared_ = shared;
        try {
            worker.thread_ =
                std::thread([shared, body = std::move(body), named = worker_name(name)]() mutable noexcept {
                    // Named before the body runs, which may ask for it.
                    name_this_thread(named);
                    std::optional<WorkerOutcome<Output>> outcome = run_worker_body<Output>(body, shared->cancel);
                    {
                        std::lock_guard lock(shared->mutex);
                        shared->message = std::move(outcome);
                    }
                    shared->ended.store(true, std::memory_order_release);
                });
        } catch (const std::system_error& e) {
            return fail("could not start the import worker: " + std::string(e.what()));
        }
        return worker;
    }

    ImportWorker(ImportWorker&&) noexcept = default;
    // The worker replaced is stopped first.
    ImportWorker& operator=(ImportWorker&& other) noexcept {
        if (this != &other) {
            stop();
            shared_ = std::move(other.shared_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    // Dropped without a join it would end the process: stop it first.
    ~ImportWorker() { stop(); }

    // Sets the cancel flag and wakes the thread; does not wait.
    void cancel() noexcept {
        if (shared_) shared_->cancel.cancel();
    }
    // The thread has handed back its message (or none) and is ending.
    bool ended() const noexcept { return shared_ && shared_->ended.load(std::memory_order_acquire); }
    bool cancelled() const noexcept { return shared_ && shared_->cancel.cancelled(); }

    // Waits for the thread and takes its message: none when it sent none.
    // Never rethrows: the body's exceptions ended inside the thread.
    std::optional<WorkerOutcome<Output>> join() noexcept {
        if (thread_.joinable()) thread_.join();
        if (!shared_) return std::nullopt;
        std::lock_guard lock(shared_->mutex);
        return std::exchange(shared_->message, std::nullopt);
    }

    // Cancels, wakes, waits, and drops the message.
    void stop() noexcept {
        cancel();
        join();
    }

private:
    ImportWorker() = default;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// The import preview worker a coordinator state owns, with the preview state
// kept beside it. Released with the state: the worker is then stopped.
template <class Output, class Preview>
struct PreviewWorker {
    bool running = false;  // a worker start is under way
    std::optional<ImportWorker<Output>> worker;
    Preview preview{};

    PreviewWorker() = default;
    PreviewWorker(PreviewWorker&&) noexcept = default;
    PreviewWorker& operator=(PreviewWorker&&) noexcept = default;
    ~PreviewWorker();
};

// Clears the running flag; cancels and wakes a worker; clears the preview;
// takes the thread out and waits for it, discarding what it hands back.
template <class Output, class Preview>
void stop_preview_worker(PreviewWorker<Output, Preview>& state) noexcept {
    state.running = false;
    if (state.worker) state.worker->cancel();
    state.preview = Preview{};
    std::optional<ImportWorker<Output>> taken = std::exchange(state.worker, std::nullopt);
    if (taken) taken->join();
}

template <class Output, class Preview>
PreviewWorker<Output, Preview>::~PreviewWorker() {
    stop_preview_worker(*this);
}

}  // namespace orrin::plugin
