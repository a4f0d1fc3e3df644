#include "orrin/fx/graph/kind.hpp"

#include <bit>

#include "descriptor_table.hpp"
#include "orrin/base/assert.hpp"

namespace orrin::fx {
namespace {

using detail::kDescriptorTable;
using detail::kRuns;

using C = EffectKindCode;
using F = KindField;
using P = EffectParameter;

constexpr P kEchoLate[] = {P::Width, P::LowCutHz, P::HighCutHz, P::StereoOffsetMs};
constexpr P kReverbLate[] = {P::Width, P::LowCutHz, P::HighCutHz, P::Diffusion, P::TankDiffusion};
constexpr P kStereoWidthLate[] = {P::GainDb,      P::ImageBassHz, P::ImageBassSlope, P::MidTrimDb,
                                  P::SideShelfHz, P::SideShelfDb, P::ImageMonitor};
constexpr P kCompressorLate[] = {P::LowCutHz,  P::HighCutHz, P::RangeDb, P::DetectorMs,    P::StereoLink,
                                 P::ListenKey, P::RmsBlend,  P::HoldMs,  P::ProgramRelease};

constexpr RaisedKeys kNone{};

constexpr EffectKindRecord row(C code, std::uint32_t since, DescriptorRun run, F field = F::None,
                               std::string_view field_name = {}, RaisedKeys raised = kNone) {
    return EffectKindRecord{code, field, field_name, since, raised, run};
}

// One row per kind, in kind order.
constexpr EffectKindRecord kRecords[] = {
    row(C::Input, 1, {0, 0}),
    row(C::Gain, 1, kRuns[1]),
    row(C::Mixer, 1, kRuns[2]),
    row(C::Equalizer, 1, kRuns[3], F::EqualizerMode, "mode"),
    row(C::Echo, 1, kRuns[4], F::MaximumDelayMs, "maximum_delay_ms", {5, kEchoLate}),
    row(C::Reverb, 1, kRuns[5], F::None, {}, {5, kReverbLate}),
    row(C::StereoWidth, 2, kRuns[6], F::None, {}, {18, kStereoWidthLate}),
    row(C::LinkedBusDynamics, 2, kRuns[7]),
    row(C::Compressor, 3, kRuns[8], F::None, {}, {5, kCompressorLate}),
    row(C::SoftClipper, 2, kRuns[9], F::SoftClipperMode, "mode"),
    row(C::Chorus, 2, kRuns[10]),
    row(C::Phaser, 2, kRuns[11], F::Stages, "stages"),
    row(C::StereoDelay, 5, kRuns[12]),
    row(C::RoomReverb, 5, kRuns[13]),
    row(C::DeEsser, 5, kRuns[14]),
    row(C::TransientShaper, 5, kRuns[15]),
    row(C::StereoTremolo, 5, kRuns[16]),
    row(C::AutoPan, 5, kRuns[17]),
    row(C::Flanger, 5, kRuns[18]),
    row(C::Saturation, 5, kRuns[19]),
    row(C::StereoChorus, 5, kRuns[20]),
    row(C::TruePeakLimiter, 5, kRuns[21]),
    row(C::DynamicEqualizer, 5, kRuns[22]),
    row(C::MultibandCompressor, 6, kRuns[23]),
    row(C::Expander, 7, kRuns[24], F::ExpanderLookahead, "lookahead"),
    row(C::RotarySpeaker, 8, kRuns[25]),
    row(C::StereoPhaser, 9, kRuns[26]),
    row(C::AcousticRoom, 10, kRuns[27]),
    row(C::PatternDelay, 11, kRuns[28]),
    row(C::HarmonicDrive, 12, kRuns[29]),
    row(C::ResonanceSuppressor, 13, kRuns[30]),
    row(C::OctaveSynth, 14, kRuns[31]),
    row(C::StereoDetune, 15, kRuns[32]),
    row(C::HarmonicTremolo, 16, kRuns[33]),
    row(C::EnvelopeFilter, 17, kRuns[34]),
};

// Every kind byte has exactly its own row, and the runs stay inside the table.
constexpr bool records_complete() {
    if (std::size(kRecords) != kEffectKindCount) return false;
    for (std::size_t i = 0; i < std::size(kRecords); ++i) {
        const EffectKindRecord& r = kRecords[i];
        if (static_cast<std::size_t>(r.code) != i) return false;
        if (r.descriptors.first + r.descriptors.count > kDescriptorTable.size()) return false;
        if ((r.field == F::None) != r.field_name.empty()) return false;
        if (r.raised.version != 0 && r.raised.version <= r.since_version) return false;
    }
    return true;
}
static_assert(records_complete(), "every effect kind needs exactly one record");

}  // namespace

std::string_view EffectKindRecord::name() const noexcept {
    return synth::effect_kind_key(static_cast<std::uint8_t>(code));
}

EffectKind EffectKind::plain(EffectKindCode code) noexcept {
    check(effect_kind_record(code).field == KindField::None, "a kind with a structural field needs its field");
    return EffectKind(code, 0);
}
EffectKind EffectKind::equalizer(EqualizerMode mode) noexcept {
    return EffectKind(C::Equalizer, static_cast<std::uint32_t>(mode));
}
EffectKind EffectKind::echo(float maximum_delay_ms) noexcept {
    return EffectKind(C::Echo, std::bit_cast<std::uint32_t>(maximum_delay_ms));
}
EffectKind EffectKind::soft_clipper(SoftClipperMode mode) noexcept {
    return EffectKind(C::SoftClipper, static_cast<std::uint32_t>(mode));
}
EffectKind EffectKind::phaser(std::uint32_t stages) noexcept { return EffectKind(C::Phaser, stages); }
EffectKind EffectKind::expander(ExpanderLookahead lookahead) noexcept {
    return EffectKind(C::Expander, static_cast<std::uint32_t>(lookahead));
}
EffectKind EffectKind::from_bits(EffectKindCode code, std::uint32_t field) noexcept {
    return EffectKind(code, effect_kind_record(code).field == KindField::None ? 0 : field);
}

float EffectKind::maximum_delay_ms() const noexcept { return std::bit_cast<float>(field_); }

bool operator==(const EffectKind& a, const EffectKind& b) noexcept {
    if (a.code_ != b.code_) return false;
    if (a.code_ == C::Echo) return a.maximum_delay_ms() == b.maximum_delay_ms();
    return a.field_ == b.field_;
}

const EffectKindRecord& effect_kind_record(EffectKindCode code) noexcept {
    const auto index = static_cast<std::size_t>(code);
    check(index < std::size(kRecords), "effect kind outside the kind table");
    return kRecords[index];
}

std::optional<EffectKindCode> effect_kind_from_name(std::string_view name) noexcept {
    for (const EffectKindRecord& r : kRecords) {
        if (r.name() == name) return r.code;
    }
    return std::nullopt;
}

std::uint32_t effect_parameter_required_version(std::uint8_t kind, EffectParameter parameter) noexcept {
    const EffectKindRecord& r = effect_kind_record(static_cast<EffectKindCode>(kind));
    for (const EffectParameter key : r.raised.keys) {
        if (key == parameter) return r.raised.version;
    }
    return r.since_version;
}

}  // namespace orrin::fx
