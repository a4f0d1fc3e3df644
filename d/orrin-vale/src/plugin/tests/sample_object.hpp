// A three-interface object built on the object model, as the plug-in's own
// objects are: a timer handler, an event handler and a connection point.
#pragma once

#include <atomic>
#include <stdexcept>

#include "orrin/plugin/interface/guard.hpp"
#include "orrin/plugin/interface/object.hpp"

namespace orrin::plugin::sample {

struct Data {
    explicit Data(std::atomic<int>* on_destroy) : destroyed(on_destroy) {}
    // The counter belongs to whoever made the object, so it can still be read after the object is
    // gone. A null pointer means the end goes uncounted.
    ~Data() {
        if (destroyed != nullptr) destroyed->fetch_add(1);
    }
    std::atomic<int>* destroyed;
    int timer_calls = 0;
    int last_fd = -1;
    int peers = 0;  // bookkeeping connect undoes when its body throws
    bool throw_next = false;
    PoisonLock<int> messages{"sample message lock", 0};
};

// Each answer pairs an identifier with an index into kTables. FUnknown shares index 0 with the
// timer handler, so asking any face for FUnknown leads to the same pointer.
struct Traits {
    using Data = sample::Data;
    static constexpr std::size_t kTableCount = 3;
    static constexpr std::array<Answer, 4> kAnswers{{
        {vst::iid::FUnknown, 0},
        {vst::iid::ITimerHandler, 0},
        {vst::iid::IEventHandler, 1},
        {vst::iid::IConnectionPoint, 2},
    }};
    // Declared here and defined at the end, because the tables need Object's slots and Object is
    // built from this type.
    static const std::array<const void*, 3> kTables;
};
using Object = plugin::Object<Traits>;

inline void on_timer(vst::ITimerHandler* self) {
    guarded_call([&] { ++Object::data<0>(self).timer_calls; });
}
inline void on_fd(vst::IEventHandler* self, vst::FileDescriptor fd) {
    guarded_call([&] { Object::data<1>(self).last_fd = fd; });
}
inline vst::tresult connect(vst::IConnectionPoint* self, vst::IConnectionPoint* other) {
    Data& d = Object::data<2>(self);
    // A null peer returns before the count moves, so there is nothing to undo. With throw_next set
    // and peers at 0, the body raises it to 1 and throws, and the second lambda brings it back to
    // 0.
    return guarded(
        vst::kResultFalse,
        [&] {
            if (other == nullptr) return vst::kInvalidArgument;
            ++d.peers;
            // The exchange clears the flag before throwing, so one setting fails one call.
            if (std::exchange(d.throw_next, false)) throw std::runtime_error("broken invariant");
            return vst::kResultOk;
        },
        [&]() noexcept { --d.peers; });
}
inline vst::tresult disconnect(vst::IConnectionPoint* self, vst::IConnectionPoint*) {
    return guarded(vst::kResultFalse, [&] {
        --Object::data<2>(self).peers;
        return vst::kResultOk;
    });
}
// Counts messages under the lock; a throw inside leaves the lock poisoned.
inline vst::tresult notify(vst::IConnectionPoint* self, vst::IMessage*) {
    Data& d = Object::data<2>(self);
    return guarded(vst::kResultFalse, [&] {
        auto held = d.messages.lock();
        if (!held) return vst::kResultFalse;
        // The count goes up before the throw below, so the failing message is included. Later
        // calls then find the lock poisoned and return at the check above.
        ++**held;
        if (std::exchange(d.throw_next, false)) throw std::bad_alloc();
        return vst::kResultOk;
    });
}

inline constexpr vst::ITimerHandlerVtbl kTimerTable{Object::unknown_slots<0>(), &on_timer};
inline constexpr vst::IEventHandlerVtbl kEventTable{Object::unknown_slots<1>(), &on_fd};
inline constexpr vst::IConnectionPointVtbl kConnectionTable{Object::unknown_slots<2>(), &connect, &disconnect, &notify};
// The order must match the indexes in kAnswers and the numbers given to data and unknown_slots: 0
// timer, 1 event, 2 connection.
inline const std::array<const void*, 3> Traits::kTables{&kTimerTable, &kEventTable, &kConnectionTable};

}  // namespace orrin::plugin::sample
