// Synchronous changes of the sound design: a labelled commit of design edits
// as one undo entry, asked of the engine first while audio runs and published
// to it afterwards, so that an edit sounds at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/vale/state/app_state.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kDesignUpdated = "Design updated";

// The design edit of one edit-list entry; none for a kind or effect
// parameter it does not name.
std::optional<sound_design::SoundEdit> edit_list_entry_edit(const ControlValue& entry);

// While audio runs or starts, the engine takes the current design at once.
void publish_if_live(AppState& state);

// The engine's admission of `next` after the current design's output effects.
Status<sound_design::AuthoringError> admit_design_change(AppState& state, const sound_design::SoundDocument& next);

// Applies the edits in order in one transaction and commits it as one undo
// entry; with `merge` the session folds it into its newest entry of the same
// key. True when the design changed.
Result<bool, sound_design::AuthoringError> commit_design_edit_action(AppState& state, std::string_view label,
                                                                     std::span<const sound_design::SoundEdit> edits,
                                                                     bool merge, std::uint64_t merge_key);

// After a refused commit: the pending field texts and the number-field drafts
// of the design panels were made against a design that stays, so they go and
// the fields show its values again.
void drop_design_drafts(AppState& state);

}  // namespace orrin::vale::app
