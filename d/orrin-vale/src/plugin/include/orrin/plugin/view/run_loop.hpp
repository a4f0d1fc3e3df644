// The host's run loop as the editor view reaches it: the loop itself, asked
// of the view's plug frame, and the one object the host calls back on its UI
// thread. That object has a timer face and a descriptor face sharing one
// count, and forwards both calls to one shared callback of the view.
#pragma once

#include <memory>
#include <optional>

#include "orrin/plugin/interface/vst3.hpp"

namespace orrin::plugin::view {

// What a run-loop call does, the view's. It may end the view's own ownership
// of this callback (a view closing from inside a tick): each call holds a
// reference of its own until it returns.
class RunLoopCallback {
public:
    virtual ~RunLoopCallback() = default;
    // The readable descriptor for `onFDIsSet`, none for `onTimer`.
    virtual void invoke(std::optional<vst::FileDescriptor> fd) = 0;
};

// The host's run loop; its interface reference is released when the last
// holder goes.
using SharedRunLoop = std::shared_ptr<vst::IRunLoop>;

// The run loop of `frame`; none when the frame is null, refuses `IRunLoop`,
// or answers it with a null interface.
SharedRunLoop acquire_run_loop(vst::IPlugFrame* frame);

// The two faces of a new callback object, each holding one reference of the
// caller's (released through its own face).
struct RunLoopFaces {
    vst::ITimerHandler* timer = nullptr;
    vst::IEventHandler* event = nullptr;
};

class RunLoopHandler {
public:
    // A new object around `callback` (not null); it keeps a reference to the
    // callback until its count reaches 0.
    static RunLoopFaces create(std::shared_ptr<RunLoopCallback> callback);
};

}  // namespace orrin::plugin::view
