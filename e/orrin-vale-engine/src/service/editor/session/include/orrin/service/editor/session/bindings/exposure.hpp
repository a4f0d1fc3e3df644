// Which targets of the sound the host sees, and the undo and redo history of
// changes to that exposure, kept apart from the sound's own history.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "orrin/synth_host/state/state.hpp"

namespace orrin::service::editor {

// One exposure step: the exposed targets and new-target policy before and after.
struct ExposureEntry {
    std::vector<synth_host::HostTarget> before;
    std::vector<synth_host::HostTarget> after;
    std::optional<synth_host::NewTargetPolicy> before_policy;
    std::optional<synth_host::NewTargetPolicy> after_policy;
    friend bool operator==(const ExposureEntry&, const ExposureEntry&) = default;
};

// The entry's share of the history budget: 56 bytes plus 12 per target of
// both lists, saturating. Counted from the lengths, so it is the same on
// every build.
std::uint64_t exposure_entry_size(const ExposureEntry& entry) noexcept;

enum class ExposureDirection : std::uint8_t { New, Undo, Redo };

class ExposureHistory {
public:
    ExposureHistory(std::uint64_t limit_steps, std::uint64_t limit_bytes) noexcept
        : limit_steps_(limit_steps), limit_bytes_(limit_bytes) {}

    bool can_undo() const noexcept { return !undo_.empty(); }
    bool can_redo() const noexcept { return !redo_.empty(); }
    const ExposureEntry* newest_undo() const noexcept { return undo_.empty() ? nullptr : &undo_.back(); }
    const ExposureEntry* newest_redo() const noexcept { return redo_.empty() ? nullptr : &redo_.back(); }
    const std::deque<ExposureEntry>& undo() const noexcept { return undo_; }
    const std::vector<ExposureEntry>& redo() const noexcept { return redo_; }

    // Undo and redo move the newest entry between the lists (which preparing
    // found not empty); a new entry empties redo and is appended, dropping
    // the oldest entries past the step and byte limits.
    void apply(ExposureDirection direction, ExposureEntry entry);
    void clear() noexcept;

private:
    std::uint64_t total_bytes() const noexcept;

    std::deque<ExposureEntry> undo_;
    std::vector<ExposureEntry> redo_;
    std::uint64_t limit_steps_;
    std::uint64_t limit_bytes_;
};

// The targets a document's bindings expose, in slot order.
std::vector<synth_host::HostTarget> exposed_targets(const synth_host::State& state);

}  // namespace orrin::service::editor
