/*
 * Wraps a shared callback in one reference-counted object with two interfaces, a timer handler and
 * an event handler, so that a host's run loop can call it. Both entry points end in forward: a
 * timer call passes no descriptor, an event call passes the one it was given. acquire_run_loop
 * gets the loop itself from the plug frame and ties its release to a shared pointer.
 */
#include "orrin/plugin/view/run_loop.hpp"

#include <array>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/plugin/interface/guard.hpp"
#include "orrin/plugin/interface/object.hpp"

namespace orrin::plugin::view {
namespace {

struct HandlerData {
    explicit HandlerData(std::shared_ptr<RunLoopCallback> c) : callback(std::move(c)) {}
    std::shared_ptr<RunLoopCallback> callback;
};

struct HandlerTraits {
    using Data = HandlerData;
    static constexpr std::size_t kTableCount = 2;
    // The number beside an interface id is the index of the table that answers it, so it must
    // agree with the order of kTables and with the index given to data and interface.
    static constexpr std::array<Answer, 3> kAnswers{{
        {vst::iid::FUnknown, 0},
        {vst::iid::ITimerHandler, 0},
        {vst::iid::IEventHandler, 1},
    }};
    static const std::array<const void*, 2> kTables;
};
using HandlerObject = Object<HandlerTraits>;

// The call's own reference: the object, and the view's reference, may go
// while the callback runs, so nothing of the object is touched after it.
void forward(const std::shared_ptr<RunLoopCallback>& held, std::optional<vst::FileDescriptor> fd) {
    const std::shared_ptr<RunLoopCallback> call = held;
    call->invoke(fd);
}

void on_timer(vst::ITimerHandler* self) noexcept {
    guarded_call([&] { forward(HandlerObject::data<0>(self).callback, std::nullopt); });
}

void on_fd_is_set(vst::IEventHandler* self, vst::FileDescriptor fd) noexcept {
    guarded_call([&] { forward(HandlerObject::data<1>(self).callback, fd); });
}

constexpr vst::ITimerHandlerVtbl kTimerTable{HandlerObject::unknown_slots<0>(), &on_timer};
constexpr vst::IEventHandlerVtbl kEventTable{HandlerObject::unknown_slots<1>(), &on_fd_is_set};

}  // namespace

const std::array<const void*, 2> HandlerTraits::kTables{&kTimerTable, &kEventTable};

SharedRunLoop acquire_run_loop(vst::IPlugFrame* frame) {
    if (frame == nullptr) return {};
    void* found = nullptr;
    if (vst::query(frame, vst::iid::IRunLoop, &found) != vst::kResultOk || found == nullptr) return {};
    // The deleter gives back the reference that the query took, once the last copy of the shared
    // pointer goes.
    return SharedRunLoop(static_cast<vst::IRunLoop*>(found), [](vst::IRunLoop* loop) { vst::release(loop); });
}

RunLoopFaces RunLoopHandler::create(std::shared_ptr<RunLoopCallback> callback) {
    check(callback != nullptr, "run-loop handler without a callback");
    auto* block = HandlerObject::create(std::move(callback));
    // One reference for each of the two faces: with the creation reference that makes three, and
    // two remain after the release below. Releasing first would let the count reach zero and end
    // the object.
    HandlerObject::add_ref_block(*block);
    HandlerObject::add_ref_block(*block);
    RunLoopFaces faces{HandlerObject::interface<0, vst::ITimerHandler>(block),
                       HandlerObject::interface<1, vst::IEventHandler>(block)};
    HandlerObject::release_block(*block);  // the creation reference
    return faces;
}

}  // namespace orrin::plugin::view
