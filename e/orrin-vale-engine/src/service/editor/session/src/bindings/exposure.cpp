// Exposure edits: showing or hiding targets and switching the new-target
// policy, admitted by the processor without changing the sound.
#include "orrin/service/editor/session/bindings/exposure.hpp"

#include <limits>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth_host/state/replacement.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::service::editor {

namespace {

// Clamps at the maximum instead of wrapping. Subtracting b from the maximum keeps the test itself
// from overflowing: with a one below the maximum and b = 3, a exceeds the maximum minus 3, so the
// result is the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// Costs an entry at a fixed 56 plus 12 for each target on both sides. Two targets before and three
// after give 56 + 5 * 12 = 116.
std::uint64_t exposure_entry_size(const ExposureEntry& entry) noexcept {
    const std::uint64_t targets = saturating_add(entry.before.size(), entry.after.size());
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The division tests for overflow before the multiplication can happen.
    const std::uint64_t bytes = targets > kMax / 12 ? kMax : targets * 12;
    return saturating_add(56, bytes);
}

std::uint64_t ExposureHistory::total_bytes() const noexcept {
    std::uint64_t total = 0;
    for (const auto& e : undo_) total = saturating_add(total, exposure_entry_size(e));
    for (const auto& e : redo_) total = saturating_add(total, exposure_entry_size(e));
    return total;
}

// Undo and Redo ignore the entry argument and move the newest entry across unchanged, so its
// before and after sides keep their meaning. The stack they take from must not be empty, because
// back() on an empty container is undefined.
void ExposureHistory::apply(ExposureDirection direction, ExposureEntry entry) {
    switch (direction) {
        case ExposureDirection::Undo:
            redo_.push_back(std::move(undo_.back()));
            undo_.pop_back();
            return;
        case ExposureDirection::Redo:
            undo_.push_back(std::move(redo_.back()));
            redo_.pop_back();
            return;
        case ExposureDirection::New:
            // Redo goes first, so the byte total in the trimming loop covers the undo stack alone.
            redo_.clear();
            // The trimming drops the oldest entries first and can drop this one too: an entry
            // larger than the byte limit by itself leaves the history empty.
            undo_.push_back(std::move(entry));
            while (!undo_.empty() && (undo_.size() > limit_steps_ || total_bytes() > limit_bytes_)) undo_.pop_front();
            return;
    }
}

void ExposureHistory::clear() noexcept {
    undo_.clear();
    redo_.clear();
}

// Empty slots are skipped, so a position in the result is not a slot index: slots A, empty, B give
// A, B.
std::vector<synth_host::HostTarget> exposed_targets(const synth_host::State& state) {
    std::vector<synth_host::HostTarget> out;
    for (const auto& bound : state.bindings)
        if (bound) out.push_back(*bound);
    return out;
}

Result<std::optional<PreparedEditTicket>, EditorSessionError> EditorSession::prepare_exposure(
    const HostDocument& shown, std::vector<synth_host::HostTarget> targets,
    std::optional<synth_host::NewTargetPolicy> policy) {
    return prepare_exposure_step(shown, std::move(targets), policy, ExposureDirection::New);
}

// Asks for the before side of the newest entry as an ordinary prepared edit. An empty history is a
// success without a ticket, not an error.
Result<std::optional<PreparedEditTicket>, EditorSessionError> EditorSession::prepare_exposure_undo(
    const HostDocument& shown) {
    const ExposureEntry* entry = exposure_.newest_undo();
    if (!entry) return std::optional<PreparedEditTicket>();
    return prepare_exposure_step(shown, entry->before, entry->before_policy, ExposureDirection::Undo);
}

Result<std::optional<PreparedEditTicket>, EditorSessionError> EditorSession::prepare_exposure_redo(
    const HostDocument& shown) {
    const ExposureEntry* entry = exposure_.newest_redo();
    if (!entry) return std::optional<PreparedEditTicket>();
    return prepare_exposure_step(shown, entry->after, entry->after_policy, ExposureDirection::Redo);
}

Result<std::optional<PreparedEditTicket>, EditorSessionError> EditorSession::prepare_exposure_step(
    const HostDocument& shown, std::vector<synth_host::HostTarget> targets,
    std::optional<synth_host::NewTargetPolicy> policy, ExposureDirection direction) {
    // There is one pending slot, and register_prepared_edit would overwrite it without asking, so
    // the test has to come first.
    if (pending_) return std::unexpected(EditorSessionError::admission_pending());
    ORRIN_ASSIGN_OR_RETURN(auto prepared, check_host_document(shown));
    BindingsWire bindings = policy ? BindingsWire{BindingsWire::Mode::ReplaceWithPolicy, targets, *policy}
                                   : BindingsWire{BindingsWire::Mode::Replace, targets, {}};
    const sound_design::SoundDocument& sound = edits_.current();
    // The replacement is built on a clone to learn its outcome; document_ stays as it is.
    auto clone = synth_host::prepare_host_state(document_.state(), &document_.prepared.program.get(), budget_);
    ORRIN_TRY_WITH(clone, EditorSessionError::host);
    auto built =
        synth_host::ReplacementDocument::build(*clone, sound.patch(), *sound.effects(), binding_selection(bindings));
    ORRIN_TRY_WITH(built, EditorSessionError::host);
    const State& now = document_.state();
    // Compares the outcome rather than the requested targets. When nothing would change, no edit
    // is registered and no ticket number is used up.
    if (built->state.bindings == now.bindings && built->state.new_target_policy == now.new_target_policy)
        return std::optional<PreparedEditTicket>();
    ExposureEntry entry;
    // A new entry records the targets the build really produced, not the ones asked for. Undo and
    // redo copy the stored entry, which exists because their callers return early on an empty
    // stack.
    if (direction == ExposureDirection::New) {
        entry = ExposureEntry{exposed_targets(now), exposed_targets(built->state), now.new_target_policy,
                              built->state.new_target_policy};
    } else {
        entry = direction == ExposureDirection::Undo ? *exposure_.newest_undo() : *exposure_.newest_redo();
    }
    ORRIN_ASSIGN_OR_RETURN(auto baseline, SoundWire::from_sound(sound));
    // Copied before the baseline is moved into the request. Both sides carry the same sound, so
    // the request differs from the present state only in its bindings.
    SoundWire candidate = baseline;
    RequestWire request{RequestWire::Admit{RevisionDto::from(document_.authoring), std::move(baseline),
                                           std::move(candidate), shared_history_, std::move(bindings)}};
    // The step travels with the pending edit; the undo and redo stacks are not touched here.
    ORRIN_ASSIGN_OR_RETURN(auto ticket, register_prepared_edit(std::move(prepared), std::move(request), sound,
                                                               ExposureStep{std::move(entry), direction}));
    return std::optional(std::move(ticket));
}

// Both the derived exposure and the raw bindings, dormant bindings and policy must match. A state
// whose exposure cannot be derived gives an error, not false.
Result<bool, EditorSessionError> EditorSession::exposure_survives(const HostDocument& returned) const {
    auto before = synth_host::host_state_exposure(document_.state());
    ORRIN_TRY_WITH(before, EditorSessionError::host);
    auto after = synth_host::host_state_exposure(returned.state());
    ORRIN_TRY_WITH(after, EditorSessionError::host);
    const State& a = document_.state();
    const State& b = returned.state();
    return *before == *after && a.bindings == b.bindings && a.dormant_bindings == b.dormant_bindings &&
           a.new_target_policy == b.new_target_policy;
}

}  // namespace orrin::service::editor
