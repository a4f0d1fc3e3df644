// The node plan: a validated patch's nodes checked against the parameter
// catalog and their assets, in ascending identity order, with their signal
// slots numbered and the selected Output found. Later stages address nodes by
// plan position and outputs by slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/modular/compile/assets/prepared_assets.hpp"
#include "orrin/synth/modular/compile/plan/modulation_table.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/modular/patch/ports.hpp"

namespace orrin::synth::compile {

struct PlannedInput {
    std::vector<SignalTerm> terms;  // filled by the modulation binding
    PortFallback fallback;          // what the input reads while unwired
    friend bool operator==(const PlannedInput&, const PlannedInput&) = default;
};

// 0 ordinary, 1 accurate phase, 2 accurate phase with binary64 tuning, 3 binary64 precision.
enum class OscillatorMode : std::uint8_t { Ordinary = 0, AccuratePhase = 1, WideTuning = 2, Binary64 = 3 };

struct PlannedNode {
    const NodeSpec* spec = nullptr;
    // Position of the node's sample, wavetable or spectrum among the patch's
    // assets of that type in ascending identity order.
    std::optional<std::uint32_t> bank;
    ParameterValueTable parameters;  // one value per catalog row
    std::vector<PlannedInput> inputs;
    ModulationTable modulation;  // filled by the modulation binding
    NodeKind kind{NodeKindCode::Performance};
    std::uint32_t output_base = 0;
    std::uint32_t output_count = 0;
    NodeId id;
    std::uint32_t stochastic_origin = 0;
    bool sync_filter = false;
    AccuracyLaw lfo_phase_law = AccuracyLaw::LegacyF32;
    AccuracyLaw envelope_law = AccuracyLaw::LegacyF32;
    FilterNumerics filter_numerics = FilterNumerics::Original;
    Numerics function_numerics = Numerics::Original;
    FmNumerics fm_numerics = FmNumerics::Original;
    PrecisionLaw signal_precision = PrecisionLaw::LegacyF32;
    ParameterPrecision parameter_precision = ParameterPrecision::LegacyF32;
    PhaseSourceLaw phase_source_law = PhaseSourceLaw::LegacyPoint;
    OscillatorMode oscillator_mode = OscillatorMode::Ordinary;
    bool clock_patched = false;
    bool quadrature_used = false;
};

struct NodePlan {
    std::vector<PlannedNode> nodes;  // ascending identity
    AssetPlan assets;
    std::uint32_t slot_count = 0;
    std::size_t output = 0;  // plan position of the selected Output
};

// `patch` must outlive the plan (planned nodes point at its node records).
// `prepared_sources`: the assets of an earlier program of the same instrument.
// With a budget the sources are planned against it (the patch must then also
// outlive the claim of the assets); without one they are built.
Result<NodePlan, PatchError> plan_nodes(const Patch& patch, const ClaimedAssets* prepared_sources,
                                        const dsp::SynthesisBudget* budget = nullptr);
Result<NodePlan, PatchError> plan_nodes(const Patch&& patch, const ClaimedAssets* prepared_sources,
                                        const dsp::SynthesisBudget* budget = nullptr) = delete;

// The rules a node's stored values obey, checked without planning: each value
// inside its catalog row, the kind's ordered pair, a sample's start before its end.
Status<PatchError> check_node_values(const NodeSpec& node);

// Plan position of a node identity; none when absent.
std::optional<std::size_t> find_planned(const std::vector<PlannedNode>& nodes, NodeId id) noexcept;

}  // namespace orrin::synth::compile
