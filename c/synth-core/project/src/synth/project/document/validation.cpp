#include "orrin/synth/project/document/project.hpp"

namespace orrin::synth {
namespace {

// The entry takes effect after the command before its index and before the
// command at it, inside the take.
bool entry_fits_take(const Take& take, const ReplacementEntry& entry) noexcept {
    const TakeMetadata& m = take.metadata();
    const auto commands = take.commands();
    if (entry.frame > m.end_frame || entry.command_index > commands.size()) return false;
    const auto index = static_cast<std::size_t>(entry.command_index);
    if (index > 0 && entry.frame < commands[index - 1].frame) return false;
    if (index < commands.size() && entry.frame > commands[index].frame) return false;
    return true;
}

}  // namespace

Status<PerformanceProjectError> check_project_take(const Take& take, bool has_replacements) noexcept {
    const TakeMetadata& m = take.metadata();
    const auto commands = take.commands();
    bool shaped = m.next_sequence == m.command_count && m.closed &&
                  m.gap_flags == (has_replacements ? kReplacementGapFlag : 0u);
    for (std::size_t i = 0; shaped && i < commands.size(); ++i) shaped = commands[i].sequence == i;
    if (!shaped) return std::unexpected(PerformanceProjectError::recording(RecordingError::IncompleteTake));
    if (m.start_frame != 0) return std::unexpected(PerformanceProjectError::BaselineMismatch);
    return {};
}

Status<PerformanceProjectError> PerformanceProject::validate(const SavedScene& scene, const Take& take,
                                                             const ReplacementBinding* replacements) {
    if (auto shape = check_project_take(take, replacements != nullptr); !shape) return shape;
    if (take.metadata().sample_rate != scene.sample_rate) {
        return std::unexpected(PerformanceProjectError::BaselineMismatch);
    }
    if (replacements == nullptr) return {};
    if (replacements->entries.empty()) return std::unexpected(PerformanceProjectError::InvalidFile);
    for (const ReplacementEntry& entry : replacements->entries) {
        if (!entry_fits_take(take, entry)) return std::unexpected(PerformanceProjectError::InvalidFile);
        if (!entry.program || !scene.config.replacement) {
            return std::unexpected(PerformanceProjectError::InvalidFile);
        }
    }
    // Source programs cannot yet be checked against the running view of the
    // scene; an unchecked binding is refused rather than accepted.
    return std::unexpected(PerformanceProjectError::InvalidFile);
}

Result<PerformanceProject, PerformanceProjectError> PerformanceProject::create(
    SavedScene scene, Take take, std::optional<ReplacementBinding> replacements) {
    if (auto valid = validate(scene, take, replacements ? &*replacements : nullptr); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    std::optional<dsp::SharedHandle<ReplacementBinding>> binding;
    if (replacements) binding.emplace(std::nullopt, std::move(*replacements));
    return PerformanceProject(std::move(scene), dsp::SharedHandle<Take>(std::nullopt, std::move(take)),
                              std::move(binding));
}

}  // namespace orrin::synth
