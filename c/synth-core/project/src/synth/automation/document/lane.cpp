#include "orrin/synth/automation/document/lane.hpp"

#include <bit>

namespace orrin::synth {
namespace {

// 0 parameters, 1 macros, 2 global controls.
int group(const AutomationTarget& t) noexcept { return t.is_parameter() ? 0 : (t.is_macro() ? 1 : 2); }

}  // namespace

std::strong_ordering AutomationTarget::cmp_control(const AutomationTarget& a, const AutomationTarget& b) noexcept {
    if (const auto g = group(a) <=> group(b); g != 0) return g;
    if (const auto i = a.id <=> b.id; i != 0) return i;
    if (group(a) != 0) return std::strong_ordering::equal;
    if (const auto k = a.kind <=> b.kind; k != 0) return k;
    const auto pa = ParameterId::from_bytes(a.kind, a.index);
    return pa && pa->is_indexed() ? a.index <=> b.index : std::strong_ordering::equal;
}

std::string message(AutomationError error) {
    switch (error) {
        case AutomationError::InvalidPolicy:
            return "automation quantum must be at least one host frame";
        case AutomationError::InvalidPoints:
            return "automation points must be finite, strictly chronological, and end with Step";
        case AutomationError::TargetUnavailable:
            return "automation target is unavailable in its saved track generation";
        case AutomationError::FrameRange:
            return "automation lane crosses its track generation or project frame range";
        case AutomationError::InvalidValue:
            return "automation value or curve violates the shared control descriptor";
        case AutomationError::Overlap:
            return "automation lanes overlap on the same generation and control";
        case AutomationError::TooLarge:
            return "automation exceeds its lane, point, byte or baked command limit";
        case AutomationError::InvalidFile:
            return "automation document is invalid or its content binding differs";
        case AutomationError::UnsupportedVersion:
            break;
    }
    return "unsupported automation document version";
}

bool identical(MappingValue a, MappingValue b) noexcept {
    if (a.precision() != b.precision()) return false;
    if (a.is_binary64())
        return std::bit_cast<std::uint64_t>(a.binary64_value()) == std::bit_cast<std::uint64_t>(b.binary64_value());
    return std::bit_cast<std::uint32_t>(a.binary32_value()) == std::bit_cast<std::uint32_t>(b.binary32_value());
}

}  // namespace orrin::synth
