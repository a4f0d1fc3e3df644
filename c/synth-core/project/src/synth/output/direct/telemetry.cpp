/*
 * Turns the shared failure flags of a running output into one status text, drops the engine's
 * telemetry ends in a set order, and makes the one-slot channel that carries them.
 */
#include "orrin/synth/output/direct/telemetry.hpp"

namespace orrin::synth {

std::optional<std::string> output_status_message(const DirectOutputTelemetry& telemetry) {
    // The source-program fault wins when both have failed; no value means neither reports a
    // failure.
    if (std::string text = source_program_failure_text(telemetry.source_programs.get()); !text.empty()) return text;
    if (telemetry.render_ahead &&
        telemetry.render_ahead->state.load(std::memory_order_acquire) >= pcm::RenderAheadState::Ended) {
        return "render-ahead source failed";
    }
    return std::nullopt;
}

void release_engine_telemetry(DirectOutputTelemetry telemetry) {
    telemetry.observation.reset();
    telemetry.structural_recording.reset();
    telemetry.command_recording.reset();
    telemetry.timed_input.reset();
    telemetry.clock.reset();
    telemetry.effects.reset();
    telemetry.sequence_updates.reset();
    // The rest goes with the value.
}

std::pair<TelemetrySender, TelemetryReceiver> telemetry_channel() {
    return sync::one_slot_channel<DirectOutputTelemetry>();
}

}  // namespace orrin::synth
