// The parameter vocabulary of modular nodes and the per-node store of authored
// values. An identifier is a code (171 scalars, then 42 indexed families) with a
// member index for family codes; its code order is the order in which a node's
// values are stored and written.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"

namespace orrin::synth {

struct ParameterDescriptor;

// Codes 0..=170 are scalar parameters, 171..=212 indexed families. The
// numbers are part of the document format (they order stored values).
enum class ParameterCode : std::uint8_t {
    Ratio = 0,
    Coarse,
    Fine,
    Level,
    PulseWidth,
    Position,
    PhaseModDepth,
    Phase,
    Retrigger,
    Rate,
    Offset,
    Attack,
    Decay,
    Sustain,
    Release,
    Cutoff,
    Resonance,
    Feedback,
    Damping,
    ResonanceDecay,
    KeyTracking,
    Drive,
    Saturation,
    PassbandCompensation,
    Slope,
    OutputGain,
    InputGain,
    LowpassGain,
    BandpassGain,
    HighpassGain,
    Quality,
    Spacing,
    Mix,
    LowCutoff,
    HighCutoff,
    Band01,
    Band02,
    Band03,
    Band04,
    Band05,
    Band06,
    Band07,
    Band08,
    Band09,
    Band10,
    Band11,
    Band12,
    Band13,
    Band14,
    Center01,
    Center02,
    Center03,
    Center04,
    Center05,
    Center06,
    Center07,
    Center08,
    Center09,
    Center10,
    Center11,
    Center12,
    Gain1,
    Gain2,
    Gain3,
    Gain4,
    Gain,
    Bias,
    Curve,
    Scale,
    Value,
    Pan,
    Length,
    Duty,
    Step01,
    Step02,
    Step03,
    Step04,
    Step05,
    Step06,
    Step07,
    Step08,
    Step09,
    Step10,
    Step11,
    Step12,
    Step13,
    Step14,
    Step15,
    Step16,
    Step17,
    Step18,
    Step19,
    Step20,
    Step21,
    Step22,
    Step23,
    Step24,
    Step25,
    Step26,
    Step27,
    Step28,
    Step29,
    Step30,
    Step31,
    Step32,
    Delay,
    Hold,
    AttackCurve,
    DecayCurve,
    ReleaseCurve,
    MorphPosition,
    MorphCvAmount,
    MorphStart,
    MorphEnd,
    Speed,
    SampleStart,
    SampleEnd,
    SampleOffset,
    LoopMode,
    Crossfade,
    CrossfadeCurve,
    Freeze,
    PositionCvAmount,
    GrainSize,
    GrainPositionSpread,
    GrainPitchSpread,
    GrainPanSpread,
    GrainGainSpread,
    GrainSizeSpread,
    GrainTimingSpread,
    GrainReverseChance,
    GrainWindowShape,
    GrainWindowWidth,
    GrainWindowSkew,
    GrainBoundaryMode,
    RandomSeed,
    ScanRate,
    UnisonDetune,
    UnisonSpread,
    UnisonPhaseSpread,
    UnisonNormalization,
    RiseTime,
    FallTime,
    RiseRate,
    FallRate,
    InitialValue,
    ReferenceFrequency,
    TimeScale,
    LoopStart,
    LoopEnd,
    SustainPoint,
    ReleaseStart,
    InitialStep,
    Direction,
    Threshold,
    Hysteresis,
    Offset1,
    Offset2,
    Offset3,
    Coupling,
    FollowerRatio,
    FollowerCoarse,
    FollowerFine,
    FollowerPhase,
    SyncClockRatio,
    SyncClockCoarse,
    SyncClockFine,
    SyncClockPhase,
    SyncMode,
    SyncPhase,
    SyncStrength,
    PartialRatio = 171,
    PartialLevel,
    PartialPhase,
    PartialEnvelopeAmount,
    PartialDelay,
    PartialAttack,
    PartialHold,
    PartialDecay,
    PartialSustain,
    PartialRelease,
    PartialAttackCurve,
    PartialDecayCurve,
    PartialReleaseCurve,
    PartialEnvelopeRetrigger,
    UnisonRatio,
    UnisonFine,
    UnisonLevel,
    UnisonPan,
    UnisonPhase,
    UnisonPulseWidth,
    SegmentTime,
    SegmentValue,
    SegmentCurve,
    ChannelGain,
    StageValue1,
    StageValue2,
    StageValue3,
    StageTimeScale,
    StageDuty,
    StageMode,
    TriggerDelayMs,
    TriggerWidthMs,
    TriggerThreshold,
    TriggerHysteresis,
    TriggerPolicy,
    TriggerLevel,
    CaptureMode,
    CaptureThreshold,
    CaptureHysteresis,
    CaptureGain,
    CaptureOffset,
    CaptureResetValue,
};

inline constexpr std::uint8_t kScalarParameterCount = 171;
inline constexpr std::uint8_t kFirstFamilyCode = 171;
inline constexpr std::uint8_t kParameterCodeCount = 213;

// What ParameterId::canonical_name gives: a scalar's name, or a family's prefix
// with the member index.
struct CanonicalName {
    std::string_view name;
    bool indexed = false;
    std::uint8_t index = 0;
};

// The text form of an identifier, formatted in place (at most 30 bytes). The
// view points into this object: keep the object while the view is used.
class ParameterText {
public:
    std::string_view view() const noexcept { return {bytes_, size_}; }

private:
    friend class ParameterId;
    char bytes_[32] = {};
    std::uint8_t size_ = 0;
};

// Refusal of a text that names no identifier.
class UnknownParameter {
public:
    enum class Kind : std::uint8_t { UnknownIdentity };

    // Keeps the first 64 characters (Unicode scalar values) of the text.
    explicit UnknownParameter(std::string_view text);
    Kind kind() const noexcept { return Kind::UnknownIdentity; }
    std::string message() const;
    const std::string& quoted_text() const noexcept { return text_; }
    friend bool operator==(const UnknownParameter&, const UnknownParameter&) = default;

private:
    std::string text_;
};

class ParameterId {
public:
    // Code 0 ("ratio"); lets tables of identifiers be value-initialised.
    constexpr ParameterId() noexcept : code_(0), index_(0) {}
    // A scalar code (index 0), or a family code with its member index, stored
    // unchanged even when it is past the family bound.
    constexpr ParameterId(ParameterCode code, std::uint8_t index = 0) noexcept
        : code_(static_cast<std::uint8_t>(code)), index_(is_family(code_) ? index : 0) {}

    // Raw bytes as stored in byte records; none for a code above 212. The index
    // byte of a scalar code is kept but takes no part in comparisons.
    static constexpr std::optional<ParameterId> from_bytes(std::uint8_t code, std::uint8_t index) noexcept {
        if (code >= kParameterCodeCount) {
            return std::nullopt;
        }
        ParameterId id(static_cast<ParameterCode>(code));
        id.index_ = index;
        return id;
    }

    constexpr ParameterCode code() const noexcept { return static_cast<ParameterCode>(code_); }
    constexpr std::uint8_t code_byte() const noexcept { return code_; }
    constexpr std::uint8_t index() const noexcept { return index_; }
    constexpr bool is_indexed() const noexcept { return is_family(code_); }

    // Same code and, for family codes, the same member index.
    constexpr bool same_control(ParameterId other) const noexcept {
        return code_ == other.code_ && (!is_family(code_) || index_ == other.index_);
    }
    friend constexpr bool operator==(ParameterId a, ParameterId b) noexcept { return a.same_control(b); }
    // Weak: scalars that differ only in their ignored index byte are equivalent.
    friend constexpr std::weak_ordering operator<=>(ParameterId a, ParameterId b) noexcept {
        if (a.code_ != b.code_) {
            return a.code_ <=> b.code_;
        }
        return is_family(a.code_) ? a.index_ <=> b.index_ : std::weak_ordering::equivalent;
    }

    // Member count bound of the family (64, 16 or 32); none for a scalar.
    std::optional<std::uint8_t> family_bound() const noexcept;
    // False only for a family member whose index is not below its bound.
    bool within_bound() const noexcept;

    CanonicalName canonical_name() const noexcept;
    // Text form: the scalar name, or prefix + (index + 1) with at least two
    // digits. The index is not checked against the bound.
    ParameterText text() const noexcept;
    // Diagnostic form: enumerator name, plus "(index)" for family members.
    std::string debug_text() const;

    // Exact canonical text only; allocates nothing unless it fails.
    static Result<ParameterId, UnknownParameter> parse(std::string_view text);
    // The family part of parse: prefix followed by exactly two digits 01..bound.
    static std::optional<ParameterId> parse_indexed(std::string_view text) noexcept;

    // The identifier of a canonical name as byte records store it: a scalar's
    // name, or a family's bare prefix with `indexed` and the index taken as
    // read, 0..=255. None for any other name.
    static std::optional<ParameterId> from_canonical(std::string_view name, bool indexed, std::uint8_t index) noexcept;

private:
    static constexpr bool is_family(std::uint8_t code) noexcept { return code >= kFirstFamilyCode; }

    std::uint8_t code_;
    std::uint8_t index_;
};

enum class MapPrecision : std::uint8_t {
    Binary32 = 0,
    Binary64 = 1,
};

// One number kept in binary32 or in binary64.
class MappingValue {
public:
    static constexpr MappingValue binary32(float value) noexcept { return MappingValue(value); }
    static constexpr MappingValue binary64(double value) noexcept { return MappingValue(value); }

    constexpr MapPrecision precision() const noexcept { return precision_; }
    constexpr bool is_binary64() const noexcept { return precision_ == MapPrecision::Binary64; }
    // The payload of the matching variant; asking for the other one stops.
    float binary32_value() const noexcept;
    double binary64_value() const noexcept;
    // The value as binary64 (a binary32 payload widened exactly).
    constexpr double widened() const noexcept { return is_binary64() ? f64_ : static_cast<double>(f32_); }
    // The value in the other precision when asked: binary32 widened exactly,
    // binary64 rounded to nearest binary32.
    constexpr MappingValue in_precision(bool binary64) const noexcept {
        if (binary64) return MappingValue(widened());
        return is_binary64() ? MappingValue(static_cast<float>(f64_)) : *this;
    }

    friend constexpr bool operator==(const MappingValue& a, const MappingValue& b) noexcept {
        return a.precision_ == b.precision_ && (a.is_binary64() ? a.f64_ == b.f64_ : a.f32_ == b.f32_);
    }

private:
    constexpr explicit MappingValue(float value) noexcept : precision_(MapPrecision::Binary32), f32_(value) {}
    constexpr explicit MappingValue(double value) noexcept : precision_(MapPrecision::Binary64), f64_(value) {}

    MapPrecision precision_;
    float f32_ = 0.0f;
    double f64_ = 0.0;
};

// What storage planning expects of a store.
struct ParameterLayout {
    MapPrecision precision = MapPrecision::Binary32;
    std::size_t count = 0;
    friend bool operator==(const ParameterLayout&, const ParameterLayout&) = default;
};

// A node's authored values: sorted by identifier, all in one precision.
class ParameterValues {
public:
    // The default store: binary32 and empty.
    ParameterValues() = default;
    explicit ParameterValues(MapPrecision precision) : precision_(precision) {}

    MapPrecision precision() const noexcept { return precision_; }
    std::size_t size() const noexcept { return ids_.size(); }
    bool empty() const noexcept { return ids_.empty(); }
    ParameterLayout layout() const noexcept { return {precision_, ids_.size()}; }
    // Entry i in identifier order (i below size()).
    ParameterId id_at(std::size_t i) const noexcept;
    MappingValue value_at(std::size_t i) const noexcept;
    // Entry i as binary64: stored binary64 as is, binary32 widened exactly
    // (i below size()).
    double value_as_f64(std::size_t i) const noexcept;

    // The stored value in the store's precision; none when absent.
    std::optional<MappingValue> get(ParameterId id) const noexcept;
    // Inserts or replaces; returns the previous value (in the store's
    // precision) or none. A binary64 value switches a binary32 store to
    // binary64 for good; a binary32 value is widened in a binary64 store.
    std::optional<MappingValue> set(ParameterId id, MappingValue value);
    std::optional<MappingValue> remove(ParameterId id);

    // A copy checked against the planned layout; a mismatch is a broken
    // invariant.
    ParameterValues planned_view(ParameterLayout layout) const;

    // Every entry widened to binary64 or rounded to binary32, identifiers and
    // order kept; nothing changes when the store has that precision already.
    void convert_precision(bool binary64);
    // Keeps only the note restart flag and the partial envelope families.
    void retain_envelope_controls();

    friend bool operator==(const ParameterValues&, const ParameterValues&) = default;

private:
    MapPrecision precision_ = MapPrecision::Binary32;
    std::vector<ParameterId> ids_;
    std::vector<float> f32_;
    std::vector<double> f64_;
};

// Dense values of one node, one per catalog row, in catalog order.
class ParameterValueTable {
public:
    // Stored values where present, the row's default otherwise; a binary64
    // value is rounded to nearest for a binary32 table.
    static ParameterValueTable from_catalog(MapPrecision precision, std::span<const ParameterDescriptor> rows,
                                            const ParameterValues& values);
    // The same values in the layout's precision: binary32 widens into binary64;
    // binary64 into binary32 is a broken invariant, as is a count mismatch.
    static ParameterValueTable relayout(const ParameterValueTable& source, ParameterLayout layout);

    MapPrecision precision() const noexcept { return precision_; }
    std::size_t size() const noexcept;
    MappingValue value_at(std::size_t index) const noexcept;
    void set_at(std::size_t index, MappingValue value) noexcept;
    void copy_from(const ParameterValueTable& other) noexcept;

    friend bool operator==(const ParameterValueTable&, const ParameterValueTable&) = default;

private:
    MapPrecision precision_ = MapPrecision::Binary32;
    std::vector<float> f32_;
    std::vector<double> f64_;
};

enum class ValueParseError : std::uint8_t {
    Empty = 0,
    Invalid = 1,
};

std::string message(ValueParseError error);

// Decimal text of an editor's number field, correctly rounded to binary64 or
// binary32; also inf, infinity and nan in any case, optionally signed. No
// blanks anywhere.
Result<MappingValue, ValueParseError> parse_parameter_value(std::string_view text, bool binary64);

// Value regions of an installed mapping program.
struct MappingValueLayout {
    std::uint64_t count = 0;
    MapPrecision precision = MapPrecision::Binary32;
    std::uint64_t value_bytes = 0;       // count values in the chosen precision
    std::uint64_t wide_value_bytes = 0;  // count binary64 values, always
    std::uint64_t tail_entries = 0;
    std::uint64_t tail_bytes = 0;

    struct Overflow {
        friend bool operator==(const Overflow&, const Overflow&) = default;
    };

    // None when there is no base count and no part; Overflow when a count or
    // region size does not fit a signed 64-bit value.
    static Result<std::optional<MappingValueLayout>, Overflow> plan(std::uint64_t base,
                                                                    std::span<const std::uint64_t> parts,
                                                                    std::uint64_t tail, bool wide_tail,
                                                                    MapPrecision precision) noexcept;
    // 80 bytes of header plus the regions; one allocation plus one per
    // non-empty region.
    dsp::StorageSize resource_usage() const noexcept;

    friend bool operator==(const MappingValueLayout&, const MappingValueLayout&) = default;
};

}  // namespace orrin::synth
