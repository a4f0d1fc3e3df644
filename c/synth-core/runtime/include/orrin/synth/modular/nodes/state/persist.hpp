// What NodeState::build reads to give one compiled node its runtime state:
// the node's compiled facts (kind with its settings, chosen variant, option
// bytes, parameters, input connections, seed) and the instrument's prepared
// assets (comb layout, spectra, samples, grain window memo). Construction
// allocates and runs where a voice's node states are built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/synth/modular/comb_memory/layout.hpp"
#include "orrin/synth/modular/laws/envelope.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/state/node_state.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"
#include "orrin/synth/phase_reconstruction/resources.hpp"
#include "orrin/synth/sample/grain/window.hpp"
#include "orrin/synth/sample/prepared/levels.hpp"
#include "orrin/synth/spectrum/prepared_spectrum.hpp"
#include "orrin/synth/wavetable/bank.hpp"

namespace orrin::synth {

struct NodeStateSource {
    NodeKind kind{NodeKindCode::Performance};
    NodeStateIndex variant = NodeStateIndex::Utility;
    // Binary32 parameters in catalog order.
    std::span<const float> parameters;
    // The node's stored values in their planned view: start phases that must
    // keep binary64 precision and the binary64 function generator read them.
    const ParameterValueTable* stored = nullptr;
    // One flag per input port: the port has a cable.
    std::span<const bool> connected;
    std::uint32_t seed = 0;  // hash of the node identity
    float rate = 48000.0f;
    // Option bytes of the compiled variant.
    OscillatorArithmetic oscillator = OscillatorArithmetic::Original;
    bool cubic_sync_filter = false;
    bool accurate_lfo = false;
    EnvelopeLaw envelope_law = EnvelopeLaw::LegacyF32;
    bool quadrature_used = true;                                    // musical clock: sine and cosine are read
    PhaseSourceLaw phase_source_law = PhaseSourceLaw::LegacyPoint;  // FM operators and wavetables
    bool shared_partial_cache = false;                              // additive and spectral morph
    std::optional<std::uint32_t> asset;                             // wavetable, spectrum or sample slot
    std::uint64_t grain_capacity = 0;                               // grain slots of a granular node
    std::size_t node = 0;                                           // the node's row in its program
};

struct NodeSampleAsset {
    PreparedSampleHandle sample;
    std::uint32_t sample_rate = 48000;
    float reference_frequency = 440.0f;
};

struct MomentWavetableResources;

struct NodeStateAssets {
    // The instrument's prepared comb layouts, one per distinct lowest frequency.
    std::span<const CombMemoryLayout> combs;
    std::span<const PreparedSpectrumHandle> spectra;
    std::span<const NodeSampleAsset> samples;
    // The prepared grain window of each node row (absent: the cloud
    // evaluates its own).
    std::span<const std::optional<GrainWindowTableHandle>> grain_windows;
    // The voice's wavetable banks, by the node's asset slot.
    std::span<const dsp::SharedHandle<WavetableBank>> wavetables;
    // What a `moment20` wavetable of that slot reads (null or missing: none).
    std::span<const MomentWavetableResources* const> moment_sources;
    // The phase source plan the `reconstructed20` FM operators read (null: none).
    const PhaseResourceBlock* phase_source_plan = nullptr;
};

}  // namespace orrin::synth
