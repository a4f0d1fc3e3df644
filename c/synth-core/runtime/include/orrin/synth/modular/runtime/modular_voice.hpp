// One voice of a modular instrument: the per-voice copy of what a compiled
// patch needs to sound (node runtimes, signal slots, envelope, performance
// lanes, pitch and gain smoothers, transport, optional mono glide). The note
// start, the reset, live parameter writes and the probes run on the audio
// thread and allocate nothing; building allocates.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/laws/envelope.hpp"
#include "orrin/synth/modular/nodes/modulation/plan.hpp"
#include "orrin/synth/modular/nodes/state/events.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/performance/performance_signals.hpp"
#include "orrin/synth/modular/runtime/glide.hpp"
#include "orrin/synth/modular/runtime/output/graph_return.hpp"
#include "orrin/synth/modular/runtime/state/render.hpp"
#include "orrin/synth/modular/runtime/state/timing.hpp"
#include "orrin/synth/modular/runtime/voice_transport.hpp"
#include "orrin/synth/modular/runtime/wide/binary64_carrier.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"

namespace orrin::synth {

// The transport rate of a voice: round(clamp(rate, 8000, 384000)) × the
// quality's oversampling (48000 × it when the rate is not finite).
double voice_transport_rate(float rate, RenderQuality quality) noexcept;

struct MappingOverlaySet;
struct ProgramNodeAssets;

struct NodeOutputProbe {
    double value = 0.0;
    bool wide = false;  // read from the binary64 graph
};

struct NodeParameterProbe {
    double value = 0.0;
    std::optional<float> binary32;  // when the node also keeps binary32 values
    bool binary64 = false;
};

// The shared return filter every voice's output stage uses unless its
// instrument gives its own. Built once per process.
const ReturnResource& default_return_resource();

struct ModularVoice {
    ModularVoice(compile::CompiledPatchHandle compiled, VoiceEnvelope voice_envelope)
        : envelope(voice_envelope), program(std::move(compiled)) {}

    std::optional<std::uint64_t> note_serial = 0;
    GraphReturn output_stage;
    VoiceTransport transport;
    VoiceEnvelope envelope;
    // Present exactly when a binary32 program has a source transport.
    std::optional<DelayLines> delay_lines;
    std::vector<NodeRuntime> nodes;
    // Per node: its patched inputs (its routes are read from the program).
    std::vector<node_events::PatchedInputs> patched_inputs;
    std::vector<float> signals;
    std::vector<float> inputs;
    PerformanceSignals performance;
    compile::CompiledPatchHandle program;
    // The node resources the voice was built with: voices of one instrument
    // and of its cold twin share them (null for hand-built voices).
    std::shared_ptr<const ProgramNodeAssets> resources;
    // Every node's input bindings, shared by the program's voices.
    std::shared_ptr<const GraphBindings> bindings;
    // Present when the program renders its graph in binary64.
    std::optional<WideGraphState> wide;
    // The wide transport's gate line, when an unwired gate input reads late.
    std::optional<std::uint64_t> wide_gate_line;
    std::uint32_t note_cache_key = ~std::uint32_t{0};
    float note_cache_hz = 0.0f;
    std::optional<MonoGlide> glide;
    FrequencyCache frequency_cache;
    double pitch_offset = 0.0;
    double pitch_offset_target = 0.0;
    double pitch_offset_coefficient = 1.0;
    double pitch_offset_setting = 0.0;
    double reference_hz = 440.0;
    double detune = 0.0;
    std::array<float, 4> envelope_settings{};
    float velocity_amount_setting = 1.0f;
    float gain_setting = 1.0f;
    float rate = 48000.0f;
    float node_rate = 48000.0f;
    float gain = 1.0f;
    float gain_target = 1.0f;
    float gain_coefficient = 1.0f;
    float velocity_amount = 1.0f;
    float velocity_amount_target = 1.0f;
    float velocity_amount_coefficient = 1.0f;
    float note = 69.0f;
    float velocity = 0.0f;
    float level = 1.0f;
    float fade_factor = 1.0f;
    bool uses_transport = false;
    bool standard_tuning = true;
    bool sounded = false;
    bool pitch_offset_active = false;
    bool gate = false;
    bool fading = false;

    // Joins built node runtimes (one per compiled node, in node order) into a
    // voice at output rate `rate`. The plan's and the program's node counts
    // must equal the given nodes'. `output`: the return filter of the output
    // stage (the default one when null).
    static ModularVoice assemble(compile::CompiledPatchHandle program, const VoiceStoragePlan& plan,
                                 std::vector<NodeRuntime> nodes, float rate, const ReturnResource& output = nullptr);
    // The voice `voice_index` of an instrument: every node built from the
    // plan's rows at the plan's node rate (`NodeRuntime::build`), the seeds
    // derived from the index. Allocates; cannot fail.
    static ModularVoice build(compile::CompiledPatchHandle program, std::uint64_t voice_index,
                              const NodeStateAssets& assets, const VoiceStoragePlan& plan, float rate,
                              const ReturnResource& output = nullptr);

    // The full note start. Detune (cents) is made finite and held to ±9600,
    // a key above 127 plays 127, velocity is made finite and held to 0..1.
    // `expression`: the note's per-note expression, if any.
    void note_on(std::uint8_t key, const std::optional<PerformanceSignals::Values>& expression, float detune_cents,
                 float velocity) noexcept;
    // Back to the just-built sounding state, reusing all storage.
    void reset() noexcept;
    // Starts the fade-out that ends with a reset 3 ms later.
    void fade_out() noexcept { fading = true; }
    // Sets a parameter's smoother target (an Envelope's times re-time it at
    // once); gives the value stored. `like`: a voice of the same program
    // that has just taken the same write, whose re-timed envelope is reused.
    MappingValue set_node_parameter(std::size_t node, std::size_t parameter, MappingValue value,
                                    const ModularVoice* like = nullptr) noexcept;

    // Mapping continuations (modular/mapping/install/runtime.hpp). The test:
    // this voice plays `old_program` with `resources` at `rate` (its node rate
    // at the old program's oversampling), has the old program's node count,
    // and every listed node's current overlay fits the old program's
    // modulation while the set's overlay fits the new program's.
    bool can_install_mapping(const compile::CompiledPatch& old_program, const compile::CompiledPatch& new_program,
                             const MappingOverlaySet& set, std::span<const std::size_t> nodes, float rate,
                             const ProgramNodeAssets* resources) const noexcept;
    // The install on a voice that passed the test: each listed node's overlay
    // is taken off its controls and exchanged with the set's entry, then the
    // program with `new_program`. Both hand back what they replaced.
    void install_mapping(compile::CompiledPatchHandle& new_program, MappingOverlaySet& set,
                         std::span<const std::size_t> nodes) noexcept;

    NodeOutputProbe node_output(std::size_t node, std::size_t output) const noexcept;
    NodeParameterProbe node_parameter(std::size_t node, std::size_t parameter) const noexcept;

private:
    void recompute_pitch_offset_active() noexcept;
};

}  // namespace orrin::synth
