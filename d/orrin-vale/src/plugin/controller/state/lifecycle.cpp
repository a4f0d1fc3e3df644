/*
 * Carries out the host's lifecycle calls on the controller: start, stop, a change of handler and
 * the loading and saving of state. Code that replaces the model's state or the handler takes the
 * active gestures out under the lock and ends them once the locks are released. Component state is
 * parsed and prepared in full before the model is touched, so a rejected stream leaves the current
 * state in place.
 */
#include "orrin/plugin/controller/lifecycle.hpp"

#include <algorithm>
#include <string_view>

#include "orrin/plugin/processor/stream.hpp"
#include "orrin/synth_host/state/checks.hpp"

namespace orrin::plugin::controller {

vst::tresult initialize(ControllerShared& shared, vst::FUnknown* context) {
    const DepthRaise raised(shared.depth);
    auto model = shared.model.lock();
    if (!model) return vst::kResultFalse;
    if (!(*model)->gestures.record_gesture_thread()) return vst::kResultFalse;
    // The host application makes the editor's messages; without one the
    // controller still serves the host, with no editor transport.
    if (shared.transport) static_cast<void>(shared.transport->initialize(context));
    shared.initialized = true;
    return vst::kResultOk;
}

vst::tresult terminate(ControllerShared& shared) {
    const DepthRaise raised(shared.depth);
    // The flag falls before the teardown starts. A lock that fails below skips only its own step,
    // and the views, pump and transport are still shut down.
    shared.initialized = false;
    std::vector<ActiveGesture> taken;
    if (auto model = shared.model.lock()) {
        (*model)->gestures.clear_gesture_thread();
        taken = (*model)->gestures.take_active_gestures();
    }
    HandlerRef handler;
    // Moving the handler into a local keeps its reference until the function returns, after the
    // gestures have ended and the transport is reset.
    if (auto slot = shared.handler.lock()) handler = std::move(**slot);
    end_gestures(shared.depth, std::move(taken));
    retire_all_views(shared);
    if (shared.pump) shared.pump->stop();
    if (shared.transport) shared.transport->reset();
    return vst::kResultOk;
}

vst::tresult set_component_handler(ControllerShared& shared, vst::IComponentHandler* handler) {
    const DepthRaise raised(shared.depth);
    // Retained before the locks are taken. After the swap this local holds the old handler and
    // lets it go on return, once its gestures have ended; if a lock fails, the old handler stays
    // installed.
    HandlerRef swapped = HandlerRef::retain(handler);
    std::vector<ActiveGesture> taken;
    {
        auto slot = shared.handler.lock();
        if (!slot) return vst::kResultFalse;
        auto model = shared.model.lock();
        if (!model) return vst::kResultFalse;
        taken = (*model)->gestures.take_active_gestures();
        std::swap(**slot, swapped);
    }
    end_gestures(shared.depth, std::move(taken));
    return vst::kResultOk;
}

vst::tresult set_component_state(ControllerShared& shared, vst::IBStream* stream) {
    std::optional<synth_host::CompiledPatchHandle> program;
    {
        auto model = shared.model.lock();
        if (!model) return vst::kResultFalse;
        // Copying the handle keeps the program alive while the stream is read and prepared without
        // the model lock.
        program = (*model)->program;
    }
    const auto payload = read_framed(stream);
    if (!payload) return vst::kInvalidArgument;
    auto parsed = synth_host::parse_host_state(*payload);
    if (!parsed) return vst::kInvalidArgument;
    auto prepared = synth_host::prepare_host_state(std::move(parsed).value(), &program->get(), &shared.budget);
    if (!prepared) return vst::kInvalidArgument;
    const auto latency = synth_host::host_state_output_latency(prepared->state);
    if (!latency) return vst::kInvalidArgument;
    program.reset();

    const DepthRaise raised(shared.depth);
    std::vector<ActiveGesture> taken;
    std::int32_t flags = kParamValuesChanged + kParamTitlesChanged;
    {
        auto model = shared.model.lock();
        if (!model) return vst::kResultFalse;
        ControllerModel& m = **model;
        taken = m.gestures.take_active_gestures();
        const auto old_latency = synth_host::host_state_output_latency(m.state);
        // An old latency that can't be computed counts as changed, so the host is told in that
        // case too.
        if (!old_latency || *old_latency != *latency) flags += kLatencyChanged;
        m.adopt(std::move(prepared).value());
        // Identity and generation change under the same lock as the state they belong to.
        m.document_identity.reset();
        shared.model_generation.fetch_add(1);
    }
    end_gestures(shared.depth, std::move(taken));
    HandlerRef handler;
    // A copy is taken so that the call into the host runs without the handler lock and the handler
    // outlives the call, even if it is replaced meanwhile.
    if (auto slot = shared.handler.lock()) handler = **slot;
    if (handler) {
        const DepthRaise calling(shared.depth);
        handler.restart_component(flags);
    }
    return vst::kResultOk;
}

vst::tresult set_controller_state(vst::IBStream* stream) {
    // The blob's size is the upper limit for the frame, and the comparison catches shorter ones.
    // Its cast matters where char is signed: a byte of 0x80 would otherwise be compared as -128
    // with 128.
    const auto payload = read_framed(stream, static_cast<std::uint32_t>(kControllerStateBlob.size()));
    if (!payload || !std::ranges::equal(*payload, kControllerStateBlob,
                                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        return vst::kInvalidArgument;
    }
    return vst::kResultOk;
}

vst::tresult get_controller_state(vst::IBStream* stream) {
    const auto written = write_framed(stream, kControllerStateBlob);
    return written ? vst::kResultOk : stream_result(written.error());
}

}  // namespace orrin::plugin::controller
