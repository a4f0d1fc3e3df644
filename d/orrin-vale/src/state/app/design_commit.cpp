/*
 * Takes a design edit from control value to accepted change. A transaction is begun on the edit
 * session, the edits are applied to it, and the prepared result is committed; only then is the new
 * design sent to the engine, and only if something changed. An error at any step returns before
 * publishing.
 */
#include "orrin/vale/state/design_commit.hpp"

#include <string>
#include <utility>

#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/vale/state/sources.hpp"

namespace orrin::vale::app {

std::optional<sound_design::SoundEdit> edit_list_entry_edit(const ControlValue& entry) {
    switch (entry.kind) {
        case ControlValue::kMacroSingle:
            // The single form rounds to float before storing, so 0.1 becomes about 0.1000000015,
            // while the double form keeps the value as given.
            return sound_design::edits::SetMacroValue{synth::MappingValue::binary32(static_cast<float>(entry.value)),
                                                      entry.index};
        case ControlValue::kMacroDouble:
            return sound_design::edits::SetMacroValue{synth::MappingValue::binary64(entry.value), entry.index};
        case ControlValue::kEffectParameter:
            // The key byte is the parameter's index in the closed key set.
            if (entry.parameter_key >= synth::kEffectParameterCount) return std::nullopt;
            return sound_design::EffectEdit{sound_design::effect_edits::SetParameter{
                entry.index, static_cast<synth::EffectParameter>(entry.parameter_key), entry.value}};
        default: return std::nullopt;
    }
}

void publish_if_live(AppState& state) {
    const service::PlaybackSnapshot snapshot = state.session().state();
    // With audio stopped there is nothing to update; starting audio publishes the current design
    // itself.
    if (!snapshot.audio_running && !snapshot.audio_opening) return;
    state.session().publish_design(design_publication(state.edit), state.edit.revision(), true);
}

Status<sound_design::AuthoringError> admit_design_change(AppState& state, const sound_design::SoundDocument& next) {
    // Call this while state.edit still holds the old design, because the session is given both the
    // current and the next version.
    auto admitted = state.session().admit_output_effects(design_publication(state.edit), document_publication(next));
    if (!admitted) return orrin::fail(sound_design::AuthoringError::message(admitted.error()));
    return {};
}

Result<bool, sound_design::AuthoringError> commit_design_edit_action(AppState& state, std::string_view label,
                                                                     std::span<const sound_design::SoundEdit> edits,
                                                                     bool merge, std::uint64_t merge_key) {
    // Without merge no key is passed at all, which keeps key 0 distinct from not merging.
    auto transaction = state.edit.begin(label, merge ? std::optional(merge_key) : std::nullopt);
    ORRIN_ASSIGN_OR_RETURN(auto prepared, sound_design::apply_sound_edit(std::move(transaction), edits));
    ORRIN_ASSIGN_OR_RETURN(const bool changed, commit_prepared_design(state, std::move(prepared)));
    // Publishing reads state.edit, so it has to follow the commit or it would send the old design.
    if (changed) publish_if_live(state);
    return changed;
}

void drop_design_drafts(AppState& state) {
    // Panel drafts live outside the two pending-edit tables, so each has to be reset here as well;
    // a panel with new drafts needs its own line.
    clear_pending_edits(state);
    PanelStates& panels = state.panels;
    panels.mseg.numbers.reset();
    panels.sequencer.exact_memory.reset();
    panels.voice_performance.envelope.pending.reset();
    panels.voice_performance.performance.pending.reset();
    panels.tuning.fields.reset();
    panels.sources.number_cache.reset();
    panels.sound_view.graph_fields.reset();
    panels.sound_view.output_effects.clear_field_drafts();
    panels.sound_view.macros.reset_drafts();
}

}  // namespace orrin::vale::app
