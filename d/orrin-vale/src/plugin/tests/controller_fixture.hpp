// An edit controller as a host holds it: its four interfaces through the
// kit's C++ classes, the controller's shared state beside them for checks,
// and the framed host-state streams the tests hand over.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/strings/text.hpp"
#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"

namespace orrin::plugin::controller {

namespace host = testing::host;

// No pointer is adjusted on the way through void*, so p must already address the interface itself,
// and both types must share one binary layout.
template <class Ours, class Theirs>
Ours* as_ours(Theirs* p) {
    return reinterpret_cast<Ours*>(static_cast<void*>(p));
}

// raw and ec are the same pointer under two declarations and share one reference, released once
// through ec. The other three interfaces each own the reference their query returned. Copying is
// deleted because a copy would release all of them a second time.
struct HeldController {
    HeldController() {
        auto made = create_edit_controller();
        EXPECT_TRUE(made) << (made ? "" : made.error());
        raw = *made;
        ec = reinterpret_cast<host::IEditController*>(raw);
        units = query<host::IUnitInfo>(host::uid::IUnitInfo);
        notes = query<host::INoteExpressionController>(host::uid::INoteExpressionController);
        midi = query<host::IMidiMapping>(host::uid::IMidiMapping);
    }
    HeldController(const HeldController&) = delete;
    HeldController& operator=(const HeldController&) = delete;
    ~HeldController() {
        units->release();
        notes->release();
        midi->release();
        ec->release();
    }

    template <class I>
    I* query(const host::Uid& iid) {
        // queryInterface writes the address of the requested interface, so a plain cast from void*
        // is right here. The caller owns the returned reference and has to release it.
        void* out = nullptr;
        EXPECT_EQ(ec->queryInterface(host::bytes(iid), &out), host::kResultOk);
        return static_cast<I*>(out);
    }

    ControllerShared& shared() const { return *controller_shared(raw); }
    // A copy of the model's state.
    synth_host::State state() const {
        // The lock is held only while the state is copied; the caller can use the result without
        // it, but does not see later changes.
        auto model = shared().model.lock();
        EXPECT_TRUE(model);
        return (*model)->state;
    }
    // The first bound slot whose law is of `kind`.
    std::optional<std::uint32_t> slot_of(synth_host::BindingLaw::Kind kind) const {
        auto model = shared().model.lock();
        // The bank also yields slots without a binding, which are skipped.
        for (const auto& binding : (*model)->bank.iter()) {
            if (binding && binding->law().kind() == kind) return binding->slot();
        }
        return std::nullopt;
    }
    // The slot must be bound: the lookup result is dereferenced without a check.
    synth_host::LiveBinding binding(std::uint32_t slot) const {
        auto model = shared().model.lock();
        return *(*model)->bank.binding(slot);
    }

    std::optional<std::string> text(std::uint32_t id, double value) const {
        // 128 UTF-16 units, terminator included, is the fixed size of a VST 3 string.
        host::TChar out[128];
        if (ec->getParamStringByValue(id, value, out) != host::kResultOk) return std::nullopt;
        return read_tchar(reinterpret_cast<const vst::TChar*>(out));
    }
    std::optional<double> value(std::uint32_t id, std::u16string_view typed) const {
        // Copied to append the terminating zero, which a string view does not promise.
        std::vector<host::TChar> in(typed.begin(), typed.end());
        in.push_back(0);
        // A marker value: if the controller refuses the text, it must still be here afterwards.
        double out = -42.0;
        const host::tresult r = ec->getParamValueByString(id, in.data(), out);
        if (r != host::kResultOk) {
            EXPECT_EQ(out, -42.0) << "a refused text wrote the output";
            return std::nullopt;
        }
        return out;
    }
    host::tresult adopt(const synth_host::State& state) const;

    vst::IEditController* raw = nullptr;
    host::IEditController* ec = nullptr;
    host::IUnitInfo* units = nullptr;
    host::INoteExpressionController* notes = nullptr;
    host::IMidiMapping* midi = nullptr;
};

// A true-peak limiter after the sound: the chain has a latency of its own.
inline fx::EffectDocument limiter_effects(synth_host::State& state) {
    // Node 1 is the only node and also the output. The effects are written into state and returned
    // as well, so a caller can list their targets.
    fx::EffectDocument effects;
    effects.schema_version = 18;
    effects.nodes.push_back(
        fx::EffectNodeSpec(1, fx::EffectKind::plain(fx::EffectKindCode::TruePeakLimiter)).with_input(0, 1.0));
    effects.output = 1;
    state.output_effects = effects;
    // Raises the version to at least 2 without lowering a higher one: 1 becomes 2, and 3 stays 3.
    state.version = std::max<std::uint32_t>(state.version, 2);
    return effects;
}

// The default sound with a limiter after it, each of the limiter's
// parameters bound to a slot from 1000 on.
inline synth_host::State with_bound_effects(const HeldController& held) {
    // Works on a copy; the controller sees the bindings only once the returned state is adopted.
    synth_host::State state = held.state();
    const fx::EffectDocument effects = limiter_effects(state);
    std::size_t slot = 1000;
    for (const synth_host::HostTarget& target : synth_host::LiveCatalog::targets(state.patch, effects)) {
        // The slot advances only for targets of the output effects, so their bindings fill 1000,
        // 1001 and so on without gaps.
        if (target.kind() == synth_host::HostTargetKind::OutputEffect) state.bindings[slot++] = target;
    }
    return state;
}

// Puts the payload's length in front as four bytes, lowest first: 300 bytes of payload start with
// 0x2C 0x01 0x00 0x00. Shifting makes the order independent of the machine. An empty payload gives
// four zero bytes.
inline std::vector<std::uint8_t> framed(std::string_view payload) {
    std::vector<std::uint8_t> bytes(4 + payload.size());
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    std::memcpy(bytes.data() + 4, payload.data(), payload.size());
    return bytes;
}

// Hands the state over as a host restoring a project would, as framed JSON in a stream. The stream
// lives only for this call, and the controller's own result is returned so that tests can expect
// refusals too.
inline host::tresult HeldController::adopt(const synth_host::State& state) const {
    auto json = state.write_json();
    EXPECT_TRUE(json);
    testing::MemoryStream stream(framed(*json));
    return ec->setComponentState(&stream);
}

}  // namespace orrin::plugin::controller
