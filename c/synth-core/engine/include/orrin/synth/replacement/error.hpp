// Refusals of the engine's live changes: effect-control updates and track
// replacements. A variant that wraps another error
// shows that error's text unchanged, so a refusal keeps its innermost text
// however deeply it travels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "orrin/synth/modular/compile/mapping/continuation_error.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"

namespace orrin::synth {

// Reports refused live changes as a kind plus the values that explain it. An effect-control
// refusal can wrap a storage error, and a replacement refusal can wrap an effect-control, mapping
// or storage error, so one value carries the whole chain. Callers check the kind before reading a
// payload, since an accessor meant for another kind returns a default, a null pointer or an
// unrelated number.
class EffectControlError {
public:
    enum class Kind : std::uint8_t {
        WrongEngine = 0,
        StaleGeneration = 1,
        InvalidTopology = 2,
        UnknownParameter = 3,
        InvalidValue = 4,
        InvalidCount = 5,
        DuplicateParameter = 6,
        AlreadyCommitted = 7,
        Resource = 8,
    };

    // Any variant without fields.
    static EffectControlError of(Kind kind) noexcept { return EffectControlError(kind); }
    // `expected` is the stale source generation, `actual` the current one.
    static EffectControlError stale_generation(std::uint64_t expected, std::uint64_t actual) noexcept;
    static EffectControlError resource(SynthesisStorageError error) noexcept;

    Kind kind() const noexcept { return kind_; }
    std::uint64_t expected() const noexcept { return expected_; }
    std::uint64_t actual() const noexcept { return actual_; }
    // Points into this object, so it is valid only while the error lives and is not reassigned. An
    // error made with of(Kind::Resource) holds no storage error and gives null here.
    const SynthesisStorageError* storage() const noexcept { return storage_ ? &*storage_ : nullptr; }

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const EffectControlError&, const EffectControlError&) = default;

private:
    explicit EffectControlError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    std::uint64_t expected_ = 0;
    std::uint64_t actual_ = 0;
    std::optional<SynthesisStorageError> storage_;
};

// The refusal of a track replacement, a replacement group or a publication of
// sources into the engine.
class ReplacementError {
public:
    // ReplacementStatus reports these values as codes 0 to 19 and uses 20 for a commit, so a
    // further kind with value 20 would read as committed.
    enum class Kind : std::uint8_t {
        EffectControls = 0,
        InvalidEffectControlBinding = 1,
        SourceProgramRefused = 2,
        Mapping = 3,
        Resource = 4,
        VoiceWorkersUnavailable = 5,
        InvalidPolicy = 6,
        AlreadyRunning = 7,
        UnknownTrack = 8,
        LatencyExceeded = 9,
        WrongEngine = 10,
        StaleGeneration = 11,
        GenerationExhausted = 12,
        MpeUnsupported = 13,
        UnmodelledGraph = 14,
        TailCapacity = 15,
        Superseded = 16,
        InvalidGroupSize = 17,
        DuplicateTrack = 18,
        IncompatibleEffectState = 19,
    };

    // Leaves the numbers at zero and nested_ empty whatever the kind, so kinds with a payload need
    // their own factories.
    static ReplacementError of(Kind kind) noexcept { return ReplacementError(kind); }
    static ReplacementError effect_controls(EffectControlError error) noexcept;
    static ReplacementError mapping(MappingContinuationError error) noexcept;
    static ReplacementError resource(SynthesisStorageError error) noexcept;
    static ReplacementError unknown_track(std::uint64_t track) noexcept;
    // Sample counts: the instrument's latency and the reserved ceiling.
    static ReplacementError latency_exceeded(float samples, float maximum) noexcept;
    static ReplacementError stale_generation(std::uint64_t expected, std::uint64_t actual) noexcept;
    static ReplacementError invalid_group_size(std::uint64_t tracks, std::uint64_t maximum) noexcept;
    static ReplacementError duplicate_track(std::uint64_t track) noexcept;

    Kind kind() const noexcept { return kind_; }
    // UnknownTrack and DuplicateTrack.
    std::uint64_t track() const noexcept { return first_; }
    // StaleGeneration.
    std::uint64_t expected() const noexcept { return first_; }
    std::uint64_t actual() const noexcept { return second_; }
    // InvalidGroupSize.
    std::uint64_t tracks() const noexcept { return first_; }
    std::uint64_t maximum_tracks() const noexcept { return second_; }
    // LatencyExceeded.
    float samples() const noexcept { return samples_; }
    float maximum() const noexcept { return maximum_; }
    // The three wrapped-error accessors test what nested_ holds, not kind_, and give null for
    // anything else.
    const EffectControlError* effect_controls() const noexcept { return std::get_if<EffectControlError>(&nested_); }
    const MappingContinuationError* mapping() const noexcept { return std::get_if<MappingContinuationError>(&nested_); }
    const SynthesisStorageError* storage() const noexcept { return std::get_if<SynthesisStorageError>(&nested_); }

    std::string message() const;
    std::string debug() const;

    // Compares every field, the unused ones included; an error holding a NaN sample count is not
    // equal even to itself.
    friend bool operator==(const ReplacementError&, const ReplacementError&) = default;

private:
    explicit ReplacementError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    // One slot serves several kinds: a stale generation of 3 against 5 keeps 3 here and 5 in
    // second_, and track() on that error would also return 3.
    std::uint64_t first_ = 0;
    std::uint64_t second_ = 0;
    float samples_ = 0.0f;
    float maximum_ = 0.0f;
    // monostate comes first because the constructor sets only kind_: the variant then
    // default-constructs its first alternative, and EffectControlError has no default constructor.
    std::variant<std::monostate, EffectControlError, MappingContinuationError, SynthesisStorageError> nested_;
};

}  // namespace orrin::synth
