/*
 * Builds the runtime state of a node from its source description and the tables of prepared
 * assets. NodeState::build switches on the variant, while the helpers above it fill in defaults
 * for attributes the node kind does not carry, check slots before indexing, and assemble the
 * states that need several steps. Two precisions run side by side: the Native64 oscillator,
 * NativeFm and NativeFunction take stored values at binary64, where their counterparts take the
 * binary32 parameters. No error value is returned, so unmet requirements surface through
 * orrin::check and orrin::stop.
 */
#include "orrin/synth/modular/nodes/state/persist.hpp"

#include <algorithm>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/synth/engine/patch_work.hpp"
#include "orrin/synth/modular/nodes/adapters/bank.hpp"
#include "orrin/synth/modular/nodes/adapters/control_sequence.hpp"
#include "orrin/synth/modular/nodes/adapters/envelope.hpp"
#include "orrin/synth/modular/nodes/adapters/noise.hpp"
#include "orrin/synth/modular/nodes/adapters/sample.hpp"
#include "orrin/synth/modular/nodes/adapters/sample_hold.hpp"
#include "orrin/synth/modular/nodes/adapters/slew_node.hpp"
#include "orrin/synth/modular/nodes/adapters/spectral.hpp"
#include "orrin/synth/modular/nodes/adapters/switch.hpp"
#include "orrin/synth/modular/nodes/adapters/trigger_delay.hpp"
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"
#include "orrin/synth/modular/nodes/clock/step_clock.hpp"
#include "orrin/synth/modular/nodes/comb/node.hpp"
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"
#include "orrin/synth/modular/nodes/filter/ladder.hpp"
#include "orrin/synth/modular/nodes/filter/precise.hpp"
#include "orrin/synth/modular/nodes/filter/state_variable.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/synth/modular/nodes/musical_clock/node.hpp"
#include "orrin/synth/modular/nodes/sources/fm64.hpp"
#include "orrin/synth/modular/nodes/sources/source.hpp"
#include "orrin/synth/modular/nodes/sources/unison.hpp"
#include "orrin/synth/modular/nodes/sources/wavetable.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/utility.hpp"
#include "orrin/synth/modular/nodes/wavefolder/node.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "synth/modular/nodes/state/sync_states.hpp"

namespace orrin::synth {

namespace {

constexpr std::size_t kStartPhase = 5;
constexpr std::size_t kExternalSync = 8;  // sync and multi-wave oscillators

// A port past the end of the connection list counts as not cabled, so a short list is allowed
// here.
bool cabled(const NodeStateSource& s, std::size_t port) noexcept {
    return port < s.connected.size() && s.connected[port];
}

float start_phase(const NodeStateSource& s) noexcept {
    // The slot is index 5, so at least six parameters are needed.
    orrin::check(s.parameters.size() > kStartPhase, "node start phase slot");
    return s.parameters[kStartPhase];
}

// The start phase at the precision it was stored in (a binary32 entry is
// widened), so a binary64 phase is not rounded through binary32.
double wide_start_phase(const NodeStateSource& s) noexcept {
    if (s.stored != nullptr) {
        // Stored parameters may yield no start phase; the binary32 slot below then serves, as it
        // does when nothing is stored.
        if (const auto phase = stored_start_phase(*s.stored)) return *phase;
    }
    return start_phase(s);
}

// A kind without a count gives 0, which is passed on as it is. UnisonState::create raises it to
// one oscillator; any other state that receives it needs its own rule for 0.
std::uint8_t count_of(const NodeStateSource& s) noexcept { return s.kind.count().value_or(0); }

std::uint8_t waveform_of(const NodeStateSource& s) noexcept {
    return static_cast<std::uint8_t>(s.kind.waveform().value_or(OscillatorWaveform::Saw));
}

FunctionMode function_mode_of(const NodeStateSource& s) noexcept {
    return s.kind.function_mode().value_or(FunctionMode::Gated);
}

// Checks only that an asset is named. The slot indexes a different table for each variant, so the
// caller has to compare it with the size of the table it uses.
std::uint32_t asset_of(const NodeStateSource& s) noexcept {
    orrin::check(s.asset.has_value(), "node asset slot");
    return *s.asset;
}

// The result refers into assets, so it is valid only as long as that table is.
const NodeSampleAsset& sample_of(const NodeStateSource& s, const NodeStateAssets& assets) noexcept {
    const std::uint32_t slot = asset_of(s);
    orrin::check(slot < assets.samples.size(), "node sample slot");
    return assets.samples[slot];
}

// One constructor for the utility kinds: the VCA's curve cache filled too.
UtilityState utility_of(const NodeStateSource& s) noexcept { return utility_new(s.kind, s.parameters); }

// The stored values widened to binary64 in catalog order.
std::vector<double> wide_parameters(const NodeStateSource& s) {
    std::vector<double> values;
    // The stored set replaces the parameters entirely; the two are never mixed. Without one, the
    // floats are widened, which is exact but keeps their earlier rounding: 0.1f becomes about
    // 0.10000000149, not 0.1.
    if (s.stored != nullptr) {
        values.reserve(s.stored->size());
        for (std::size_t i = 0; i < s.stored->size(); ++i) values.push_back(s.stored->value_at(i).widened());
    } else {
        values.assign(s.parameters.begin(), s.parameters.end());
    }
    return values;
}

// Works out the memory layout from the rate and lowest frequency, and requires that same layout to
// be among the prepared ones before the comb is made. The rate and lowest frequency given to
// comb_new must therefore be the ones used for the layout.
NodeState comb_state(const NodeStateSource& s, const NodeStateAssets& assets) {
    const std::int32_t lowest = s.kind.minimum_frequency_hz().value_or(0);
    const auto compiled = CombMemoryLayout::create(double(s.rate), lowest);
    // The has_value test must stand first, since the search dereferences the optional.
    orrin::check(compiled.has_value() && std::ranges::find(assets.combs, *compiled) != assets.combs.end(),
                 "prepared comb layout");
    auto state = comb_new(s.rate, lowest, s.kind.comb_mode().value_or(CombMode::Feedback), s.parameters);
    orrin::check(state.has_value(), "prepared comb layout");
    return NodeState::make<CombState>(std::move(*state));
}

NodeState granular_state(const NodeStateSource& s, const NodeStateAssets& assets) {
    const NodeSampleAsset& asset = sample_of(s, assets);
    auto layout = GrainStorageLayout::create(s.grain_capacity);
    // Has to pass before the layout is dereferenced for the allocation below.
    orrin::check(layout.has_value(), "grain storage layout");
    std::optional<GrainWindowTableHandle> window;
    // Windows are indexed by node, whereas samples are indexed by asset slot. A node past the end
    // of the table passes an empty optional to the cloud.
    if (s.node < assets.grain_windows.size()) window = assets.grain_windows[s.node];
    GrainCloud cloud(asset.sample, GrainStorage::allocate(*layout), std::move(window), s.seed, double(s.rate));
    return NodeState::make<GranularState>(GranularState{std::move(cloud), asset.reference_frequency, PitchCache{}});
}

}  // namespace

// Each case must make the state type that belongs to its index, because later code fetches the
// state by type after switching on the index. A new variant needs a case here, or it runs into the
// stop at the end.
NodeState NodeState::build(const NodeStateSource& s, const NodeStateAssets& assets) {
    using I = NodeStateIndex;
    const auto p = s.parameters;
    switch (s.variant) {
        case I::Oscillator:
            // Only this arithmetic takes the wide start phase; the others start from the binary32
            // slot and are told which arithmetic to use.
            if (s.oscillator == OscillatorArithmetic::Native64) {
                return make<OscillatorState>(
                    OscillatorState::create_native64(waveform_of(s), s.rate, wide_start_phase(s)));
            }
            return make<OscillatorState>(OscillatorState::create(waveform_of(s), s.oscillator, s.rate, start_phase(s)));
        case I::SyncOscillator:
            // Whether the external sync port is cabled is fixed when the state is built, so a
            // change of cabling has to reach a newly built state. The multi-wave case below does
            // the same.
            return sync_oscillator_state(s.rate, s.cubic_sync_filter, waveform_of(s), p, cabled(s, kExternalSync));
        case I::MultiWave: return multi_wave_state(s.rate, s.cubic_sync_filter, p, cabled(s, kExternalSync));
        case I::Wavefolder: return make<WavefolderState>();
        case I::Comb: return comb_state(s, assets);
        case I::Fm:
            // Takes the binary32 start phase, while NativeFm below takes the wide one; both share
            // the same phase source plan.
            return make<FmSource>(
                FmSource::create(s.phase_source_law, start_phase(s), assets.phase_source_plan, s.rate));
        case I::NativeFm:
            return make<NativeFmSource>(
                NativeFmSource::create(s.phase_source_law, s.rate, wide_start_phase(s), assets.phase_source_plan));
        case I::Wavetable: {
            // Guards the dereferences of the asset and the wavetable index in the lines below.
            orrin::check(s.asset.has_value() && *s.asset < assets.wavetables.size(), "compiled wavetable bank");
            // The moment table may be shorter than the wavetable table, and a missing entry
            // becomes null. WavetableSource::create accepts null except under the Moment20 law,
            // where it stops.
            const MomentWavetableResources* moment =
                *s.asset < assets.moment_sources.size() ? assets.moment_sources[*s.asset] : nullptr;
            return make<WavetableSource>(WavetableSource::create(assets.wavetables[*s.asset], s.phase_source_law,
                                                                 start_phase(s), moment, s.rate));
        }
        case I::Additive:
            return make<AdditiveState>(AdditiveState::create(count_of(s), s.shared_partial_cache, p, s.rate));
        case I::Lfo:
            orrin::check(!p.empty(), "lfo parameter slot");
            return make<LfoState>(static_cast<std::uint8_t>(s.kind.lfo_shape().value_or(LfoShape::Sine)),
                                  s.accurate_lfo, s.rate, p[0]);
        case I::Envelope:
            // The five values p[0] to p[4] are read directly, so the size is checked first.
            orrin::check(p.size() >= 5, "envelope parameter slot");
            return make<EnvelopeNodeState>(envelope_node_new(
                s.envelope_law, EnvelopeNodeParameters{p[0], p[1], p[2], p[3], p[4]}, double(s.rate)));
        case I::Filter: return make<FilterNodeState>(s.rate, s.kind.filter_mode().value_or(FilterMode::Lowpass));
        case I::StateVariable: return make<SvfNodeState>(s.rate);
        case I::Ladder: return make<LadderNodeState>(s.rate, s.kind.ladder_mode().value_or(LadderMode::Lowpass));
        case I::NativeLadder:
            return make<NativeLadderNodeState>(s.rate, s.kind.ladder_mode().value_or(LadderMode::Lowpass));
        case I::NativeStateVariable: return make<NativeSvfNodeState>(s.rate);
        case I::FilterBank: return make<FilterBankNodeState>(s.rate);
        case I::Noise: {
            // A zero word would hold the generator at zero for good.
            const std::uint32_t word = s.seed == 0 ? 1u : s.seed;
            // Both words of the state start from the same seed.
            return make<NoiseState>(NoiseState{word, word});
        }
        case I::ColoredNoise:
            // Two kinds share this state: the flag is true for PhysicalNoise and false for any
            // other kind that maps to it. The seed goes in unchanged, without the replacement of
            // zero made for Noise.
            return make<ColoredNoiseState>(
                noise_node_new(s.kind.code() == NodeKindCode::PhysicalNoise, count_of(s), s.seed, p, s.rate));
        case I::SampleHold: return make<SampleHoldState>();
        case I::SampleHoldBank: return make<SampleHoldBankState>(SampleHoldBankState::create(count_of(s), s.connected));
        case I::Slew: {
            // Exponential mode reads its settings as time constants and any other mode as rates. A
            // kind without a slew mode counts as linear, and so gets rates.
            const bool exponential = s.kind.slew_mode().value_or(SlewMode::Linear) == SlewMode::Exponential;
            return make<SlewNodeState>(
                slew_node_new(exponential ? SlewLawMode::TimeConstants : SlewLawMode::Rates, p, s.rate));
        }
        case I::StepSequencer: return make<StepClock>();
        case I::MusicalClock: {
            MusicalClockNode clock;
            clock.needs_trig = s.quadrature_used ? 1 : 0;
            return make<MusicalClockNode>(clock);
        }
        case I::SequentialSwitch:
            // Port 3 is the highest one read, so four entries are needed. Port 2 is not passed on.
            orrin::check(s.connected.size() >= 4, "sequential switch input connections");
            return make<SwitchState>(switch_new(
                switch_read_settings(p),
                SwitchConnections{.clock = s.connected[0], .reset = s.connected[1], .address = s.connected[3]}));
        case I::ControlSequencer:
            return make<ControlSequencerState>(ControlSequencerState::create(count_of(s), p, s.connected, s.rate));
        case I::TriggerDelay: return make<TriggerDelayState>(count_of(s), s.connected, s.rate);
        case I::UnitDelay: return make<UnitDelayState>();
        case I::WideValue:
            // The parameter key is derived from the kind, so it tells the value node which kind it
            // serves.
            return make<ValueNodeState>(value_node_new(parameter_catalog::key_of(s.kind), p, s.connected));
        case I::Utility: return make<UtilityState>(utility_of(s));
        case I::ContourEnvelope: return make<ContourNodeState>(ContourNodeState::create(p, s.rate));
        case I::Function:
            return make<FunctionState>(function_generator_new(count_of(s), function_mode_of(s), p, s.rate));
        case I::NativeFunction: {
            // This vector lives only to the end of the case, so the constructor must take what it
            // needs from it and keep no view of it.
            const std::vector<double> wide = wide_parameters(s);
            return make<NativeFunctionState>(
                function_generator_new_binary64(count_of(s), function_mode_of(s), wide, s.rate));
        }
        case I::SpectralMorph: {
            const std::uint32_t slot = asset_of(s);
            // The same slot number would mean a wavetable or a sample in other cases; here it is
            // held against the spectra table.
            orrin::check(slot < assets.spectra.size(), "node spectrum slot");
            return make<SpectralMorphState>(
                SpectralMorphState::create(count_of(s), s.shared_partial_cache, assets.spectra[slot],
                                           s.kind.interpolation().value_or(MorphInterpolation::Polar), p, s.rate));
        }
        case I::SamplePlayer: {
            const NodeSampleAsset& asset = sample_of(s, assets);
            // Two rates go in: the asset's own sample rate and, last, the rate the node runs at.
            // Swapping them would still compile if both are plain numbers.
            return make<SamplePlayerState>(
                SamplePlayerState::create(asset.sample, asset.sample_rate, asset.reference_frequency, s.rate));
        }
        case I::Granular: return granular_state(s, assets);
        // Passing the parameters selects the overload that also sets the starting phases, whatever
        // the restart row says. It requires the 11 node parameters; oscillators without a phase
        // entry keep the default.
        case I::Unison: return make<UnisonState>(UnisonState::create(count_of(s), waveform_of(s), s.rate, p));
    }
    // Reached only when the variant matches no case above, as each of them returns.
    orrin::stop("node state variant");
}

}  // namespace orrin::synth
