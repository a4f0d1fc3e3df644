/*
 * Runs a step function from a host run-loop timer for a limited time after the last user lets go.
 * start makes or reuses the timer handler and counts a use; release gives one back and, at zero,
 * runs a step and registers the timer if work is left; tick repeats the step until nothing is
 * pending, the deadline passes or a stop was asked for. Outside the destructor, the lock is open
 * while the host or the step is called, and the flags registering, stopping and in_tick mark such
 * calls for whoever takes the lock meanwhile.
 */
#include "orrin/plugin/controller/pump.hpp"

#include <utility>

namespace orrin::plugin::controller {

namespace {

using service::editor::EditorSessionError;

// Links the timer handler to the pump through a weak pointer: the pump holds the handler, so a
// strong one would form a cycle and neither would be freed. The generation tells tick which
// handler is calling.
class PumpCallback final : public view::RunLoopCallback {
public:
    PumpCallback(std::weak_ptr<ControllerPump> pump, std::uint64_t generation)
        : pump_(std::move(pump)), generation_(generation) {}
    void invoke(std::optional<vst::FileDescriptor> fd) override {
        // A call with a file descriptor is an event, not a timer, and is ignored.
        if (fd) return;
        if (auto pump = pump_.lock()) pump->tick(generation_);
    }

private:
    std::weak_ptr<ControllerPump> pump_;
    std::uint64_t generation_;
};

EditorSessionError poisoned() { return EditorSessionError::message(kPumpLockPoisoned); }

}  // namespace

// The pump must be owned by a shared_ptr, because start hands out weak_from_this, which is empty
// otherwise.
std::shared_ptr<ControllerPump> ControllerPump::create(PumpClock clock, PumpStep step) {
    return std::make_shared<ControllerPump>(std::move(clock), std::move(step));
}

ControllerPump::ControllerPump(PumpClock clock, PumpStep step)
    : clock_(std::move(clock)), step_(std::move(step)), state_("controller pump lock") {}

ControllerPump::~ControllerPump() {
    // A poisoned lock must not stop the cleanup, or the pump's count on the timer would leak. The
    // timer is unregistered before that count is dropped.
    auto guard = state_.lock_clearing_poison();
    PumpState& s = *guard;
    if (s.registered && s.run_loop) s.run_loop->vtbl->unregisterTimer(s.run_loop.get(), s.timer);
    if (s.timer != nullptr) vst::release(s.timer);
}

Status<EditorSessionError> ControllerPump::start(view::SharedRunLoop run_loop) {
    vst::ITimerHandler* registered = nullptr;
    view::SharedRunLoop loop;
    {
        auto guard = state_.lock();
        if (!guard) return std::unexpected(poisoned());
        PumpState& s = **guard;
        // Another call has a host call under way or a stop is still to be finished, so the caller
        // has to try again.
        if (s.registering || s.stopping || s.stop_requested)
            return std::unexpected(EditorSessionError::admission_pending());
        if (s.registered) {
            registered = s.timer;
            loop = s.run_loop;
            // Claims the pump while the lock is open: start, release and tick all hold back when
            // they see this flag.
            s.registering = true;
        }
    }
    // A timer left running for a detached editor is taken back first.
    if (registered != nullptr) {
        const vst::tresult answer = loop->vtbl->unregisterTimer(loop.get(), registered);
        auto guard = state_.lock();
        if (!guard) return std::unexpected(poisoned());
        (*guard)->registering = false;
        // If the host keeps the timer, registered stays true and no use is counted, so the state
        // still matches what the host holds.
        if (answer != vst::kResultOk) return std::unexpected(EditorSessionError::message(kTimerRetained));
        (*guard)->registered = false;
    }
    std::uint64_t generation = 0;
    {
        auto guard = state_.lock();
        if (!guard) return std::unexpected(poisoned());
        PumpState& s = **guard;
        // An existing handler is reused with one more use, and its deadline is cancelled. start
        // does not register it; that waits until release finds work.
        if (s.timer != nullptr) {
            ++s.uses;
            s.deadline.reset();
            s.expired = false;
            s.run_loop = std::move(run_loop);
            return {};
        }
        if (s.generation == UINT64_MAX) return std::unexpected(EditorSessionError::revisions_exhausted());
        // Each new handler gets its own number. A handler of generation 1 that calls after
        // generation 2 was stored is turned away in tick.
        generation = ++s.generation;
        s.registering = true;
    }
    const view::RunLoopFaces faces =
        view::RunLoopHandler::create(std::make_shared<PumpCallback>(weak_from_this(), generation));
    // Each face holds a count; the pump keeps only the timer's.
    if (faces.event != nullptr) vst::release(faces.event);
    auto guard = state_.lock();
    if (!guard) {
        if (faces.timer != nullptr) vst::release(faces.timer);
        return std::unexpected(poisoned());
    }
    PumpState& s = **guard;
    // Cleared before the test for null, so that a failed creation can be tried again.
    s.registering = false;
    if (faces.timer == nullptr) return std::unexpected(EditorSessionError::message(kTimerUnavailable));
    s.timer = faces.timer;
    s.holder_generation = generation;
    s.uses = 1;
    s.deadline.reset();
    s.expired = false;
    s.run_loop = std::move(run_loop);
    // stop gives the timer back only on this thread.
    s.maker = std::this_thread::get_id();
    return {};
}

void ControllerPump::release() {
    vst::ITimerHandler* timer = nullptr;
    view::SharedRunLoop loop;
    {
        auto guard = state_.lock();
        if (!guard) return;
        PumpState& s = **guard;
        // With two uses the first release leaves one and returns; only the one that reaches zero
        // goes on. A release without a use does nothing.
        if (s.uses == 0 || --s.uses > 0) return;
        s.deadline = clock_() + kPumpKeepAlive;
    }
    const auto pending = step_();
    // A failed step counts as work left, so the timer tries it again.
    const bool work = !pending || *pending;
    {
        auto guard = state_.lock();
        if (!guard) return;
        PumpState& s = **guard;
        // Tested afresh, because other calls may have changed the state while the step ran without
        // the lock.
        if (work && !s.registered && !s.registering && !s.stopping && !s.stop_requested) {
            if (s.timer == nullptr || !s.run_loop) {
                // Work is left but nothing can run it later, so the pump counts as expired.
                s.expired = true;
            } else {
                timer = s.timer;
                loop = s.run_loop;
                s.registering = true;
            }
        }
    }
    if (!work) return stop();
    if (timer == nullptr) return;
    const vst::tresult answer = loop->vtbl->registerTimer(loop.get(), timer, kPumpIntervalMs);
    {
        auto guard = state_.lock();
        if (!guard) return;
        (*guard)->registering = false;
        if (answer == vst::kResultOk) {
            (*guard)->registered = true;
            return;
        }
        (*guard)->expired = true;
    }
    stop();
}

void ControllerPump::tick(std::uint64_t generation) {
    bool run = false;
    {
        auto guard = state_.lock();
        if (!guard) return;
        PumpState& s = **guard;
        // Drops calls from an old handler, overlapping calls, and calls while the pump is in use,
        // unless a stop is waiting to be finished.
        if (s.timer == nullptr || s.holder_generation != generation || !s.registered || s.stopping || s.in_tick ||
            s.registering || (s.uses > 0 && !s.stop_requested))
            return;
        if (s.deadline && clock_() >= *s.deadline) {
            // Past the deadline no further step runs, even if work is left. With a stop requested
            // the step is skipped too, and both cases go to stop below.
            s.expired = true;
        } else if (!s.stop_requested) {
            s.in_tick = true;
            run = true;
        }
    }
    if (run) {
        const auto pending = step_();
        auto guard = state_.lock();
        if (!guard) return;
        (*guard)->in_tick = false;
        // Work left or an error waits for the next tick.
        if (!pending || *pending) return;
    }
    stop();
}

void ControllerPump::stop() {
    vst::ITimerHandler* timer = nullptr;
    view::SharedRunLoop loop;
    bool was_registered = false;
    {
        auto guard = state_.lock();
        if (!guard) return;
        PumpState& s = **guard;
        if (s.stopping) return;
        s.stop_requested = true;
        s.uses = 0;
        // Another thread only leaves the request; a later tick or stop on the maker's thread
        // carries it out.
        if (s.maker != std::thread::id{} && s.maker != std::this_thread::get_id()) return;
        if (s.timer == nullptr) {
            s.stop_requested = false;
            return;
        }
        // Keeps a second stop, and a start, out while the host is called without the lock.
        s.stopping = true;
        timer = s.timer;
        loop = s.run_loop;
        was_registered = s.registered;
    }
    const vst::tresult answer =
        was_registered && loop ? loop->vtbl->unregisterTimer(loop.get(), timer) : vst::kResultOk;
    vst::ITimerHandler* dropped = nullptr;
    {
        auto guard = state_.lock();
        if (!guard) return;
        PumpState& s = **guard;
        s.stopping = false;
        // If the host refuses, the timer and the stop request both stay, so the next tick tries
        // again.
        if (answer == vst::kResultOk && s.timer == timer) {
            s.stop_requested = false;
            s.registered = false;
            s.deadline.reset();
            dropped = std::exchange(s.timer, nullptr);
            s.run_loop.reset();
        }
    }
    // Released after the lock is gone, since dropping the last count destroys the handler and its
    // callback.
    if (dropped != nullptr) vst::release(dropped);
}

bool ControllerPump::expired() {
    auto guard = state_.lock();
    if (!guard) return false;
    const PumpState& s = **guard;
    // The deadline is compared here as well, so the pump reads as expired even if no tick has
    // noticed.
    return s.expired || (s.deadline && clock_() >= *s.deadline);
}

}  // namespace orrin::plugin::controller
