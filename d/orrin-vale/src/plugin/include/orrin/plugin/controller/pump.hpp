// The controller timer: keeps the editor's work moving from the host's run
// loop while views are attached, and for a while after the last one closed.
// Its run-loop callback holds only a weak reference and its generation, so a
// released pump is not kept alive by the host and an old timer's tick does
// nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "orrin/base/error.hpp"
#include "orrin/plugin/interface/guard.hpp"
#include "orrin/plugin/view/run_loop.hpp"
#include "orrin/service/editor/wire/session_error.hpp"

namespace orrin::plugin::controller {

inline constexpr std::string_view kPumpLockPoisoned = "controller pump lock poisoned";
inline constexpr std::string_view kTimerRetained = "host retained detached controller timer";
inline constexpr std::string_view kTimerUnavailable = "controller timer unavailable";
inline constexpr std::uint64_t kPumpIntervalMs = 30;
inline constexpr std::chrono::seconds kPumpKeepAlive{5};

using PumpClock = std::function<std::chrono::steady_clock::time_point()>;
// One pump step (the coordinator's controller tick): true while editor work
// is still pending; a failure counts as pending.
using PumpStep = std::function<Result<bool, service::editor::EditorSessionError>()>;

struct PumpState {
    view::SharedRunLoop run_loop;
    vst::ITimerHandler* timer = nullptr;  // the holder's face, one count
    std::uint64_t holder_generation = 0;
    std::uint64_t generation = 0;
    std::uint64_t uses = 0;
    bool registered = false;
    bool registering = false;
    bool stop_requested = false;
    bool stopping = false;
    bool in_tick = false;
    bool expired = false;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::thread::id maker;
};

class ControllerPump : public std::enable_shared_from_this<ControllerPump> {
public:
    static std::shared_ptr<ControllerPump> create(PumpClock clock, PumpStep step);
    ControllerPump(PumpClock clock, PumpStep step);
    ~ControllerPump();

    // A view attaches with the host's run loop.
    Status<service::editor::EditorSessionError> start(view::SharedRunLoop run_loop);
    // A view that started the pump detaches.
    void release();
    // The host's timer call for a holder of `generation`.
    void tick(std::uint64_t generation);
    void stop();
    // The keep-alive passed or a registration failed.
    bool expired();

    template <class F>
    auto inspect(F&& f) {
        auto guard = state_.lock();
        return std::forward<F>(f)(guard ? &**guard : static_cast<PumpState*>(nullptr));
    }

private:
    PumpClock clock_;
    PumpStep step_;
    PoisonLock<PumpState> state_;
};

}  // namespace orrin::plugin::controller
