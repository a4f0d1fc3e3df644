// The replacement document and the full validation on a sound of about 2,000
// (and 10,000) bindable targets (64-partial additive nodes) whose document
// keeps 500 retired and 500 dormant slots; the initial document of every factory sound;
// the exposure of a hostile 20,000-node document; and the preparation of
// factory sound 0 beside the peer, the bare compile of
// its patch (the difference is the validation's cost).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/replacement.hpp"

namespace orrin::synth_host {
namespace {

// Builds host state documents of several sizes and times replacement, validation, initial state,
// exposure and preparation on them. The fixtures are made before the timed loops; the large ones
// are function statics that BM_ReplacementBuild and BM_ValidateHostState share read-only. The
// helpers compiled and must print the error and abort, so no benchmark runs on a fixture that
// failed to build.
synth::NodeSpec additive_node(std::uint32_t id) {
    synth::NodeSpec node;
    node.id = synth::NodeId{id};
    node.kind = synth::NodeKind::additive(64);
    return node;
}

// The warm poly patch with additive nodes `first` .. `first + count - 1`.
synth::Patch with_additive(std::uint32_t first, std::uint32_t count, const synth::Patch& base) {
    // Works on a copy, so the base patch stays as it was. The new ids are consecutive: first 100
    // and count 2 add nodes 100 and 101.
    synth::Patch patch = base;
    for (std::uint32_t i = 0; i < count; ++i) patch.nodes.push_back(additive_node(first + i));
    return patch;
}

CompiledPatchHandle compiled(const synth::Patch& patch) {
    auto program = synth::compile::compile_patch(patch, nullptr, nullptr);
    if (!program) {
        std::fprintf(stderr, "%s\n", program.error().message().c_str());
        std::abort();
    }
    return std::move(program).value();
}

// Takes the result by value and moves the content out, so a large state passed as a temporary is
// not copied on the way.
template <class T>
T must(Result<T, HostStateError> result) {
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message().c_str());
        std::abort();
    }
    return std::move(result).value();
}

// Both members come from the same patch, so the replacement benchmark replaces a document's sound
// with an equal one.
struct Large {
    PreparedState document;
    CompiledPatchHandle sound;
};

// Makes the record of a reserved slot from a binding's present value, plain and normalized, and
// its law. The values are stored as bit patterns, so they are kept exactly. The slot and target
// are the caller's and need not be those of the binding.
RetiredBinding reserved(std::uint16_t slot, const LiveBinding& binding, HostTarget target) {
    return {slot, target, std::bit_cast<std::uint64_t>(binding.current_value()),
            std::bit_cast<std::uint64_t>(binding.normalized_of_plain(binding.current_value())),
            NormalizationLaw::of_binding(binding.law())};
}

// `nodes` additive nodes from 100 beside the warm poly patch (2: about 1,900
// targets, 11: about 10,000). Slots 0..23 bound; 24..523 retired for the
// parameters of a node that left (900); 524..1023 dormant for parameters of
// node 101.
Large make_large(std::uint32_t nodes) {
    {
        State state;
        state.patch = with_additive(100, nodes, synth::presets::warm_poly());
        // Both vectors are indexed by slot and must keep the same length. Slots that are not
        // assigned below stay at their default entries.
        state.bindings.resize(1024);
        state.normalized_bits.resize(1024);
        const fx::EffectDocument effects = fx::EffectDocument::pass_through();
        const std::vector<HostTarget> catalog = LiveCatalog::targets(state.patch, effects);
        std::vector<HostTarget> of_101;
        for (const HostTarget& t : catalog) {
            // The loop below takes the first 500 of these without a check, so `nodes` must be at
            // least 2 (node 101 is the second one added) and that node must offer at least 500
            // parameters.
            if (t.kind() == HostTargetKind::Parameter && t.parameter_key().node.value == 101) of_101.push_back(t);
        }
        for (std::uint16_t slot = 0; slot < 24; ++slot) state.bindings[slot] = catalog[slot];
        // One pass fills a retired and a dormant slot from the same parameter: i = 0 gives slots
        // 24 and 524, i = 499 gives 523 and 1023. The ranges meet neither each other nor the bound
        // slots 0..23.
        for (std::uint16_t i = 0; i < 500; ++i) {
            const HostTarget present = of_101[i];
            // Made only to read the parameter's current value and law. The slot 0 given here does
            // not reach the records, since reserved takes its slot separately.
            const LiveBinding binding = LiveBinding::make(state, effects, 0, present).value();
            // The retired record names the same parameter on node 900, and borrows its value and
            // law from node 101's.
            const ParameterKey gone{synth::NodeId{900}, present.parameter_key().parameter};
            state.retired_bindings.push_back(
                reserved(static_cast<std::uint16_t>(24 + i), binding, HostTarget::parameter(gone)));
            state.dormant_bindings.push_back(reserved(static_cast<std::uint16_t>(524 + i), binding, present));
        }
        for (std::uint16_t slot = 0; slot < 24; ++slot) {
            const LiveBinding binding = LiveBinding::make(state, effects, slot, catalog[slot]).value();
            // Derived from the plain value through the binding's own law, so the normalized value
            // of each bound slot agrees with what the patch holds.
            state.normalized_bits[slot] =
                std::bit_cast<std::uint64_t>(binding.normalized_of_plain(binding.current_value()));
        }
        // Computed from the state's content, so it comes after the bound, retired and dormant
        // slots are filled in.
        state.version = required_state_version(state);
        // Must come before the next line, which moves the state and its patch away.
        CompiledPatchHandle sound = compiled(state.patch);
        PreparedState document = must(prepare_host_state(std::move(state), nullptr, nullptr));
        std::fprintf(stderr, "catalog %zu, retired %zu, dormant %zu\n", catalog.size(),
                     document.state.retired_bindings.size(), document.state.dormant_bindings.size());
        return Large{std::move(document), std::move(sound)};
    }
}

// Builds both documents on the first call, whichever is asked for, so even a run filtered to one
// size pays for both. Any argument other than 2 gives the larger one.
const Large& large(std::int64_t nodes) {
    static const Large two = make_large(2);
    static const Large eleven = make_large(11);
    return nodes == 2 ? two : eleven;
}

void BM_ReplacementBuild(benchmark::State& s) {
    // Fetched before the loop, so that the first call's construction stays out of the timing.
    const Large& l = large(s.range(0));
    for (auto _ : s) {
        benchmark::DoNotOptimize(ReplacementDocument::build(l.document, l.sound, fx::EffectDocument::pass_through(),
                                                            BindingSelection::automatic_new_targets()));
    }
}
BENCHMARK(BM_ReplacementBuild)->Arg(2)->Arg(11)->Unit(benchmark::kMillisecond);

void BM_ValidateHostState(benchmark::State& s) {
    const State& state = large(s.range(0)).document.state;
    for (auto _ : s) benchmark::DoNotOptimize(validate_host_state(state));
}
BENCHMARK(BM_ValidateHostState)->Arg(2)->Arg(11)->Unit(benchmark::kMillisecond);

void BM_InitialHostState(benchmark::State& s) {
    // The compile is outside the loop; only the step from compiled sound to initial state is
    // timed.
    const CompiledPatchHandle sound = compiled(*synth::presets::factory_patch(static_cast<std::size_t>(s.range(0))));
    for (auto _ : s) benchmark::DoNotOptimize(initial_host_state(sound));
}
BENCHMARK(BM_InitialHostState)->DenseRange(0, synth::presets::kFactoryPatchCount - 1)->Unit(benchmark::kMicrosecond);

// A decoded, never compiled document of 20,000 LFO nodes (a hostile host
// project): its exposure lists every target of every node.
void BM_ExposureOfManyNodes(benchmark::State& s) {
    State state;
    state.patch = synth::presets::warm_poly();
    // Ids 1000 to 20,999, which makes 20,000 nodes beside those of the base patch.
    for (std::uint32_t id = 1000; id < 21'000; ++id) {
        synth::NodeSpec node;
        node.id = synth::NodeId{id};
        node.kind = synth::NodeKind::lfo(synth::LfoShape::Sine);
        state.patch.nodes.push_back(node);
    }
    state.bindings.resize(1024);
    state.normalized_bits.resize(1024);
    state.version = required_state_version(state);
    std::size_t targets = 0;
    for (auto _ : s) {
        auto exposure = host_state_exposure(state);
        // A refused exposure counts as 0 targets, so the counter shows when the timing is that of
        // a refusal.
        targets = exposure ? exposure->size() : 0;
        benchmark::DoNotOptimize(exposure);
    }
    s.counters["targets"] = static_cast<double>(targets);
}
BENCHMARK(BM_ExposureOfManyNodes)->Unit(benchmark::kMillisecond);

// Prepares the state once and returns a copy, so a caller can take it apart without touching the
// shared one.
State factory_zero_state() {
    static const State state = must(initial_host_state(compiled(*synth::presets::factory_patch(0)))).state;
    return state;
}

void BM_PrepareHostState(benchmark::State& s) {
    const State state = factory_zero_state();
    for (auto _ : s) benchmark::DoNotOptimize(prepare_host_state(state, nullptr, nullptr));
}
BENCHMARK(BM_PrepareHostState)->Unit(benchmark::kMicrosecond);

void BM_PeerCompilePatch(benchmark::State& s) {
    // Taken from the same prepared state that BM_PrepareHostState uses, so both start from the
    // same patch.
    const synth::Patch patch = factory_zero_state().patch;
    for (auto _ : s) benchmark::DoNotOptimize(synth::compile::compile_patch(patch, nullptr, nullptr));
}
BENCHMARK(BM_PeerCompilePatch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::synth_host
