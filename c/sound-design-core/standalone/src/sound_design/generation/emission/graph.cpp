/*
 * Turns a chosen voicing into a complete synth patch. A base patch supplies the general settings
 * and is emptied of its graph; then the envelope, LFO, sources, filter pair, output and macros are
 * appended to one shared builder. A node must be emitted before its parameters are set, because
 * setting looks it up by id and checks the value against the catalogue. Random variation comes
 * from draws named by a label, and the first failed step ends the build with its error.
 */
#include "orrin/sound_design/generation/emission/graph.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/sound_design/generation/creation_base.hpp"
#include "orrin/sound_design/generation/sources/family.hpp"
#include "orrin/sound_design/generation/sources/resonant.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"

namespace orrin::sound_design {

namespace {

using synth::NodeKind;
using synth::NodeKindCode;
using synth::ParameterId;
using P = synth::ParameterCode;

// clang-format off
// Bytes 4..16 of each version's profile; bytes 0..3 are unused by creation.
constexpr std::array<std::array<std::uint8_t, 13>, kNewestCreationVersion> kProfiles = {{
    //b4 b5 b6 b7 b8 b9 10 11 12 13 14 15 16
    {0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
    {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
    {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
    {2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
    {2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1},
    {2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1},
    {2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1},
    {2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1},
    {2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {2, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1},
    {3, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1},
    {3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
}};

// Indexed by the numeric value of the role, so the order must follow the Role enum, as in the two
// tables below.
constexpr std::array<std::string_view, kRoleCount> kRoleDisplayNames = {
    "Bass", "Lead", "Pad", "Pluck", "Bell", "Texture"};
// Resonator ringing by role, in ms.
constexpr std::array<float, kRoleCount> kRinging = {220.0f, 400.0f, 900.0f, 500.0f, 700.0f, 1100.0f};

// The exciter contour of a resonant sound by role: attack, hold, decay, sustain, release.
struct Contour { float attack, hold, decay, sustain, release; };
// Rows with zero sustain give a short strike instead of a held tone: the fourth row holds for 1,
// decays over 6 and releases over 2.
constexpr std::array<Contour, kRoleCount> kContours = {{
    {1.0f,   0.0f, 40.0f,  0.4f,  40.0f},
    {2.0f,   0.0f, 80.0f,  0.55f, 80.0f},
    {300.0f, 0.0f, 600.0f, 0.7f,  600.0f},
    {0.0f,   1.0f, 6.0f,   0.0f,  2.0f},
    {0.0f,   0.5f, 4.0f,   0.0f,  2.0f},
    {150.0f, 0.0f, 450.0f, 0.6f,  450.0f},
}};
// clang-format on

constexpr std::uint32_t kEnvelope = 10;
// Node ids are fixed across families: 1 to 3 for sources (3 is the mixer in the subtractive
// graph), 4 for the VCA, 10 and 11 for the modulators, 20 and 21 for the filters, 30 for the
// output. Cables and macros rely on these numbers, so a new node needs an unused one.
constexpr std::uint32_t kLfo = 11;
constexpr std::uint32_t kVca = 4;
constexpr std::uint32_t kOutput = 30;
// Equals 2^24 - 1; a 32-bit float holds each whole number up to there exactly, so a scaled seed
// loses nothing.
constexpr float kSeedScale = 16777215.0f;

bool on(std::uint8_t byte) noexcept { return byte != 0; }

// The schema a node's numeric choices need.
std::uint32_t node_schema(const synth::NodeSpec& node) noexcept {
    // Starts at the lowest schema and is raised by each non-default choice, so the result is the
    // highest floor needed. A node with a newer LFO phase law (35) and newer function numerics
    // (43) gives 43.
    std::uint32_t schema = 1;
    const auto need = [&](bool carried, std::uint32_t floor) {
        if (carried) schema = std::max(schema, floor);
    };
    need(node.lfo_phase_law != synth::AccuracyLaw::LegacyF32, 35);
    need(node.envelope_law != synth::AccuracyLaw::LegacyF32, 36);
    need(node.oscillator_phase_law != synth::AccuracyLaw::LegacyF32, 37);
    need(node.oscillator_tuning_law != synth::PrecisionLaw::LegacyF32, 38);
    need(node.filter_numerics != synth::FilterNumerics::Original, 42);
    need(node.function_numerics != synth::Numerics::Original, 43);
    need(node.oscillator_precision != synth::Numerics::Original, 45);
    need(node.fm_numerics != synth::FmNumerics::Original, 46);
    return schema;
}

// Linear search that gives the first node with the id, or null. The pointer goes into the node
// vector, so it must not be kept across a later emit_node, which can reallocate that vector.
synth::NodeSpec* find_node(synth::Patch& patch, std::uint32_t id) noexcept {
    const auto it =
        std::ranges::find_if(patch.nodes, [id](const synth::NodeSpec& node) { return node.id.value == id; });
    return it == patch.nodes.end() ? nullptr : &*it;
}

// Draws of one candidate.
class Draws {
public:
    // Holds the key and changes nothing between draws, so within one candidate the label is what
    // tells one draw from another. Renaming a label therefore changes the generated sound.
    explicit Draws(DrawKey key) noexcept : key_(key) {}
    float operator()(std::string_view label) const noexcept { return generation_draw(key_, label); }
    template <class... Args>
    float operator()(fmt::format_string<Args...> label, Args&&... args) const {
        // Indices become part of the label: partial 3 asks for "partial.3.ratio", so each partial
        // gets a draw of its own.
        return generation_draw(key_, fmt::format(label, std::forward<Args>(args)...));
    }

private:
    DrawKey key_;
};

// Expects u in 0..1 and gives a whole number, since a fractional value would be refused for a
// discrete parameter. For example 0.5 gives 8388607.5, which rounds to 8388608.
float seed_value(float u) noexcept { return std::round(u * kSeedScale); }

// Tells whether the brief asks for an exact decay; the next function does the same for the cutoff.
// Where one is given, the spread between partials or between the two filters is left out, so the
// requested value arrives unchanged.
bool physical_decay(const Brief& b) noexcept { return b.physical && b.physical->envelope.decay_ms.has_value(); }
bool physical_cutoff(const Brief& b) noexcept { return b.physical && b.physical->filter.cutoff_hz.has_value(); }

// The partial values of partial `i` in frame `frame`.
synth::SpectralPartial partial_values(const Brief& b, const Draws& d, std::uint8_t i, std::uint8_t frame) {
    synth::SpectralPartial p;
    const float number = static_cast<float>(i) + 1.0f;
    // The first partial stays at exactly 1 to hold the pitch. Others are pulled below their whole
    // number: partial index 3 with metallic 0.85 and a draw of 0.5 gives 4 - 0.17 = 3.83. With
    // draws in 0..1 and metallic up to 1 the pull is at most 0.4, so the partials keep their
    // ascending order.
    p.ratio = i == 0 ? 1.0f : number - b.metallic * d("partial.{}.ratio", i) * 0.4f;
    // Frame 0 keeps the full level as the reference; later frames scale each partial by 0.35 to 1,
    // which is what makes the frames differ in colour.
    const float frame_level = frame == 0 ? 1.0f : 0.35f + 0.65f * d("partial.{}.frame.{}.level", i, frame);
    // Brightness flattens the roll-off. At 0.5 the exponent is 1.7, so the second partial gets
    // about 0.31; at 0.85 the exponent is 1.07 and it gets about 0.48.
    p.level = frame_level / creation_power(number, 2.6f - 1.8f * b.brightness);
    p.phase = -0.1f + 0.2f * d("partial.{}.frame.{}.phase", i, frame);
    return p;
}

// Sets the per-partial controls of node 1, which must already be emitted. With frames set, ratio,
// level and phase are left alone because the spectrum's frames carry them; the envelopes are
// needed either way.
Status<CreationError> partial_setup(EmissionBuilder& e, const CandidateVoicing& v, const Draws& d, bool frames) {
    const Brief& b = v.brief;
    ORRIN_TRY(emit_set_parameter(e, 1, P::Level, 0.45f));
    ORRIN_TRY(emit_set_parameter(e, 1, P::Retrigger, 1.0f));
    for (std::uint8_t i = 0; i < b.partials; ++i) {
        if (!frames) {
            const synth::SpectralPartial p = partial_values(b, d, i, 0);
            ORRIN_TRY(emit_set_parameter(e, 1, ParameterId(P::PartialRatio, i), p.ratio));
            ORRIN_TRY(emit_set_parameter(e, 1, ParameterId(P::PartialLevel, i), p.level));
            ORRIN_TRY(emit_set_parameter(e, 1, ParameterId(P::PartialPhase, i), p.phase));
        }
        // Without a requested decay each partial gets its own, from 0.6 to about 1.4 times the
        // voicing's, so the partials do not fade in step. A 200 ms decay ranges from 120 to about
        // 280 ms.
        const float decay =
            physical_decay(b) ? v.decay_ms : v.decay_ms * (0.6f + 0.79999995f * d("partial.{}.decay", i));
        ORRIN_TRY(emit_set_parameter(e, 1, ParameterId(P::PartialEnvelopeAmount, i), b.motion * 0.6f));
        ORRIN_TRY(emit_set_parameter(e, 1, ParameterId(P::PartialAttack, i), v.attack_ms));
        ORRIN_TRY(emit_set_parameter(e, 1, ParameterId(P::PartialDecay, i), decay));
        ORRIN_TRY(emit_set_parameter(e, 1, ParameterId(P::PartialSustain, i), v.sustain));
        ORRIN_TRY(emit_set_parameter(e, 1, ParameterId(P::PartialRelease, i), v.release_ms));
        // Maps a draw of 0..1 to a curve of -2..2, so attacks may bend either way.
        ORRIN_TRY(emit_set_parameter(e, 1, ParameterId(P::PartialAttackCurve, i),
                                     4.0f * d("partial.{}.attack_curve", i) - 2.0f));
        ORRIN_TRY(emit_set_parameter(e, 1, ParameterId(P::PartialEnvelopeRetrigger, i), 1.0f));
    }
    return {};
}

// Source slots count from 0 and node ids from 1, so slot 0 becomes node 1. If the slot has no
// usable kind, the error returns before a node is added.
Status<CreationError> emit_source(EmissionBuilder& e, const Brief& b, std::uint8_t slot) {
    ORRIN_ASSIGN_OR_RETURN(const NodeKind kind, source_node_kind(b, slot));
    emit_node(e, slot + 1u, kind);
    return {};
}

// Where the filters take their audio from: node and the ports for left and right.
struct FilterInput {
    // The defaults send port 0 of node 1 to both filters, which suits families whose last source
    // is mono.
    std::uint32_t node = 1;
    std::uint8_t left = 0;
    std::uint8_t right = 0;
};

// Emits the sources of the chosen family with their internal cables and tells the caller where the
// filters connect. Some families cable from the shared envelope and LFO, which the caller has
// emitted beforehand.
Result<FilterInput, CreationError> emit_family(EmissionBuilder& e, const CandidateVoicing& v, const Draws& d) {
    const Brief& b = v.brief;
    switch (b.family) {
        case SynthesisFamily::Subtractive: {
            for (std::uint8_t slot = 0; slot < 2; ++slot) {
                const std::uint32_t n = slot + 1u;
                // The two sources are detuned in opposite directions, so the pair stays centred on
                // the note: 6 cents gives -6 and +6, which is 12 apart.
                const float sign = slot == 0 ? -1.0f : 1.0f;
                ORRIN_TRY(emit_source(e, b, slot));
                ORRIN_TRY(emit_set_parameter(e, n, P::Fine, sign * v.detune_cents));
                ORRIN_TRY(emit_set_parameter(e, n, P::Level, 0.45f));
                ORRIN_TRY(emit_set_parameter(e, n, P::Phase, d("source.{}.phase", n)));
                ORRIN_TRY(emit_set_parameter(e, n, P::Retrigger, 1.0f));
            }
            ORRIN_TRY(emit_set_parameter(e, 2, P::PulseWidth, 0.2f + 0.5f * d("pulse_width")));
            // For a bass the second source runs at half the frequency, an octave below the first.
            if (b.role == Role::Bass) ORRIN_TRY(emit_set_parameter(e, 2, P::Ratio, 0.5f));
            // The mixer takes id 3, which is free because this family uses two sources, and joins
            // both into one mono output.
            emit_node(e, 3, NodeKind(NodeKindCode::Mixer));
            emit_cable(e, 1, 0, 3, 0, 1.0f);
            emit_cable(e, 2, 0, 3, 1, 1.0f);
            return FilterInput{3, 0, 0};
        }
        // A modulation chain: node 3 feeds node 2, whose output passes through the VCA into node
        // 1, the one that is heard. The envelope opens the VCA, so the modulation of node 1, and
        // with it the brightness, follows the note's contour.
        case SynthesisFamily::Fm: {
            for (std::uint8_t slot = 0; slot < 3; ++slot) ORRIN_TRY(emit_source(e, b, slot));
            emit_node(e, kVca, NodeKind(NodeKindCode::Vca));
            ORRIN_TRY(emit_set_parameter(e, 1, P::Level, 0.8f));
            ORRIN_TRY(emit_set_parameter(e, 1, P::PhaseModDepth, 3.0f * b.brightness + 0.8f));
            // With metallic at 0 the modulators sit at the whole ratios 2 and 3, giving a harmonic
            // sound. At 0.75 they move to about 3.06 and 3.46, which makes the spectrum
            // inharmonic.
            ORRIN_TRY(emit_set_parameter(e, 2, P::Ratio, 1.4142135f * b.metallic + 2.0f));
            // With metallic at 0 this depth is 0, so node 3 does not colour node 2.
            ORRIN_TRY(emit_set_parameter(e, 2, P::PhaseModDepth, 2.0f * b.metallic));
            ORRIN_TRY(emit_set_parameter(e, 3, P::Ratio, 0.618034f * b.metallic + 3.0f));
            ORRIN_TRY(emit_set_parameter(e, 3, P::Level, 0.5f));
            for (std::uint32_t n = 1; n <= 3; ++n) ORRIN_TRY(emit_set_parameter(e, n, P::Retrigger, 1.0f));
            emit_cable(e, 3, 0, 2, 3, 1.0f);
            emit_cable(e, 2, 0, kVca, 0, 1.0f);
            emit_cable(e, kEnvelope, 0, kVca, 1, 1.0f);
            emit_cable(e, kVca, 0, 1, 3, 1.0f);
            return FilterInput{};
        }
        case SynthesisFamily::Additive:
            ORRIN_TRY(emit_source(e, b, 0));
            ORRIN_TRY(partial_setup(e, v, d, false));
            return FilterInput{};
        case SynthesisFamily::Spectral: {
            synth::SpectrumSpec spectrum;
            spectrum.id = 1;
            // Without partials the spectrum gets no frames at all, instead of three empty ones.
            if (b.partials > 0) {
                for (std::uint8_t frame = 0; frame < 3; ++frame) {
                    std::vector<synth::SpectralPartial>& partials = spectrum.frames.emplace_back();
                    partials.reserve(b.partials);
                    for (std::uint8_t i = 0; i < b.partials; ++i) partials.push_back(partial_values(b, d, i, frame));
                }
            }
            e.patch.spectra.push_back(std::move(spectrum));
            ORRIN_TRY(emit_source(e, b, 0));
            ORRIN_TRY(partial_setup(e, v, d, true));
            // The position rests midway so that the LFO, cabled into port 5 below, can move it
            // towards either end.
            ORRIN_TRY(emit_set_parameter(e, 1, P::MorphPosition, 0.5f));
            ORRIN_TRY(emit_set_parameter(e, 1, P::MorphCvAmount, 0.45f));
            emit_cable(e, kLfo, 0, 1, 5, 1.0f);
            return FilterInput{};
        }
        case SynthesisFamily::Unison:
            ORRIN_TRY(emit_source(e, b, 0));
            ORRIN_TRY(emit_set_parameter(e, 1, P::Level, 0.7f));
            ORRIN_TRY(emit_set_parameter(e, 1, P::UnisonDetune, v.detune_cents));
            ORRIN_TRY(emit_set_parameter(e, 1, P::UnisonSpread, b.width));
            ORRIN_TRY(emit_set_parameter(e, 1, P::UnisonPhaseSpread, 0.8f));
            ORRIN_TRY(emit_set_parameter(e, 1, P::Retrigger, 1.0f));
            // Eight start phases are spread over -0.1..0.1 by separate draws, so the unison voices
            // do not begin aligned.
            for (std::uint8_t i = 0; i < 8; ++i) {
                ORRIN_TRY(
                    emit_set_parameter(e, 1, ParameterId(P::UnisonPhase, i), -0.1f + 0.2f * d("unison.{}.phase", i)));
            }
            // This source has separate left and right outputs; each filter takes its own, which
            // keeps the unison spread in stereo.
            return FilterInput{1, 0, 1};
        case SynthesisFamily::Noise: {
            ORRIN_TRY(emit_source(e, b, 0));
            ORRIN_TRY(emit_set_parameter(e, 1, P::Level, 0.4f));
            // Brightness tilts the noise: 0.5 gives a slope of -2.75 and 1 gives -0.5, so darker
            // sounds fall off faster.
            ORRIN_TRY(emit_set_parameter(e, 1, P::Slope, 4.5f * b.brightness - 5.0f));
            // Fixed at 20, so the floor of 40 on the upper cutoff keeps the band from closing or
            // turning over.
            ORRIN_TRY(emit_set_parameter(e, 1, P::LowCutoff, 20.0f));
            // A NaN cutoff gives 40.
            const float high = v.cutoff_hz > 40.0f ? v.cutoff_hz : 40.0f;
            ORRIN_TRY(emit_set_parameter(e, 1, P::HighCutoff, high));
            ORRIN_TRY(emit_set_parameter(e, 1, P::RandomSeed, seed_value(d("noise.seed"))));
            ORRIN_TRY(emit_set_parameter(e, 1, P::Retrigger, 1.0f));
            return FilterInput{};
        }
        // The noise of node 2 is shaped in the VCA by the contour of node 3, and the result
        // excites the resonator, node 1, which is what the filters hear. The LFO adds a small
        // movement at the resonator's port 2.
        case SynthesisFamily::Resonant: {
            for (std::uint8_t slot = 0; slot < 3; ++slot) ORRIN_TRY(emit_source(e, b, slot));
            emit_node(e, kVca, NodeKind(NodeKindCode::Vca));
            const auto role = static_cast<std::size_t>(b.role);
            // Varies the ringing by about 10 percent either way: a bass at 220 ms lands between
            // 198 and 242 ms.
            ORRIN_TRY(emit_set_parameter(e, 1, P::ResonanceDecay,
                                         kRinging[role] * (0.9f + 0.20000005f * d("resonant.ringing"))));
            // Brighter sounds are damped less: 0.5 gives 0.015, and full brightness gives no
            // damping.
            ORRIN_TRY(emit_set_parameter(e, 1, P::Damping, (1.0f - b.brightness) * 0.03f));
            for (const P code : {P::InputGain, P::OutputGain, P::Mix, P::Retrigger}) {
                ORRIN_TRY(emit_set_parameter(e, 1, code, 1.0f));
            }
            // The loop above has emitted node 2, so this lookup finds it. Its kind is needed
            // because the limit of the cutoff is read from the catalogue entry for that kind.
            const synth::NodeSpec* noise = find_node(e.patch, 2);
            const synth::ParameterDescriptor* shared_cutoff =
                synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(noise->kind), P::HighCutoff);
            check(shared_cutoff != nullptr, "shared noise cutoff is catalogued");
            ORRIN_TRY(emit_set_parameter(e, 2, P::Level, 0.65f));
            ORRIN_TRY(emit_set_parameter(e, 2, P::Slope, 4.0f * b.brightness - 4.0f));
            ORRIN_TRY(emit_set_parameter(e, 2, P::LowCutoff, 20.0f));
            // Lowered to the catalogue's cap for this sample rate, because emit_set_parameter
            // refuses a value above the cap and does not clamp it. With a cap of 10000 the exciter
            // gets 10000 and not 16000.
            ORRIN_TRY(emit_set_parameter(e, 2, P::HighCutoff,
                                         std::min(16000.0f, shared_cutoff->capped_maximum(e.sample_rate))));
            ORRIN_TRY(emit_set_parameter(e, 2, P::ReferenceFrequency, 1000.0f));
            ORRIN_TRY(emit_set_parameter(e, 2, P::RandomSeed, seed_value(d("resonant.exciter.seed"))));
            ORRIN_TRY(emit_set_parameter(e, 2, P::Retrigger, 1.0f));
            const Contour& c = kContours[role];
            const std::pair<P, float> contour[] = {
                {P::Delay, 0.0f},        {P::Attack, c.attack},   {P::Hold, c.hold},    {P::Decay, c.decay},
                {P::Sustain, c.sustain}, {P::Release, c.release}, {P::Retrigger, 1.0f}, {P::Level, 1.0f},
            };
            for (const auto& [code, value] : contour) ORRIN_TRY(emit_set_parameter(e, 3, code, value));
            ORRIN_TRY(emit_set_parameter(e, kVca, P::Gain, 1.0f));
            ORRIN_TRY(emit_set_parameter(e, kVca, P::Bias, 0.0f));
            ORRIN_TRY(emit_set_parameter(e, kVca, P::Curve, 0.0f));
            emit_cable(e, 2, 0, kVca, 0, 1.0f);
            emit_cable(e, 3, 0, kVca, 1, 1.0f);
            emit_cable(e, kVca, 0, 1, 0, 1.0f);
            // The depth grows with width but never starts from zero: width 0.5 gives 0.75 * 0.015
            // = 0.01125, and width 0 still gives 0.00375.
            emit_cable(e, kLfo, 0, 1, 2, (b.width + 0.25f) * 0.015f);
            return FilterInput{};
        }
    }
    // Reached when the family holds a value outside the enum, since each case above returns.
    stop("unknown synthesis family");
}

}  // namespace

// Versions count from 1 and rows from 0, so version 5 reads the fifth row. Version 0 and versions
// past the newest give no profile.
std::optional<NumericProfile> creation_profile(std::uint32_t version) noexcept {
    if (version < 1 || version > kNewestCreationVersion) return std::nullopt;
    // Zeroed first, so the bytes that the table does not cover are 0.
    NumericProfile profile{};
    std::ranges::copy(kProfiles[version - 1], profile.begin() + kProfileOscillatorLevel);
    return profile;
}

float creation_power(float base, float exponent) noexcept { return math::powf(base, exponent); }

// Does not clamp u: values outside 0..1 extrapolate. From 20 to 40 a u of 0.25 gives 25.
float creation_lerp(float a, float b, float u) noexcept {
    const float span = b - a;
    return a + span * u;
}

// Adds a node with its catalogue defaults filled in, so callers set just what differs. Ids are not
// checked for duplicates; find_node would keep returning the earlier node.
void emit_node(EmissionBuilder& e, std::uint32_t id, NodeKind kind) {
    synth::NodeSpec node = profile_node(e.profile, kind, synth::NodeId{id});
    // The patch's schema rises with the most demanding node and never falls, since the current
    // value takes part in the maximum.
    e.patch.schema_version = std::max({e.patch.schema_version, std::uint32_t{1}, node_schema(node)});
    for (const synth::ParameterDescriptor& d :
         synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(kind))) {
        const float maximum = d.capped_maximum(e.sample_rate);
        // A default may exceed what the sample rate allows, so it is lowered to the cap: a default
        // of 18000 under a cap of 12000 is stored as 12000.
        const float value = d.default_value <= maximum ? d.default_value : maximum;
        node.parameters.set(d.parameter, synth::MappingValue::binary32(value));
    }
    e.patch.nodes.push_back(std::move(node));
}

// Sets one parameter on a node already emitted. Out-of-range values are errors and are not
// clamped, so callers must bring values into range first; on failure the node keeps its earlier
// value.
Status<CreationError> emit_set_parameter(EmissionBuilder& e, std::uint32_t id, ParameterId parameter, float value) {
    synth::NodeSpec* node = find_node(e.patch, id);
    if (node == nullptr) return fail(CreationError::message(fmt::format("Missing generated node {}", id)));
    const synth::ParameterDescriptor* d =
        synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node->kind), parameter);
    if (d == nullptr) {
        return fail(
            CreationError::message(fmt::format("Unsupported generated control {}:{}", id, parameter.text().view())));
    }
    // Discrete parameters accept whole numbers alone: 3.0 passes and 3.5 fails. Other scales take
    // fractions.
    const bool whole = d->scale != synth::ParameterScale::Discrete || std::trunc(value) == value;
    // Stated as what must hold and then negated, so NaN and infinities fail as well. Both bounds
    // are inclusive, and the upper one depends on the sample rate.
    if (!(std::isfinite(value) && value >= d->minimum && value <= d->capped_maximum(e.sample_rate) && whole)) {
        return fail(CreationError::message(fmt::format("Generated physical value {}:{}={} is out of range", id,
                                                       parameter.text().view(), synth::plain_number_text(value))));
    }
    node->parameters.set(parameter, synth::MappingValue::binary32(value));
    return {};
}

// Appends without checking that the nodes or ports exist, so ids must be right at the call.
// Several cables may end at the same port, as the filters' LFO and envelope cables do.
void emit_cable(EmissionBuilder& e, std::uint32_t from, std::uint8_t from_port, std::uint32_t to, std::uint8_t to_port,
                float scale) {
    e.patch.cables.push_back(synth::Cable{
        .from = {synth::NodeId{from}, from_port},
        .to = {synth::NodeId{to}, to_port},
        .scale = synth::MappingValue::binary32(scale),
        .offset = synth::MappingValue::binary32(0.0f),
    });
}

void emit_macro(EmissionBuilder& e, std::string_view name, std::span<const EmittedRoute> routes) {
    synth::MacroSpec macro;
    // The id is the position in the list, so the first macro gets 0. This depends on the list
    // having been cleared and on macros being only appended.
    macro.id = static_cast<std::uint32_t>(e.patch.macros.size());
    macro.name = std::string(name);
    macro.value = synth::MappingValue::binary32(0.0f);
    for (const EmittedRoute& route : routes) {
        macro.routes.push_back(synth::MacroRoute{
            .target = {synth::NodeId{route.node}, route.parameter},
            .depth = synth::MappingValue::binary32(route.depth),
        });
    }
    e.patch.macros.push_back(std::move(macro));
}

// Writes the controls the user asked for on individual sources. It must run after emit_family, so
// that these values replace the family's own; a slot without a node ends in the missing-node
// error.
Status<CreationError> apply_source_controls(EmissionBuilder& e, const Brief& brief) {
    for (const SourceIntent& source : brief.sources) {
        const std::uint32_t node = static_cast<std::uint32_t>(source.slot) + 1u;
        for (const SourceControl& control : source.controls) {
            ORRIN_TRY(emit_set_parameter(e, node, control.parameter, control.value));
        }
    }
    return {};
}

Result<synth::Patch, CreationError> emit_creation_patch(const CandidateVoicing& v, DrawKey key,
                                                        std::uint32_t sample_rate, synth::RenderQuality quality,
                                                        std::uint32_t version) {
    // The version is checked before anything is built, because the profile is needed for the base
    // patch and for each node.
    const std::optional<NumericProfile> profile = creation_profile(version);
    if (!profile) return fail(CreationError::message("Unsupported creation version"));
    const Brief& b = v.brief;
    const Draws d(key);
    EmissionBuilder e{creation_base_patch(*profile), *profile, static_cast<float>(sample_rate)};
    // Refers into the builder, so changes made through it and those made by the emit functions
    // reach the same patch.
    synth::Patch& patch = e.patch;
    patch.name =
        fmt::format("Created {} {}", display_name(b.family), kRoleDisplayNames[static_cast<std::size_t>(b.role)]);
    patch.quality = quality;
    // The base patch is wanted for its remaining settings; its graph, macros and sound data must
    // go, or the preset's nodes would mix with the generated ones and could share their ids.
    patch.nodes.clear();
    patch.cables.clear();
    patch.macros.clear();
    patch.wavetables.clear();
    patch.spectra.clear();
    patch.samples.clear();

    // The voice envelope gets the same four values as the envelope node below, so the two must be
    // changed together.
    patch.voice.envelope = {v.attack_ms, v.decay_ms, v.sustain, v.release_ms};
    patch.voice.gain = family_voice_gain(version, b.family, b.role, quality);

    emit_node(e, kEnvelope, NodeKind(NodeKindCode::Envelope));
    ORRIN_TRY(emit_set_parameter(e, kEnvelope, P::Attack, v.attack_ms));
    ORRIN_TRY(emit_set_parameter(e, kEnvelope, P::Decay, v.decay_ms));
    ORRIN_TRY(emit_set_parameter(e, kEnvelope, P::Sustain, v.sustain));
    ORRIN_TRY(emit_set_parameter(e, kEnvelope, P::Release, v.release_ms));
    emit_node(e, kLfo, NodeKind::lfo(synth::LfoShape::Sine));
    ORRIN_TRY(emit_set_parameter(e, kLfo, P::Rate, v.motion_hz));
    // The LFO's level carries the motion amount, so it scales all the LFO's cables at once.
    ORRIN_TRY(emit_set_parameter(e, kLfo, P::Level, b.motion));
    ORRIN_TRY(emit_set_parameter(e, kLfo, P::Retrigger, 1.0f));

    // Comes after the envelope and LFO and before the filters, which need to know the node and
    // ports it returns.
    ORRIN_ASSIGN_OR_RETURN(const FilterInput input, emit_family(e, v, d));
    ORRIN_TRY(apply_source_controls(e, b));

    // Node 20 filters the left side and node 21 the right; the sign makes their offsets mirror
    // each other.
    for (const auto& [id, sign] : {std::pair{20u, -1.0f}, std::pair{21u, 1.0f}}) {
        emit_node(e, id, NodeKind::ladder_filter(synth::LadderMode::Lowpass));
        // Width moves the cutoffs apart: 1000 Hz at width 0.5 gives 970 and 1030. A requested
        // cutoff is used as it is on both sides.
        const float cutoff = physical_cutoff(b) ? v.cutoff_hz : v.cutoff_hz * (1.0f + b.width * sign * 0.06f);
        ORRIN_TRY(emit_set_parameter(e, id, P::Cutoff, cutoff));
        const std::pair<P, float> values[] = {
            {P::Resonance, v.resonance},
            {P::Drive, v.drive_db},
            {P::KeyTracking, v.key_tracking},
            {P::Saturation, v.saturation},
            {P::Slope, v.slope_db_per_octave},
            {P::OutputGain, v.output_gain_db},
            {P::PassbandCompensation, v.passband_compensation},
        };
        for (const auto& [code, value] : values) ORRIN_TRY(emit_set_parameter(e, id, code, value));
        emit_cable(e, input.node, id == 20 ? input.left : input.right, id, 0, 1.0f);
        // The LFO pushes the two filters in opposite directions, by 1.5 at width 0.5. Even at
        // width 0 a depth of 0.5 remains.
        emit_cable(e, kLfo, 0, id, 1, sign * (2.0f * b.width + 0.5f));
        // The envelope, unlike the LFO, moves both filters the same way, further for brighter
        // sounds: 3 at brightness 0.5.
        emit_cable(e, kEnvelope, 0, id, 1, 6.0f * b.brightness);
    }

    emit_node(e, kOutput, NodeKind(NodeKindCode::Output));
    // These short resonant sounds get an output gain of 1.2 in place of 0.8, but just at X4
    // quality and from version 4 on; other combinations keep 0.8.
    const bool loud = version >= 4 && quality == synth::RenderQuality::X4 && b.family == SynthesisFamily::Resonant &&
                      (b.role == Role::Pluck || b.role == Role::Bell);
    ORRIN_TRY(emit_set_parameter(e, kOutput, P::Gain, loud ? 1.2f : 0.8f));
    emit_cable(e, 20, 0, kOutput, 0, 1.0f);
    emit_cable(e, 21, 0, kOutput, 1, 1.0f);
    patch.output = synth::NodeId{kOutput};

    const synth::ParameterDescriptor* cutoff = synth::parameter_catalog::descriptor(
        synth::parameter_catalog::key_of(NodeKind::ladder_filter(synth::LadderMode::Lowpass)), P::Cutoff);
    check(cutoff != nullptr, "the ladder cutoff is catalogued");
    // 1.06 times the cutoff is the highest the right filter reaches, at width 1, so the macro's
    // depth is measured from there. With a cap of 20000 and a cutoff of 1000 the headroom is 18940
    // and the depth 7576.
    const float headroom = cutoff->capped_maximum(e.sample_rate) - 1.06f * v.cutoff_hz;
    // Negative headroom becomes 0, so the macro never turns the cutoff down.
    const float depth = 0.4f * (headroom > 0.0f ? headroom : 0.0f);
    const EmittedRoute brightness[] = {{20, P::Cutoff, depth}, {21, P::Cutoff, depth}};
    emit_macro(e, "Brightness", brightness);
    const EmittedRoute warmth[] = {{20, P::Drive, 6.0f}, {21, P::Drive, 6.0f}};
    emit_macro(e, "Warmth", warmth);
    // Adds what is missing to full level: a motion of 0.1 gives a depth of 0.9, so the macro can
    // bring the LFO up to 1.
    const EmittedRoute motion[] = {{kLfo, P::Level, 1.0f - b.motion}};
    emit_macro(e, "Motion", motion);

    if (b.family == SynthesisFamily::Resonant) finish_resonant_source(e);
    // Comes after the emission steps above, which write their mapping values as binary32; the
    // profile decides the precision mode for the whole patch.
    patch.set_mapping_precision(on((*profile)[kProfileMappingPrecision]));
    // The explicit move is needed because a member of a local object is not moved automatically on
    // return.
    return std::move(e.patch);
}

}  // namespace orrin::sound_design
