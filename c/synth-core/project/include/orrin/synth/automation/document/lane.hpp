// Automation lanes: one control of one track generation moved along timed
// points. A lane is baked into ordinary timed settings commands; it is never
// interpreted while the engine plays.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/project/document/error.hpp"

namespace orrin::synth {

inline constexpr std::size_t kMaxAutomationLanes = 4096;
inline constexpr std::uint64_t kMaxAutomationPoints = 65536;
inline constexpr std::uint64_t kMaxBakedCommands = 1'000'000;

// How the value moves from a point to the next one.
enum class AutomationCurve : std::uint8_t { Step = 0, Linear = 1, Exponential = 2 };

struct AutomationPoint {
    std::uint64_t frame = 0;
    MappingValue value = MappingValue::binary32(0.0f);
    AutomationCurve curve = AutomationCurve::Step;
    friend bool operator==(const AutomationPoint&, const AutomationPoint&) = default;
};

// Target kinds past the parameter codes (0..=212).
inline constexpr std::uint8_t kMacroTargetKind = 213;
inline constexpr std::uint8_t kGlobalTargetKind = 214;

struct AutomationTarget {
    std::uint8_t track = 0;
    std::uint64_t generation = 0;
    std::uint32_t id = 0;  // node id, macro id, or global-control index
    std::uint8_t kind = 0;
    std::uint8_t index = 0;  // parameter member index (codes 171..=212)

    bool is_parameter() const noexcept { return kind < kMacroTargetKind; }
    bool is_macro() const noexcept { return kind == kMacroTargetKind; }
    bool is_global() const noexcept { return kind == kGlobalTargetKind; }

    // Total order of the control words: node parameters (by node id, then
    // parameter, the index byte counting for family codes only), then macros
    // by id, then global controls by index. Equal exactly for one control.
    static std::strong_ordering cmp_control(const AutomationTarget& a, const AutomationTarget& b) noexcept;
    // Field by field (unlike `cmp_control`, the index byte always counts).
    friend bool operator==(const AutomationTarget&, const AutomationTarget&) = default;
};

struct AutomationLane {
    AutomationTarget target;
    std::vector<AutomationPoint> points;
    friend bool operator==(const AutomationLane&, const AutomationLane&) = default;
};

// Refusals of automation. Project carries a performance-project error (its
// codec's, the take merge's) and Recording a recording error, each keeping
// its own text.
class AutomationError {
public:
    enum class Kind : std::uint8_t {
        InvalidPolicy,
        InvalidPoints,
        TargetUnavailable,
        FrameRange,
        InvalidValue,
        Overlap,
        TooLarge,
        InvalidFile,
        UnsupportedVersion,
        Project,
        Recording,
    };
    using enum Kind;

    // The kinds without a payload.
    AutomationError(Kind kind) noexcept;
    // Out of line: g++ 12 at -O3, copying the payload inlined into an error
    // value, reads its strings and variants as if unset (a false
    // maybe-uninitialized report inside libstdc++).
    AutomationError(const AutomationError& other);
    AutomationError(AutomationError&& other) noexcept;
    AutomationError& operator=(const AutomationError& other);
    AutomationError& operator=(AutomationError&& other) noexcept;
    ~AutomationError();
    static AutomationError project(PerformanceProjectError error);
    static AutomationError recording(RecordingError error) noexcept;

    Kind kind() const noexcept { return kind_; }
    const PerformanceProjectError* project_error() const noexcept {
        return std::get_if<PerformanceProjectError>(&payload_);
    }
    std::optional<RecordingError> recording_error() const noexcept;
    // Only a wrapped project error can have a cause.
    std::optional<std::error_code> cause() const noexcept;

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const AutomationError&, const AutomationError&) = default;

private:
    using Payload = std::variant<std::monostate, PerformanceProjectError, RecordingError>;
    AutomationError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    Payload payload_;
};

inline std::string message(const AutomationError& error) { return error.message(); }

// Same precision and the same bits (so -0.0 differs from 0.0 and a NaN can
// equal itself).
bool identical(MappingValue a, MappingValue b) noexcept;

}  // namespace orrin::synth
