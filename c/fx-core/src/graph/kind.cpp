/*
 * Keeps one compile-time record per effect kind and answers lookups from it: name, storage,
 * latency, studio sub-kind and the version a parameter needs. Rows are built by chaining small
 * helpers, copied into kRecords and checked by a static_assert, so a row that breaks the table's
 * rules stops the build. Lookups by code index kRecords directly, which works only because the
 * rows stand in code order; lookups by name or sub-kind scan it. EffectKind values pair a code
 * with 32 field bits, and the record tells whether those bits mean anything.
 */
#include "orrin/fx/graph/kind.hpp"

#include <bit>

#include "descriptor_table.hpp"
#include "octave/octave_ops.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/fx/distortion/saturation.hpp"
#include "orrin/fx/dynamics/envelope.hpp"
#include "orrin/fx/dynamics/equalizer.hpp"
#include "orrin/fx/dynamics/sibilance.hpp"
#include "orrin/fx/dynamics/transient.hpp"
#include "orrin/fx/gate/lookahead.hpp"
#include "orrin/fx/graph/compressor.hpp"
#include "orrin/fx/graph/inline_effects.hpp"
#include "orrin/fx/graph/studio.hpp"
#include "orrin/fx/loudness/reconstruction.hpp"
#include "orrin/fx/multiband/drive.hpp"
#include "orrin/fx/multiband/multiband.hpp"
#include "resonance/resonance_ops.hpp"
#include "spatial/delay_room_ops.hpp"
#include "spatial/modulated_kinds.hpp"
#include "spatial/rotary_ops.hpp"

namespace orrin::fx {
namespace {

using detail::kDescriptorTable;
using detail::kRuns;

using C = EffectKindCode;
using F = KindField;
using P = EffectParameter;

// Parameters of Echo that need a later version than the kind itself. Its row pairs this list with
// 5 while the kind starts at 1, so effect_parameter_required_version gives 5 for Width and 1 for a
// key not listed here.
constexpr P kEchoLate[] = {P::Width, P::LowCutHz, P::HighCutHz, P::StereoOffsetMs};
constexpr P kReverbLate[] = {P::Width, P::LowCutHz, P::HighCutHz, P::Diffusion, P::TankDiffusion};
constexpr P kStereoWidthLate[] = {P::GainDb,      P::ImageBassHz, P::ImageBassSlope, P::MidTrimDb,
                                  P::SideShelfHz, P::SideShelfDb, P::ImageMonitor};
constexpr P kCompressorLate[] = {P::LowCutHz,  P::HighCutHz, P::RangeDb, P::DetectorMs,    P::StereoLink,
                                 P::ListenKey, P::RmsBlend,  P::HoldMs,  P::ProgramRelease};

// Default for rows without late parameters: with no keys to match, each parameter falls back to
// the kind's since_version.
constexpr RaisedKeys kNone{};

using S = ShapeRule;
using K = StudioKind;

// Line durations in ms of the history-shaped studio kinds.
constexpr double kStereoDelayLines[] = {2006.0, 2006.0};
constexpr double kPatternDelayLines[] = {6000.0, 6000.0};
constexpr double kFlangerLines[] = {20.0, 20.0};
constexpr double kStereoChorusLines[] = {78.0, 78.0};
constexpr double kStereoDetuneLines[] = {147.0, 147.0};
// The RotarySpeaker row asks for two copies of this set of four lines.
constexpr double kRotaryLines[] = {7.49271137026239, 7.49271137026239, 7.49271137026239, 7.49271137026239};

// Look-ahead frames of the expander by its `lookahead` choice.
constexpr std::uint32_t kExpanderLookahead[] = {0, 96, 240, 480};

// Builder around a record. Each method returns a changed copy, so calls can be chained inside the
// constexpr table and their order does not matter: each sets different members.
struct Row {
    EffectKindRecord record;

    // `mode` separates kinds that share one sub-kind: StereoTremolo and AutoPan both use
    // StereoMotion, with modes 0 and 1.
    constexpr Row studio(K sub, std::string_view message, std::uint8_t mode = 0) const {
        Row r = *this;
        r.record.studio = sub;
        r.record.studio_mode = mode;
        r.record.studio_message = message;
        return r;
    }
    constexpr Row store(KindStorage storage) const {
        Row r = *this;
        r.record.storage = storage;
        return r;
    }
    // Latency is either one fixed frame count or a column indexed by the kind's field bits. Once a
    // column is given, effect_kind_latency no longer reads `frames`, which is why the expander
    // passes 0.
    constexpr Row delay(std::uint32_t frames, std::span<const std::uint32_t> by_field = {}) const {
        Row r = *this;
        r.record.latency = KindLatency{frames, by_field};
        return r;
    }
};

// A kind with a structural field passes both the field and its name; records_complete rejects one
// without the other.
constexpr Row row(C code, std::uint32_t since, DescriptorRun run, F field = F::None, std::string_view field_name = {},
                  RaisedKeys raised = kNone) {
    return Row{EffectKindRecord{code, field, field_name, since, raised, run}};
}

// A state record of `bytes` with `buffers` further allocations.
constexpr KindStorage state(std::uint32_t bytes, std::uint8_t buffers = 0) {
    return {S::State, bytes, buffers, 1, {}, 0, false};
}
// Like state(), but for a shape other than S::State. Neither these two helpers nor lines() can set
// the sixth member, so the TruePeakLimiter row, which needs 10'272 there, writes its storage out
// in braces.
constexpr KindStorage shaped(S shape, std::uint32_t bytes, std::uint8_t buffers = 0) {
    return {shape, bytes, buffers, 1, {}, 0, false};
}
// `ms` is a span and does not own its elements, so the durations live in arrays at namespace scope
// that last as long as the table.
constexpr KindStorage lines(std::uint32_t bytes, std::span<const double> ms, std::uint8_t copies = 1,
                            bool clamps_rate = false) {
    return {S::Lines, bytes, 0, copies, ms, 0, clamps_rate};
}

// One row per kind, in kind order.
// clang-format off
constexpr Row kRows[] = {
    row(C::Input, 1, {0, 0}),
    row(C::Gain, 1, kRuns[1]),
    row(C::Mixer, 1, kRuns[2]),
    row(C::Equalizer, 1, kRuns[3], F::EqualizerMode, "mode").store(state(sizeof(filter::BiquadSection))),
    row(C::Echo, 1, kRuns[4], F::MaximumDelayMs, "maximum_delay_ms", {5, kEchoLate}).store(shaped(S::Echo, sizeof(EchoNode), 2)),
    row(C::Reverb, 1, kRuns[5], F::None, {}, {5, kReverbLate}).store(shaped(S::Plate, sizeof(PlateNode))),
    row(C::StereoWidth, 2, kRuns[6], F::None, {}, {18, kStereoWidthLate}).store(state(sizeof(StereoWidthNode))),
    row(C::LinkedBusDynamics, 2, kRuns[7]).store(state(sizeof(BusDynamicsState))),
    row(C::Compressor, 3, kRuns[8], F::None, {}, {5, kCompressorLate}).store(state(sizeof(CompressorState))),
    row(C::SoftClipper, 2, kRuns[9], F::SoftClipperMode, "mode").store(state(sizeof(SoftClipperState))),
    row(C::Chorus, 2, kRuns[10]).store(shaped(S::Chorus, sizeof(Chorus), 2)),
    row(C::Phaser, 2, kRuns[11], F::Stages, "stages").store(shaped(S::Phaser, sizeof(PhaserState), 8)),
    row(C::StereoDelay, 5, kRuns[12]).studio(K::StereoDelay, "stereo delay descriptor shape").store(lines(sizeof(StereoDelayState), kStereoDelayLines)),
    row(C::RoomReverb, 5, kRuns[13]).studio(K::Room, "room descriptor shape").store(shaped(S::Room, sizeof(RoomState))),
    row(C::DeEsser, 5, kRuns[14]).studio(K::DeEsser, "de-esser descriptor shape").store(shaped(S::Rate, sizeof(DeEsser))),
    row(C::TransientShaper, 5, kRuns[15]).studio(K::TransientShaper, "transient shaper descriptor shape").store(shaped(S::Rate, sizeof(TransientShaper))),
    row(C::StereoTremolo, 5, kRuns[16]).studio(K::StereoMotion, "stereo motion descriptor shape", 0).store(shaped(S::Rate, sizeof(StereoMotionState))),
    row(C::AutoPan, 5, kRuns[17]).studio(K::StereoMotion, "stereo motion descriptor shape", 1).store(shaped(S::Rate, sizeof(StereoMotionState))),
    row(C::Flanger, 5, kRuns[18]).studio(K::Flanger, "flanger descriptor shape").store(lines(sizeof(FlangerState), kFlangerLines)),
    row(C::Saturation, 5, kRuns[19]).studio(K::Saturation, "saturation descriptor shape").store(shaped(S::Rate, sizeof(Saturation))).delay(42),
    row(C::StereoChorus, 5, kRuns[20]).studio(K::StereoChorus, "stereo chorus descriptor shape").store(lines(sizeof(StereoChorusState), kStereoChorusLines, 1, true)),
    row(C::TruePeakLimiter, 5, kRuns[21]).studio(K::Limiter, "limiter descriptor shape").store({S::Rate, sizeof(Limiter), 0, 1, {}, 10'272, false}).delay(384),
    row(C::DynamicEqualizer, 5, kRuns[22]).studio(K::DynamicEqualizer, "dynamic EQ descriptor shape").store(shaped(S::Rate, sizeof(DynamicEq))),
    row(C::MultibandCompressor, 6, kRuns[23]).studio(K::Multiband, "multiband descriptor shape").store(shaped(S::Rate, sizeof(Multiband))),
    row(C::Expander, 7, kRuns[24], F::ExpanderLookahead, "lookahead").studio(K::Expander, "expander descriptor shape")
        .store(shaped(S::Lookahead, sizeof(ExpanderState))).delay(0, kExpanderLookahead),
    row(C::RotarySpeaker, 8, kRuns[25]).studio(K::RotarySpeaker, "rotary speaker descriptor shape").store(lines(sizeof(RotarySpeaker), kRotaryLines, 2)),
    row(C::StereoPhaser, 9, kRuns[26]).studio(K::StereoPhaser, "stereo phaser descriptor shape").store(shaped(S::Rate, sizeof(StereoPhaser))),
    row(C::AcousticRoom, 10, kRuns[27]).studio(K::AcousticRoom, "acoustic room descriptor shape").store(shaped(S::Room, sizeof(RoomState))),
    row(C::PatternDelay, 11, kRuns[28]).studio(K::PatternDelay, "pattern delay descriptor shape").store(lines(sizeof(PatternDelayState), kPatternDelayLines)),
    row(C::HarmonicDrive, 12, kRuns[29]).studio(K::HarmonicDrive, "harmonic drive descriptor shape").store(shaped(S::Rate, sizeof(HarmonicDrive))).delay(42),
    row(C::ResonanceSuppressor, 13, kRuns[30]).studio(K::Resonance, "resonance descriptor shape").store(shaped(S::Resonance, sizeof(ResonanceSuppressor))),
    row(C::OctaveSynth, 14, kRuns[31]).studio(K::Octave, "octave descriptor shape").store(shaped(S::Rate, sizeof(OctaveSynth))),
    row(C::StereoDetune, 15, kRuns[32]).studio(K::StereoDetune, "stereo detune descriptor shape").store(lines(sizeof(StereoDetuneState), kStereoDetuneLines)),
    row(C::HarmonicTremolo, 16, kRuns[33]).studio(K::HarmonicTremolo, "harmonic tremolo descriptor shape").store(shaped(S::Rate, sizeof(HarmonicTremolo))),
    row(C::EnvelopeFilter, 17, kRuns[34]).studio(K::EnvelopeFilter, "envelope filter descriptor shape").store(shaped(S::Rate, sizeof(EnvelopeFilter))),
};
// clang-format on

constexpr std::array<EffectKindRecord, std::size(kRows)> records() {
    // Drops the builder, so that the check and the lookups work on plain records.
    std::array<EffectKindRecord, std::size(kRows)> out{};
    for (std::size_t i = 0; i < std::size(kRows); ++i) out[i] = kRows[i].record;
    return out;
}
constexpr std::array<EffectKindRecord, std::size(kRows)> kRecords = records();

// Every kind byte has exactly its own row, and the runs stay inside the table.
constexpr bool records_complete() {
    // Runs at compile time only. The size test comes first; the loop then compares each record
    // with the rules and with the records before it.
    if (std::size(kRecords) != kEffectKindCount) return false;
    for (std::size_t i = 0; i < std::size(kRecords); ++i) {
        const EffectKindRecord& r = kRecords[i];
        // effect_kind_record depends on this: it uses the code as the index, so a row inserted out
        // of order would hand one kind the data of another.
        if (static_cast<std::size_t>(r.code) != i) return false;
        // A run is a first index and a count, and may end exactly at the table's end.
        if (r.descriptors.first + r.descriptors.count > kDescriptorTable.size()) return false;
        if ((r.field == F::None) != r.field_name.empty()) return false;
        // Version 0 means that nothing is raised. Otherwise the raised version must be later than
        // the kind's own, as with Echo's 5 over 1; an equal one would say nothing.
        if (r.raised.version != 0 && r.raised.version <= r.since_version) return false;
        // Studio kinds and only they take the studio shapes; a history shape has 2 to 8 lines.
        const S shape = r.storage.shape;
        const bool studio_shape =
            shape == S::Rate || shape == S::Lines || shape == S::Room || shape == S::Resonance || shape == S::Lookahead;
        // Holds in both directions: a studio kind with a plain state shape fails, and so does a
        // non-studio kind that uses S::Rate.
        if (r.studio.has_value() != studio_shape) return false;
        if ((shape == S::Lines) != !r.storage.line_ms.empty()) return false;
        // An empty list is already rejected above, so an even size of at most 8 leaves 2, 4, 6 or
        // 8 lines.
        if (shape == S::Lines && (r.storage.line_ms.size() > 8 || r.storage.line_ms.size() % 2 != 0)) return false;
        // A kind without storage must claim zero bytes, and a kind with storage must claim some.
        if ((shape == S::None) != (r.storage.state_bytes == 0)) return false;
        // A latency column is indexed by the field bits, so a kind without a field would only ever
        // reach its first entry.
        if (!r.latency.by_field.empty() && r.field == F::None) return false;
        if (r.studio.has_value() == r.studio_message.empty()) return false;
        // Keeps each studio kind's control count within kMaxStudioControls.
        if (r.studio && r.descriptors.count > kMaxStudioControls) return false;
        // The kinds of one sub-kind share its control count and message.
        for (std::size_t j = 0; j < i; ++j) {
            // studio_kind_record returns the first record of a sub-kind, so the count and message
            // read there must also hold for the later ones. For StereoMotion it returns the
            // StereoTremolo record, even when the caller is working on AutoPan.
            const EffectKindRecord& o = kRecords[j];
            if (r.studio && o.studio == r.studio &&
                (o.descriptors.count != r.descriptors.count || o.studio_message != r.studio_message)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(records_complete(), "every effect kind needs exactly one record");

}  // namespace

std::string_view EffectKindRecord::name() const noexcept {
    return synth::effect_kind_key(static_cast<std::uint8_t>(code));
}

// Only for kinds whose code says everything. Asking for Echo here fails the check, because its
// maximum delay would be silently set to zero bits.
EffectKind EffectKind::plain(EffectKindCode code) noexcept {
    check(effect_kind_record(code).field == KindField::None, "a kind with a structural field needs its field");
    return EffectKind(code, 0);
}
EffectKind EffectKind::equalizer(EqualizerMode mode) noexcept {
    return EffectKind(C::Equalizer, static_cast<std::uint32_t>(mode));
}
EffectKind EffectKind::echo(float maximum_delay_ms) noexcept {
    // The delay is kept as the float's bit pattern, not as a rounded integer, so
    // maximum_delay_ms() gets back exactly the same value.
    return EffectKind(C::Echo, orrin::bit_cast<std::uint32_t>(maximum_delay_ms));
}
EffectKind EffectKind::soft_clipper(SoftClipperMode mode) noexcept {
    return EffectKind(C::SoftClipper, static_cast<std::uint32_t>(mode));
}
EffectKind EffectKind::phaser(std::uint32_t stages) noexcept { return EffectKind(C::Phaser, stages); }
EffectKind EffectKind::expander(ExpanderLookahead lookahead) noexcept {
    return EffectKind(C::Expander, static_cast<std::uint32_t>(lookahead));
}
EffectKind EffectKind::from_bits(EffectKindCode code, std::uint32_t field) noexcept {
    // Field bits are dropped for kinds without a field. Otherwise two Gain kinds read with
    // different leftover bits would compare unequal. For other kinds the bits are kept as given,
    // with no range check here.
    return EffectKind(code, effect_kind_record(code).field == KindField::None ? 0 : field);
}

// Meaningful for Echo only; for other kinds the bits hold an enum value, a stage count or zero.
float EffectKind::maximum_delay_ms() const noexcept { return orrin::bit_cast<float>(field_); }

bool operator==(const EffectKind& a, const EffectKind& b) noexcept {
    if (a.code_ != b.code_) return false;
    // Echo compares as floats, not bits: 0.0 equals -0.0 although the patterns differ, and a NaN
    // delay is unequal even to itself.
    if (a.code_ == C::Echo) return a.maximum_delay_ms() == b.maximum_delay_ms();
    return a.field_ == b.field_;
}

const EffectKindRecord& effect_kind_record(EffectKindCode code) noexcept {
    // Codes can come from a raw byte, as in effect_parameter_required_version, so the range is
    // checked before indexing.
    const auto index = static_cast<std::size_t>(code);
    check(index < std::size(kRecords), "effect kind outside the kind table");
    return kRecords[index];
}

const EffectKindRecord& studio_kind_record(StudioKind studio) noexcept {
    // Compares an optional with a value, so records without a sub-kind never match.
    for (const EffectKindRecord& r : kRecords) {
        if (r.studio == studio) return r;
    }
    stop("studio sub-kind outside the kind table");
}

std::uint64_t effect_kind_latency(const EffectKind& kind) noexcept {
    const KindLatency& l = effect_kind_record(kind.code()).latency;
    // For example, Saturation has no column and gives 42, while an expander with field value 2
    // gives 240.
    if (l.by_field.empty()) return l.frames;
    // The expander's column has four entries, so a field value of 4 or more stops here instead of
    // reading past it.
    check(kind.field_bits() < l.by_field.size(), "kind field outside its latency column");
    return l.by_field[kind.field_bits()];
}

std::optional<EffectKindCode> effect_kind_from_name(std::string_view name) noexcept {
    // Exact, case-sensitive match against the names from effect_kind_key; an unknown name gives
    // nullopt rather than a failed check.
    for (const EffectKindRecord& r : kRecords) {
        if (r.name() == name) return r.code;
    }
    return std::nullopt;
}

// Does not test whether the kind has the parameter at all: a foreign key simply gets the kind's
// since_version. A kind byte outside the table fails the check in effect_kind_record.
std::uint32_t effect_parameter_required_version(std::uint8_t kind, EffectParameter parameter) noexcept {
    const EffectKindRecord& r = effect_kind_record(static_cast<EffectKindCode>(kind));
    for (const EffectParameter key : r.raised.keys) {
        if (key == parameter) return r.raised.version;
    }
    return r.since_version;
}

}  // namespace orrin::fx
