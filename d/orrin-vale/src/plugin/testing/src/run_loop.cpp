/*
 * Plays the host's run loop under the control of a test: nothing runs by itself, timers fire
 * inside set_clock and file descriptor handlers inside poll. Each registration holds one reference
 * to its handler, given back on unregistering or in the destructor. Time is a number the test
 * moves forward, so timer tests need no real waiting.
 */
#include <poll.h>

#include <algorithm>

#include "orrin/plugin/testing/host_kit.hpp"

namespace orrin::plugin::testing {

TestRunLoop::~TestRunLoop() {
    for (const Timer& t : timers_) t.handler->release();
    for (const Handler& h : handlers_) h.handler->release();
}

host::tresult TestRunLoop::queryInterface(const char* iid, void** obj) {
    if (obj == nullptr) return host::kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return host::kInvalidArgument;
    if (!host::same(iid, host::uid::FUnknown) && !host::same(iid, host::uid::IRunLoop)) return host::kNoInterface;
    addRef();
    *obj = static_cast<host::IRunLoop*>(this);
    return host::kResultOk;
}

host::tresult TestRunLoop::registerEventHandler(host::IEventHandler* handler, int fd) {
    if (handler == nullptr || fd < 0) return host::kInvalidArgument;
    // A test can set answer to make the loop refuse valid registrations; the refusal comes before
    // addRef, so no reference is left behind.
    if (answer != host::kResultOk) return answer;
    handler->addRef();
    handlers_.push_back({handler, fd});
    return host::kResultOk;
}

host::tresult TestRunLoop::unregisterEventHandler(host::IEventHandler* handler) {
    const auto it =
        std::find_if(handlers_.begin(), handlers_.end(), [&](const Handler& h) { return h.handler == handler; });
    if (it == handlers_.end()) return host::kInvalidArgument;
    // The pointer is copied out because erase invalidates the iterator. The release comes last,
    // when the list no longer names a handler that this may destroy.
    host::IEventHandler* gone = it->handler;
    handlers_.erase(it);
    gone->release();
    return host::kResultOk;
}

host::tresult TestRunLoop::registerTimer(host::ITimerHandler* handler, std::uint64_t milliseconds) {
    if (handler == nullptr || milliseconds == 0) return host::kInvalidArgument;
    if (answer != host::kResultOk) return answer;
    handler->addRef();
    timers_.push_back({handler, milliseconds, now_ + milliseconds});
    return host::kResultOk;
}

host::tresult TestRunLoop::unregisterTimer(host::ITimerHandler* handler) {
    const auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == timers_.end()) return host::kInvalidArgument;
    host::ITimerHandler* gone = it->handler;
    timers_.erase(it);
    gone->release();
    return host::kResultOk;
}

std::size_t TestRunLoop::set_clock(std::uint64_t now_ms) {
    // The clock never runs backwards: a smaller value leaves it where it is.
    now_ = std::max(now_, now_ms);
    std::size_t calls = 0;
    // A handler may unregister itself or others while it runs: each round
    // looks the next due timer up again.
    for (;;) {
        auto due = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.due <= now_; });
        if (due == timers_.end()) return calls;
        // Moved on before the callback, which may change timers_ and invalidate the iterator.
        // Adding the interval keeps missed periods: a 10 ms timer registered at 0 runs three times
        // on set_clock(35), for 10, 20 and 30, and is next due at 40. The first due timer in list
        // order catches up fully before a later one runs.
        due->due += due->interval;
        host::ITimerHandler* handler = due->handler;
        // This extra reference keeps the handler alive if it unregisters itself inside onTimer.
        handler->addRef();
        handler->onTimer();
        handler->release();
        ++calls;
    }
}

std::size_t TestRunLoop::poll(int timeout_ms) {
    std::vector<pollfd> fds;
    for (const Handler& h : handlers_) fds.push_back({h.fd, POLLIN, 0});
    if (fds.empty()) return 0;
    // A timeout and a failed poll both count as no calls.
    if (::poll(fds.data(), fds.size(), timeout_ms) <= 0) return 0;
    std::size_t calls = 0;
    for (const pollfd& p : fds) {
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        // Looked up again because an earlier callback in this round may have unregistered this
        // handler; fds is only a snapshot.
        const auto it =
            std::find_if(handlers_.begin(), handlers_.end(), [&](const Handler& h) { return h.fd == p.fd; });
        if (it == handlers_.end()) continue;
        host::IEventHandler* handler = it->handler;
        handler->addRef();
        handler->onFDIsSet(p.fd);
        handler->release();
        ++calls;
    }
    return calls;
}

}  // namespace orrin::plugin::testing
