// Tuning records, their validation, interval arithmetic in cents and the
// 128-entry key frequency table that a compiled patch stores. Failures carry
// plain English texts; callers add their own context.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"

namespace orrin::synth::tuning {

inline constexpr std::size_t kMaxNameBytes = 4096;
inline constexpr std::size_t kMaxDegrees = 4096;
inline constexpr std::size_t kMaxMapEntries = 4096;
inline constexpr double kMaxIntervalCents = 96000.0;
inline constexpr double kMinHz = 0.000001;
inline constexpr double kMaxHz = 1000000.0;

// Why a tuning record cannot be used, or a Scala or keyboard-mapping text not
// read or written: the failing part and the plain English text.
class TuningError {
public:
    enum class Kind : std::uint8_t {
        Interval,      // an interval outside the supported range
        Scale,         // a scale or equal division that cannot be built
        Mapping,       // a keyboard mapping that cannot be used
        KeyTable,      // an absolute key frequency table that cannot be used
        KeyFrequency,  // a key the tuning places outside the supported frequencies
        File,          // a Scala or keyboard-mapping text that cannot be read or written
    };

    TuningError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind() const noexcept { return kind_; }
    std::string message() const { return text_; }

    friend bool operator==(const TuningError&, const TuningError&) = default;

private:
    Kind kind_;
    std::string text_;
};

struct Cents {
    double value = 0.0;
    friend bool operator==(const Cents&, const Cents&) = default;
};

struct Ratio {
    std::uint64_t numerator = 1;
    std::uint64_t denominator = 1;
    friend bool operator==(const Ratio&, const Ratio&) = default;
};

// One scale step measured from degree 0.
struct Interval {
    std::variant<Cents, Ratio> value;
    static Interval cents(double c) { return {Cents{c}}; }
    static Interval ratio(std::uint64_t n, std::uint64_t d) { return {Ratio{n, d}}; }
    Result<double, TuningError> to_cents() const;
    friend bool operator==(const Interval&, const Interval&) = default;
};

struct Scale {
    std::string name;
    // Entry j (from 1) is degree j; the last entry is the period.
    std::vector<Interval> intervals;

    Result<void, TuningError> validate() const;
    Result<double, TuningError> cents_between(std::int64_t from, std::int64_t to) const;
    friend bool operator==(const Scale&, const Scale&) = default;
};

struct KeyboardMapping {
    std::uint8_t first_key = 0;
    std::uint8_t last_key = 127;
    std::uint8_t middle_key = 60;
    std::uint8_t reference_key = 69;
    double reference_hz = 440.0;
    std::int32_t formal_octave = 12;
    // Size 0 is the linear mapping; an absent entry leaves its keys unmapped.
    std::vector<std::optional<std::int32_t>> degrees;

    Result<void, TuningError> validate() const;
    friend bool operator==(const KeyboardMapping&, const KeyboardMapping&) = default;
};

struct EqualTemperament {
    friend bool operator==(const EqualTemperament&, const EqualTemperament&) = default;
};

struct ScaleTuning {
    Scale scale;
    KeyboardMapping mapping;
    friend bool operator==(const ScaleTuning&, const ScaleTuning&) = default;
};

struct KeyFrequencies {
    std::string name;
    std::uint8_t reference_key = 69;
    std::vector<std::optional<double>> frequencies_hz;
    friend bool operator==(const KeyFrequencies&, const KeyFrequencies&) = default;
};

using TuningSpec = std::variant<EqualTemperament, ScaleTuning, KeyFrequencies>;

// Equal division of a period into `steps` steps; the last interval is the period itself.
Result<Scale, TuningError> equal_division(std::uint64_t steps, const Interval& period);

struct PreparedTuning {
    // 0 marks an unmapped key that voices must not start.
    std::array<double, 128> key_hz{};
    double reference_hz = 440.0;
    std::uint8_t reference_key = 69;
    bool equal_temperament = false;

    static Result<PreparedTuning, TuningError> prepare(const TuningSpec& spec);
};

}  // namespace orrin::synth::tuning
