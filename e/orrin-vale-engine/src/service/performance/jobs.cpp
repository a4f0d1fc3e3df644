#include "orrin/service/performance/jobs.hpp"

#include <atomic>
#include <string>
#include <system_error>
#include <thread>

#include "orrin/pcm/os/thread_name.hpp"

namespace orrin::service {

struct JobStarter::Record {
    std::thread thread;
    // Set by the thread as its very last step, after it let go of the job,
    // the slot and the wake listener.
    std::shared_ptr<std::atomic<bool>> done;
};

JobStarter::JobStarter(std::shared_ptr<WakeListener> wake) : wake_(std::move(wake)) {
    // Appending a record after its thread started must not fail.
    running_.reserve(kMaxBackgroundJobs);
}

std::shared_ptr<JobStarter> JobStarter::create(std::shared_ptr<WakeListener> wake) {
    return std::shared_ptr<JobStarter>(new JobStarter(std::move(wake)));
}

JobStarter::~JobStarter() {
    // A running job keeps its own shares of what it touches, so it may
    // outlive the starter; a joinable std::thread destroyed would end the process.
    for (Record& record : running_) record.thread.detach();
}

std::optional<std::string> JobStarter::launch(std::string_view kind, std::function<void()> body) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < running_.size();) {
        if (running_[i].done->load(std::memory_order_acquire)) {
            // The thread has finished its body: this join returns at once.
            running_[i].thread.join();
            running_[i] = std::move(running_.back());
            running_.pop_back();
        } else {
            ++i;
        }
    }
    if (running_.size() >= kMaxBackgroundJobs) return std::string(kJobsBusyText);

    auto done = std::make_shared<std::atomic<bool>>(false);
    std::string name = "orrin-" + std::string(kind);
    try {
        std::thread thread([name = std::move(name), body = std::move(body), done]() mutable {
            pcm::name_current_thread(name);
            body();
            body = nullptr;
            done->store(true, std::memory_order_release);
        });
        running_.push_back(Record{std::move(thread), std::move(done)});
    } catch (const std::system_error& error) {
        return error.code().message();
    }
    return std::nullopt;
}

std::size_t JobStarter::recorded_threads() {
    std::lock_guard lock(mutex_);
    return running_.size();
}

std::size_t JobStarter::active_threads() {
    std::lock_guard lock(mutex_);
    std::size_t active = 0;
    for (const Record& record : running_) active += record.done->load(std::memory_order_acquire) ? 0 : 1;
    return active;
}

}  // namespace orrin::service
