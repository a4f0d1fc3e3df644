/*
 * Lists the modules a patch can offer and creates nodes and patch settings with their starting
 * precision. module_palette supplies node kinds, and a node is then made either by default_node,
 * which follows the patch's current precision, or by profile_node, which follows a numeric
 * profile's bytes. apply_creation_profile is the patch-level half of that second path: given the
 * same profile, it sets the precisions and the schema version that such nodes need. The two
 * to_binary64 functions instead switch an existing patch over and return the changed copy.
 */
#include "orrin/sound_design/edit/palette.hpp"

#include <string_view>

#include "orrin/sound_design/edit/selection.hpp"

namespace orrin::sound_design {

namespace {

using synth::NodeKind;
using synth::NodeKindCode;

// The upper end of the accepted range, checked before the count is narrowed to std::uint8_t.
constexpr std::size_t kMaxMorphPartials = 64;

// The morph partial count a spectral bank gives, when it can feed one.
std::optional<std::uint8_t> morph_partials(const synth::SpectrumSpec& bank) noexcept {
    if (bank.frames.empty()) return std::nullopt;
    // The count comes from the first frame alone; later frames are not consulted.
    const std::size_t partials = bank.frames.front().size();
    if (partials < 1 || partials > kMaxMorphPartials) return std::nullopt;
    return static_cast<std::uint8_t>(partials);
}

// Passes the missing count on as an empty kind, which module_palette either shows as an entry
// without a kind or leaves out.
std::optional<NodeKind> morph_kind(const synth::SpectrumSpec& bank) {
    const std::optional<std::uint8_t> partials = morph_partials(bank);
    if (!partials) return std::nullopt;
    return NodeKind::spectral_morph(*partials, bank.id, synth::MorphInterpolation::Polar);
}

NodeKind sample_player(std::uint32_t sample) { return NodeKind::sample_player(sample); }
NodeKind granular(std::uint32_t sample) { return NodeKind::granular(sample, 16); }

// For label "Granular" and id 3 the text is "Granular · bank #3", which tells per-bank entries
// apart from the general one of the same name.
std::string bank_label(std::string_view label, std::uint32_t id) {
    return std::string(label) + " \u00b7 bank #" + std::to_string(id);
}

// Treats each nonzero byte as on, unlike target_on below: a byte of 2 is on here and off there.
bool on(std::uint8_t byte) noexcept { return byte != 0; }
// A target precision byte is on only at 1: no other value names a precision.
bool target_on(const NumericProfile& profile) noexcept { return profile[kProfileTargetPrecision] == 1; }

// Both creation paths ask this, so a kind added here gets its sync_filter set by default_node as
// well as by profile_node.
bool has_sync_filter(NodeKindCode code) noexcept {
    return code == NodeKindCode::SyncOscillator || code == NodeKindCode::MultiWaveOscillator;
}

// An empty node of `kind`: binary32 values, ordinary laws, and no stochastic
// identity of its own, so its random origin is its node identity.
synth::NodeSpec bare_node(NodeKind kind, synth::NodeId id) {
    synth::NodeSpec node;
    node.id = id;
    node.kind = kind;
    return node;
}

}  // namespace

// Fixed entries come first, in an order that does not depend on the patch, followed by one group
// per bank type. An entry whose bank is absent stays in the list with an empty kind, so the
// positions of the others do not shift; "Stereo output" has an empty kind in every case, so
// emptiness alone does not mean a missing bank.
std::vector<PaletteEntry> module_palette(const synth::Patch& patch) {
    using synth::OscillatorWaveform;
    // Just the first spectral bank is tried: if it has no usable partial count, the general entry
    // stays empty even when a later bank has one.
    const std::optional<NodeKind> first_morph =
        patch.spectra.empty() ? std::nullopt : morph_kind(patch.spectra.front());
    const std::optional<NodeKind> first_wavetable =
        patch.wavetables.empty() ? std::nullopt : std::optional(NodeKind::wavetable(patch.wavetables.front().id));
    const std::optional<NodeKind> first_player =
        patch.samples.empty() ? std::nullopt : std::optional(sample_player(patch.samples.front().id));
    const std::optional<NodeKind> first_granular =
        patch.samples.empty() ? std::nullopt : std::optional(granular(patch.samples.front().id));

    // clang-format off
    std::vector<PaletteEntry> entries{
        {"Performance", NodeKind(NodeKindCode::Performance)},
        {"Oscillator", NodeKind::oscillator(OscillatorWaveform::Saw)},
        {"Sync oscillator", NodeKind::sync_oscillator(OscillatorWaveform::Saw)},
        {"Multi-wave oscillator", NodeKind(NodeKindCode::MultiWaveOscillator)},
        {"Unison stack", NodeKind::unison(OscillatorWaveform::Saw, 4)},
        {"FM operator", NodeKind(NodeKindCode::FmOperator)},
        {"Additive", NodeKind::additive(8)},
        {"Spectral morph", first_morph},
        {"Wavetable", first_wavetable},
        {"LFO", NodeKind::lfo(synth::LfoShape::Sine)},
        {"ADSR envelope", NodeKind(NodeKindCode::Envelope)},
        {"DAHDSR contour", NodeKind(NodeKindCode::ContourEnvelope)},
        {"Multi-segment function", NodeKind::function_generator(6, synth::FunctionMode::Gated)},
        {"SVF filter", NodeKind::filter(synth::FilterMode::Lowpass)},
        {"State-variable filter", NodeKind(NodeKindCode::StateVariableFilter)},
        {"Ladder filter", NodeKind::ladder_filter(synth::LadderMode::Lowpass)},
        {"Filter bank", NodeKind(NodeKindCode::FilterBank)},
        {"Comb resonator", NodeKind::comb_resonator(20, synth::CombMode::Feedback)},
        {"Wavefolder", NodeKind(NodeKindCode::Wavefolder)},
        {"Mixer", NodeKind(NodeKindCode::Mixer)},
        {"VCA", NodeKind(NodeKindCode::Vca)},
        {"Math", NodeKind::math(synth::MathOperation::Add)},
        {"White noise", NodeKind(NodeKindCode::Noise)},
        {"Colored noise", NodeKind::colored_noise(8)},
        {"Physical noise", NodeKind::physical_noise(8)},
        {"Sample and hold", NodeKind(NodeKindCode::SampleHold)},
        {"Trigger delay", NodeKind::trigger_delay(2)},
        {"Sample/track bank", NodeKind::sample_hold_bank(2)},
        {"Slew", NodeKind::slew(synth::SlewMode::Exponential)},
        {"Step sequencer", NodeKind(NodeKindCode::StepSequencer)},
        {"Musical clock", NodeKind(NodeKindCode::MusicalClock)},
        {"Sequential switch", NodeKind::sequential_switch(3)},
        {"Three-row control sequencer", NodeKind::control_sequencer(8)},
        {"Unit delay", NodeKind(NodeKindCode::UnitDelay)},
        {"Constant", NodeKind(NodeKindCode::Constant)},
        {"Stereo output", std::nullopt},
        {"Sample player", first_player},
        {"Granular", first_granular},
    };
    // clang-format on
    for (const synth::SampleSpec& sample : patch.samples) {
        // Each sample feeds two modules. With samples 5 and 9 this adds four entries, and sample 5
        // is also the one behind the two general entries above.
        entries.push_back({bank_label("Sample player", sample.id), sample_player(sample.id)});
        entries.push_back({bank_label("Granular", sample.id), granular(sample.id)});
    }
    for (const synth::WavetableSpec& bank : patch.wavetables)
        entries.push_back({bank_label("Wavetable", bank.id), NodeKind::wavetable(bank.id)});
    // A bank without a usable partial count is skipped here, whereas the general entry is kept
    // with an empty kind.
    for (const synth::SpectrumSpec& bank : patch.spectra)
        if (const std::optional<NodeKind> kind = morph_kind(bank))
            entries.push_back({bank_label("Spectral morph", bank.id), kind});
    return entries;
}

// The patch is read for its precision and not changed. The accurate laws and the cubic sync filter
// are given whatever that precision is; the binary64 numerics depend on it.
synth::NodeSpec default_node(NodeKind kind, synth::NodeId id, const synth::Patch& patch) {
    synth::NodeSpec node = bare_node(kind, id);
    const NodeKindCode code = kind.code();
    if (code == NodeKindCode::Oscillator) {
        node.oscillator_phase_law = synth::AccuracyLaw::Accurate;
        node.oscillator_tuning_law = synth::PrecisionLaw::Binary64;
    }
    if (code == NodeKindCode::Lfo) node.lfo_phase_law = synth::AccuracyLaw::Accurate;
    if (code == NodeKindCode::Envelope) node.envelope_law = synth::AccuracyLaw::Accurate;
    if (has_sync_filter(code)) node.sync_filter = synth::SyncFilter::Cubic;
    // Both precisions are required because binary64 node numerics rest on both; the selection
    // rules turn the two on together for the same reason. With just one of them on, the node keeps
    // its original numerics.
    const bool binary64 = patch.signal_precision == synth::PrecisionLaw::Binary64 &&
                          patch.parameter_precision == synth::ParameterPrecision::Binary64;
    if (!binary64) return node;
    // Goes together with the accurate phase law and binary64 tuning law set above, the same trio
    // that check_binary64_oscillator_precision establishes.
    if (code == NodeKindCode::Oscillator) node.oscillator_precision = synth::Numerics::Binary64;
    if (code == NodeKindCode::FmOperator) node.fm_numerics = synth::FmNumerics::Binary64;
    if (is_filter_with_numerics(code)) node.filter_numerics = synth::FilterNumerics::Binary64;
    if (code == NodeKindCode::FunctionGenerator) node.function_numerics = synth::Numerics::Binary64;
    return node;
}

// Takes the patch by value, so the caller's own patch stays as it was unless it is moved in. The
// mapping precision is left as found.
synth::Patch to_binary64_values(synth::Patch patch) {
    patch.control_precision = synth::ControlPrecision::Precise;
    patch.signal_precision = synth::PrecisionLaw::Binary64;
    patch.parameter_precision = synth::ParameterPrecision::Binary64;
    patch.target_precision = synth::PrecisionLaw::Binary64;
    raise_schema(patch, kTargetPrecisionSchema);
    // Stored values must change along with target_precision, or the nodes would still hold
    // binary32 values under a binary64 setting.
    for (synth::NodeSpec& node : patch.nodes) node.parameters.convert_precision(true);
    return patch;
}

// The counterpart for mappings: target precision and the stored parameter values stay as they are,
// so the two conversions can be applied independently.
synth::Patch to_binary64_mappings(synth::Patch patch) {
    patch.control_precision = synth::ControlPrecision::Precise;
    patch.set_mapping_precision(true);
    patch.signal_precision = synth::PrecisionLaw::Binary64;
    patch.parameter_precision = synth::ParameterPrecision::Binary64;
    raise_schema(patch, kMappingPrecisionSchema);
    return patch;
}

// Sets each patch-level precision in both directions, so a zero byte actively returns that setting
// to its legacy form instead of leaving the base's choice in place.
synth::Patch apply_creation_profile(synth::Patch base, const NumericProfile& profile) {
    const bool control = on(profile[kProfileControlPrecision]);
    const bool signal = on(profile[kProfileSignalPrecision]);
    const bool parameters = on(profile[kProfileParameterPrecision]);
    const bool target = target_on(profile);
    const bool envelope = on(profile[kProfileVoiceEnvelopeLaw]);
    base.control_precision = control ? synth::ControlPrecision::Precise : synth::ControlPrecision::LegacyF32;
    base.signal_precision = signal ? synth::PrecisionLaw::Binary64 : synth::PrecisionLaw::LegacyF32;
    base.parameter_precision = parameters ? synth::ParameterPrecision::Binary64 : synth::ParameterPrecision::LegacyF32;
    base.target_precision = target ? synth::PrecisionLaw::Binary64 : synth::PrecisionLaw::LegacyF32;
    // Runs for off as well as on, which brings binary64 values in the base back to binary32 when
    // the profile does not ask for them.
    for (synth::NodeSpec& node : base.nodes) node.parameters.convert_precision(target);
    base.voice_envelope_law = envelope ? synth::AccuracyLaw::Accurate : synth::AccuracyLaw::LegacyF32;

    // Each floor that applies replaces the one before; the last that applies is the highest.
    std::optional<std::uint32_t> schema;
    // The tests run from target down to envelope and the first hit wins: signal and envelope on
    // with the other two off gives kSignalPrecisionSchema. The control byte has no floor of its
    // own.
    if (signal || parameters || target || envelope)
        schema = target       ? kTargetPrecisionSchema
                 : parameters ? kParameterPrecisionSchema
                 : signal     ? kSignalPrecisionSchema
                              : kEnvelopeLawSchema;
    // The filter, function, oscillator and FM bytes change nothing in the patch's own settings;
    // they count here because profile_node gives its nodes numerics that need these schema
    // versions.
    if (on(profile[kProfileFilterNumerics])) schema = kFilterNumericsSchema;
    if (on(profile[kProfileFunctionNumerics])) schema = kFunctionNumericsSchema;
    if (on(profile[kProfileMappingPrecision])) schema = kMappingPrecisionSchema;
    // Level 3 is the one at which profile_node selects binary64 oscillator precision; lower levels
    // change just the two laws and add no floor here.
    if (profile[kProfileOscillatorLevel] == 3) schema = kOscillatorPrecisionSchema;
    if (on(profile[kProfileFmNumerics])) schema = kFmNumericsSchema;
    // Assigned outright, unlike raise_schema, which keeps the larger version. With no floor chosen
    // the base keeps its own version.
    if (schema) base.schema_version = *schema;
    return base;
}

// Relies on the profile alone and does not look at a patch, so the patch should have been prepared
// from the same profile for node and patch to agree.
synth::NodeSpec profile_node(const NumericProfile& profile, NodeKind kind, synth::NodeId id) {
    synth::NodeSpec node = bare_node(kind, id);
    // The empty value store starts in the precision that apply_creation_profile gives the stored
    // values of existing nodes.
    node.parameters =
        synth::ParameterValues(target_on(profile) ? synth::MapPrecision::Binary64 : synth::MapPrecision::Binary32);
    const NodeKindCode code = kind.code();
    if (has_sync_filter(code))
        node.sync_filter = on(profile[kProfileSyncFilter]) ? synth::SyncFilter::Cubic : synth::SyncFilter::Triangle;
    const auto law = [&](std::size_t byte) {
        return on(profile[byte]) ? synth::AccuracyLaw::Accurate : synth::AccuracyLaw::LegacyF32;
    };
    if (code == NodeKindCode::Lfo) node.lfo_phase_law = law(kProfileLfoPhaseLaw);
    if (code == NodeKindCode::Envelope) node.envelope_law = law(kProfileEnvelopeLaw);
    if (code == NodeKindCode::Oscillator) {
        // The levels build on each other: 1 sets the phase law, 2 adds the tuning law and 3 adds
        // binary64 precision. A byte above 3 passes the first two tests but not the last, so it
        // acts like 2.
        const std::uint8_t level = profile[kProfileOscillatorLevel];
        if (level >= 1) node.oscillator_phase_law = synth::AccuracyLaw::Accurate;
        if (level >= 2) node.oscillator_tuning_law = synth::PrecisionLaw::Binary64;
        if (level == 3) node.oscillator_precision = synth::Numerics::Binary64;
    }
    // Both the kind and the byte must agree; otherwise the node keeps the numerics that bare_node
    // left it with.
    if (is_filter_with_numerics(code) && on(profile[kProfileFilterNumerics]))
        node.filter_numerics = synth::FilterNumerics::Binary64;
    if (code == NodeKindCode::FunctionGenerator && on(profile[kProfileFunctionNumerics]))
        node.function_numerics = synth::Numerics::Binary64;
    if (code == NodeKindCode::FmOperator && on(profile[kProfileFmNumerics]))
        node.fm_numerics = synth::FmNumerics::Binary64;
    return node;
}

}  // namespace orrin::sound_design
