// Refusals of building, configuring and rendering an output engine: the MPE
// input layout, the work budget and the umbrella error that carries them. A
// wrapping variant shows the wrapped text unchanged unless its text says
// otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "orrin/synth/effect/error.hpp"
#include "orrin/synth/engine/work.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"
#include "orrin/synth/replacement/error.hpp"
#include "orrin/synth/tempo/error.hpp"

namespace orrin::synth {

// The refusal of an engine's or instrument's MPE input layout, or of the
// storage its input hosts need.
class InstrumentBuildError {
public:
    enum class Kind : std::uint8_t {
        Resource = 0,
        InputOutOfRange = 1,
        DuplicateInput = 2,
        SharedTrack = 3,
        UnsupportedTrack = 4,
        InvalidZones = 5,
    };

    static InstrumentBuildError resource(SynthesisStorageError error) noexcept;
    static InstrumentBuildError input_out_of_range(std::uint8_t input) noexcept;
    static InstrumentBuildError duplicate_input(std::uint8_t input) noexcept;
    static InstrumentBuildError shared_track(std::uint8_t track) noexcept;
    static InstrumentBuildError unsupported_track(std::uint8_t input, std::uint8_t track) noexcept;
    // Member counts of the lower and upper zone.
    static InstrumentBuildError invalid_zones(std::uint8_t lower, std::uint8_t upper) noexcept;

    Kind kind() const noexcept { return kind_; }
    // The MPE input host's result code: 0 a storage layout refusal, 1 the
    // budget exceeded, 2..=4 a storage admission refusal, then 5
    // InputOutOfRange .. 9 InvalidZones.
    std::uint8_t code() const noexcept;
    // The input of InputOutOfRange, DuplicateInput, UnsupportedTrack.
    std::uint8_t input() const noexcept { return first_; }
    // The track of SharedTrack and UnsupportedTrack.
    std::uint8_t track() const noexcept { return kind_ == Kind::SharedTrack ? first_ : second_; }
    std::uint8_t lower() const noexcept { return first_; }
    std::uint8_t upper() const noexcept { return second_; }
    const SynthesisStorageError* storage() const noexcept { return storage_ ? &*storage_ : nullptr; }

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const InstrumentBuildError&, const InstrumentBuildError&) = default;

private:
    explicit InstrumentBuildError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    std::uint8_t first_ = 0;
    std::uint8_t second_ = 0;
    std::optional<SynthesisStorageError> storage_;
};

// The refusal of a new work budget for a running engine.
class GraphBudgetError {
public:
    enum class Kind : std::uint8_t {
        UnmodelledTrack = 0,
        InUse = 1,
    };

    static GraphBudgetError unmodelled_track(std::uint64_t track) noexcept;
    // The work that already sounds exceeds the proposed budget.
    static GraphBudgetError in_use(GraphWorkViolation violation) noexcept;

    Kind kind() const noexcept { return kind_; }
    std::uint64_t track() const noexcept { return track_; }
    const GraphWorkViolation& violation() const noexcept { return violation_; }

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const GraphBudgetError&, const GraphBudgetError&) = default;

private:
    explicit GraphBudgetError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    std::uint64_t track_ = 0;
    GraphWorkViolation violation_;
};

// The umbrella error of building, configuring and rendering an output engine.
// Variant 1 (the effects graph's refusal) joins with the effects graph.
class OutputRenderError {
public:
    enum class Kind : std::uint8_t {
        MusicalTime = 0,
        Effects = 1,
        Mpe = 2,
        Graph = 3,
        Replacement = 4,
        Resource = 5,
    };

    OutputRenderError(MusicalTimeError error) noexcept : value_(error) {}
    OutputRenderError(EffectGraphError error) noexcept : value_(std::move(error)) {}
    OutputRenderError(InstrumentBuildError error) noexcept : value_(error) {}
    OutputRenderError(GraphBudgetError error) noexcept : value_(error) {}
    OutputRenderError(ReplacementError error) noexcept : value_(error) {}
    OutputRenderError(SynthesisStorageError error) noexcept : value_(error) {}

    Kind kind() const noexcept;
    // The wrapped error, when it is of that kind.
    template <class E>
    const E* get() const noexcept {
        return std::get_if<E>(&value_);
    }

    // MusicalTime: "invalid musical time: {}"; every other variant shows the
    // wrapped text.
    std::string message() const;
    std::string debug() const;

    friend bool operator==(const OutputRenderError&, const OutputRenderError&) = default;

private:
    std::variant<MusicalTimeError, EffectGraphError, InstrumentBuildError, GraphBudgetError, ReplacementError,
                 SynthesisStorageError>
        value_;
};

}  // namespace orrin::synth
