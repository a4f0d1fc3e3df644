/*
 * Orders automation targets by control, compares mapping values by their bits and describes
 * automation errors. Project and Recording errors carry a payload and are built by the functions
 * project and recording; the other kinds carry none. The message and debug texts rely on that
 * pairing of kind and payload.
 */
#include "orrin/synth/automation/document/lane.hpp"

#include <bit>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"

namespace orrin::synth {
namespace {

// 0 parameters, 1 macros, 2 global controls.
int group(const AutomationTarget& t) noexcept { return t.is_parameter() ? 0 : (t.is_macro() ? 1 : 2); }

}  // namespace

// Track and generation are left out, so one control compares equal across generations. Macros and
// globals are settled by id; parameters go on to kind, and to index only where the parameter is
// indexed. For an unindexed parameter, index 0 and index 3 are therefore the same control.
std::strong_ordering AutomationTarget::cmp_control(const AutomationTarget& a, const AutomationTarget& b) noexcept {
    if (const auto g = group(a) <=> group(b); g != 0) return g;
    if (const auto i = a.id <=> b.id; i != 0) return i;
    if (group(a) != 0) return std::strong_ordering::equal;
    if (const auto k = a.kind <=> b.kind; k != 0) return k;
    const auto pa = ParameterId::from_bytes(a.kind, a.index);
    return pa && pa->is_indexed() ? a.index <=> b.index : std::strong_ordering::equal;
}

// The two refused kinds need a payload, which message dereferences without a test.
AutomationError::AutomationError(Kind kind) noexcept : kind_(kind) {
    check(kind != Project && kind != Recording, "automation error without its payload");
}

AutomationError::AutomationError(const AutomationError& other) = default;
AutomationError::AutomationError(AutomationError&& other) noexcept = default;
AutomationError& AutomationError::operator=(const AutomationError& other) = default;
AutomationError& AutomationError::operator=(AutomationError&& other) noexcept = default;
AutomationError::~AutomationError() = default;

AutomationError AutomationError::project(PerformanceProjectError error) { return {Project, std::move(error)}; }

AutomationError AutomationError::recording(RecordingError error) noexcept { return {Recording, error}; }

std::optional<RecordingError> AutomationError::recording_error() const noexcept {
    if (const auto* e = std::get_if<RecordingError>(&payload_)) return *e;
    return std::nullopt;
}

// A recording error has no system cause to report, so it gives none, like the plain kinds.
std::optional<std::error_code> AutomationError::cause() const noexcept {
    if (const auto* e = project_error()) return e->cause();
    return std::nullopt;
}

std::string AutomationError::message() const {
    switch (kind_) {
        case InvalidPolicy: return "automation quantum must be at least one host frame";
        case InvalidPoints: return "automation points must be finite, strictly chronological, and end with Step";
        case TargetUnavailable: return "automation target is unavailable in its saved track generation";
        case FrameRange: return "automation lane crosses its track generation or project frame range";
        case InvalidValue: return "automation value or curve violates the shared control descriptor";
        case Overlap: return "automation lanes overlap on the same generation and control";
        case TooLarge: return "automation exceeds its lane, point, byte or baked command limit";
        case InvalidFile: return "automation document is invalid or its content binding differs";
        case UnsupportedVersion: return "unsupported automation document version";
        case Project: return project_error()->message();
        case Recording: break;
    }
    // Qualified because a bare call would find this member function and not the one for recording
    // errors.
    return synth::message(*recording_error());
}

std::string AutomationError::debug() const {
    // Indexed by the kind's number, so a kind added or moved in the enum must be added or moved
    // here too.
    static constexpr const char* kNames[] = {"InvalidPolicy",      "InvalidPoints", "TargetUnavailable", "FrameRange",
                                             "InvalidValue",       "Overlap",       "TooLarge",          "InvalidFile",
                                             "UnsupportedVersion", "Project",       "Recording"};
    std::string out = kNames[static_cast<std::size_t>(kind_)];
    if (kind_ == Project) out += "(" + project_error()->debug() + ")";
    if (kind_ == Recording) out += "(" + message() + ")";
    return out;
}

// Compares bit patterns, not numbers: 0.0 and -0.0 differ, while a NaN equals a NaN with the same
// bits. The same number held in two precisions is not identical.
bool identical(MappingValue a, MappingValue b) noexcept {
    if (a.precision() != b.precision()) return false;
    if (a.is_binary64())
        return orrin::bit_cast<std::uint64_t>(a.binary64_value()) == orrin::bit_cast<std::uint64_t>(b.binary64_value());
    return orrin::bit_cast<std::uint32_t>(a.binary32_value()) == orrin::bit_cast<std::uint32_t>(b.binary32_value());
}

}  // namespace orrin::synth
