/*
 * Lets the user pick what an automation lane controls, from track and sound down to a single
 * control, and moves a lane draft to that target. target_selector works on a copy of the draft's
 * target, and each box builds on what the boxes before it chose in the same pass, so their order
 * matters. When the track, sound or kind changes, fit_target supplies a control that exists there.
 * The selector only reports the new target; retarget changes the draft, converting its points or
 * starting a fresh lane.
 */
#include "orrin/vale/views/automation/targets/selector.hpp"

#include <algorithm>
#include <variant>

#include "orrin/base/format.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/vale/state/automation_targets.hpp"
#include "orrin/vale/workbench/graph/pickers.hpp"

namespace orrin::vale::views {

namespace {

namespace gui = ulvar::gui;

// Folds the many parameter kinds into one group, so that moving between two of them does not count
// as a change of kind.
enum class KindClass : std::uint8_t { Parameter, Macro, Global };

// Depends on the numeric order of the kind bytes: everything below the macro kind is a parameter
// and everything above it is global.
KindClass kind_class(std::uint8_t kind) noexcept {
    if (kind < synth::kMacroTargetKind) return KindClass::Parameter;
    return kind == synth::kMacroTargetKind ? KindClass::Macro : KindClass::Global;
}

// Null when the track has no such sound or its instrument is not modular. The pointer is not
// owning: it refers to the document inside the program that the index's instrument settings hold.
const synth::Patch* modular_patch(const synth::AutomationTargetIndex& index, std::uint8_t track,
                                  std::uint64_t generation) {
    const auto slot = index.timeline_slot(track, generation);
    if (!slot) return nullptr;
    const auto* modular = std::get_if<synth::ModularInstrumentSpec>(&(*slot)->settings);
    return modular == nullptr ? nullptr : &modular->program->document;
}

// A sound with no end of its own lasts to the end of the index.
std::uint64_t generation_end(const synth::AutomationTargetIndex& index, const synth::TrackGeneration& generation) {
    return generation.has_end ? generation.end_frame : index.end_frame();
}

}  // namespace

bool same_target(const synth::AutomationTarget& a, const synth::AutomationTarget& b) noexcept {
    return a.track == b.track && a.generation == b.generation &&
           synth::AutomationTarget::cmp_control(a, b) == std::strong_ordering::equal;
}

// Keeps track and generation and replaces the control with a default one of the wanted class. Only
// the class of the kind argument counts, so the kind in the result can be a different byte, which
// is why target_selector compares classes afterwards. Fails for a sound that is not modular, or
// that has no parameter or macro when one is asked for; the global class has no such test.
std::optional<synth::AutomationTarget> fit_target(const synth::AutomationTargetIndex& index,
                                                  synth::AutomationTarget target, std::uint8_t kind) {
    const synth::Patch* patch = modular_patch(index, target.track, target.generation);
    if (patch == nullptr) return std::nullopt;
    app::AutomationTargetKey key;
    switch (kind_class(kind)) {
        case KindClass::Parameter:
            key = app::first_automation_target(*patch);
            if (key.kind == app::kNoTarget) return std::nullopt;
            break;
        case KindClass::Macro:
            if (patch->macros.empty()) return std::nullopt;
            key = {patch->macros.front().id, app::kMacroTarget, 0};
            break;
        case KindClass::Global: key = app::automation_target_from_key(*patch, {0, app::kGlobalTarget, 0}); break;
    }
    target.id = key.id;
    target.kind = key.kind;
    target.index = key.index;
    return target;
}

// Every failure returns before the draft is touched, so a refused target leaves the lane as it
// was. Choosing the current target again succeeds without marking the preview stale or ending a
// drag.
Status<std::string> retarget(LaneDraft& draft, const synth::AutomationTarget& target,
                             const synth::AutomationTargetIndex& index) {
    if (same_target(draft.target, target)) return {};
    const auto precision = synth::target_precision(index, target);
    if (!precision || !synth::resolve_target(index, target)) return fail(std::string(kTargetUnavailableText));
    const bool binary64 = *precision == synth::MapPrecision::Binary64;
    // Edited points survive the move. Each value is read in the old precision and written in the
    // new one, and only the value text is replaced, so frames and curves stay. Going to binary32
    // rounds to the nearest float, and a later move back to binary64 does not restore the lost
    // digits.
    if (draft.keep_points_on_retarget) {
        for (DraftPoint& point : draft.points) {
            auto parsed = parse_point(point, draft.binary64);
            if (!parsed) continue;  // the user's text stays for them to mend
            const double value = parsed->value.is_binary64() ? parsed->value.binary64_value()
                                                             : static_cast<double>(parsed->value.binary32_value());
            parsed->value = binary64 ? synth::MappingValue::binary64(value)
                                     : synth::MappingValue::binary32(static_cast<float>(value));
            point.value = write_point_text(*parsed).value;
        }
        draft.target = target;
    } else {
        // Unedited points give way to the new target's own lane, and the whole draft is replaced,
        // selection included.
        auto fresh = initial_lane(index, target);
        if (!fresh) return fail(std::string(kTargetUnavailableText));
        draft = std::move(*fresh);
    }
    // Must come after the loop above, which still needs the old precision to parse the text.
    draft.binary64 = binary64;
    // The cached preview and a running drag both hold values in the old precision.
    draft.preview_stale = true;
    draft.drag.reset();
    return {};
}

// Returns a target only when it differs from the draft's. nullopt therefore means either no change
// or a sound that cannot be automated here, in which case a label says so and the remaining boxes
// are not drawn.
std::optional<synth::AutomationTarget> target_selector(gui::Ui& ui, const LaneDraft& draft, TargetFilters& filters,
                                                       const synth::AutomationTargetIndex& index,
                                                       workbench::NamedElementList& elements) {
    synth::AutomationTarget chosen = draft.target;
    // The track number is stored in one byte, so 255 is the last index that survives the cast
    // below.
    const std::size_t tracks = std::min<std::size_t>(index.track_count(), 256);
    std::string closed;
    std::string entry;
    std::string name;
    ui.horizontal([&](gui::Ui& row) {
        // Labels count from 1 while indices and recorded element names count from 0: track 0 is
        // shown as "Track 1" and its entry is recorded as automation-track:0.
        closed = fmt::format("Track {}", unsigned{chosen.track} + 1);
        const gui::Response track =
            gui::combo_box(row, {.id = gui::id_of("automation-track"), .label = "Track", .selected_text = closed},
                           [&](gui::ComboList& list) {
                               for (std::size_t t = 0; t < tracks; ++t) {
                                   entry = fmt::format("Track {}", t + 1);
                                   name = fmt::format("automation-track:{}", t);
                                   if (workbench::recorded_combo_entry(list, entry, t == chosen.track, t == 0,
                                                                       gui::id_of("automation-track"), name, elements))
                                       chosen.track = static_cast<std::uint8_t>(t);
                               }
                           });
        elements.record("automation-track", track);
        // Read after the track box so that the list belongs to the track just picked.
        const auto generations = index.generations(chosen.track);
        // The new track may have fewer sounds: generation 4 carried to a track with two becomes 1.
        // An empty list is skipped because size() - 1 would wrap.
        if (!generations.empty())
            chosen.generation = std::min<std::uint64_t>(chosen.generation, generations.size() - 1);
        closed = fmt::format("Sound {}", chosen.generation + 1);
        const gui::Response generation = gui::combo_box(
            row, {.id = gui::id_of("automation-generation"), .label = "Sound", .selected_text = closed},
            [&](gui::ComboList& list) {
                for (std::size_t g = 0; g < generations.size(); ++g) {
                    entry = fmt::format("Sound {} · {}–{} frames", g + 1, generations[g].start_frame,
                                        generation_end(index, generations[g]));
                    name = fmt::format("automation-generation:{}", g);
                    if (workbench::recorded_combo_entry(list, entry, g == chosen.generation, g == 0,
                                                        gui::id_of("automation-generation"), name, elements))
                        chosen.generation = g;
                }
            });
        elements.record("automation-generation", generation);
    });
    // Looked up only now, since both boxes above can change which patch is meant.
    const synth::Patch* patch = modular_patch(index, chosen.track, chosen.generation);
    if (patch == nullptr) {
        gui::label(ui, kNotModularText);
        return std::nullopt;
    }
    // Tried even when nothing changed, to learn whether this patch has any control of the current
    // class. A macro target on a sound without macros stops here.
    const auto fitted = fit_target(index, chosen, chosen.kind);
    if (!fitted || kind_class(fitted->kind) != kind_class(chosen.kind)) {
        gui::label(ui, kNoSavedControlsText);
        return std::nullopt;
    }
    // A control id from another patch need not exist in this one, so a new track or sound takes
    // the fitted default. Otherwise the user's own control is kept.
    if (chosen.track != draft.target.track || chosen.generation != draft.target.generation) chosen = *fitted;
    const bool has_parameter = app::first_automation_target(*patch).kind != app::kNoTarget;
    const bool has_macro = !patch->macros.empty();
    std::optional<std::uint8_t> kind;
    const std::string_view kind_text = chosen.is_parameter() ? "Module parameter"
                                       : chosen.is_macro()   ? "Macro"
                                                             : "Voice & performance";
    const gui::Response kind_box = gui::combo_box(
        ui, {.id = gui::id_of("automation-target-kind"), .label = "Kind", .selected_text = kind_text},
        [&](gui::ComboList& list) {
            // A kind without a candidate is not offered.
            const gui::Id box = gui::id_of("automation-target-kind");
            // Marks whichever entry is offered first, which varies with the patch: without
            // parameters it is the macro entry, and without macros as well it is the global one.
            bool first = true;
            const auto offer = [&](std::string_view text, bool selected, std::string_view element) {
                const bool picked =
                    workbench::recorded_combo_entry(list, text, selected, first, box, element, elements);
                first = false;
                return picked;
            };
            // The 0 only stands for the parameter class; fit_target puts the kind of the patch's
            // first target in its place.
            if (has_parameter && offer("Module parameter", chosen.is_parameter(), "automation-target-kind:parameter"))
                kind = 0;
            if (has_macro && offer("Macro", chosen.is_macro(), "automation-target-kind:macro"))
                kind = app::kMacroTarget;
            if (offer("Voice & performance", chosen.is_global(), "automation-target-kind:global"))
                kind = app::kGlobalTarget;
        });
    elements.record("automation-target-kind", kind_box);
    // Picking the current class again changes nothing, so the chosen control is not reset to the
    // default.
    if (kind && kind_class(*kind) != kind_class(chosen.kind)) {
        if (const auto moved = fit_target(index, chosen, *kind)) chosen = *moved;
    }
    if (chosen.is_parameter()) {
        closed = fmt::format("Module #{}", chosen.id);
        const gui::Response node =
            gui::combo_box(ui, {.id = gui::id_of("automation-node"), .label = "Module", .selected_text = closed},
                           [&](gui::ComboList& list) {
                               for (const synth::NodeSpec& spec : patch->nodes) {
                                   entry = fmt::format("Module #{}", spec.id.value);
                                   if (!list.entry(entry, spec.id.value == chosen.id)) continue;
                                   // The current kind and index are passed along with the new
                                   // module's id, and all three fields are taken from the answer,
                                   // because kind and index may have to change with the module.
                                   const app::AutomationTargetKey key = app::automation_target_from_key(
                                       *patch, {spec.id.value, chosen.kind, chosen.index});
                                   chosen.id = key.id;
                                   chosen.kind = key.kind;
                                   chosen.index = key.index;
                               }
                           });
        elements.record("automation-node", node);
        // Searched after the module box, which may just have changed the id. The check guards the
        // dereference in the picker call that follows.
        const auto module =
            std::ranges::find_if(patch->nodes, [&](const synth::NodeSpec& n) { return n.id.value == chosen.id; });
        orrin::check(module != patch->nodes.end(), "a parameter target's module is in its patch");
        const auto picked = workbench::parameter_target_picker(
            ui, filters.parameter, *module, synth::ParameterId::from_bytes(chosen.kind, chosen.index), elements);
        // Splits the picked parameter into the same two fields from which from_bytes builds one.
        if (picked) {
            chosen.kind = picked->code_byte();
            chosen.index = picked->index();
        }
    } else if (chosen.is_macro()) {
        if (const auto picked = workbench::macro_target_picker(ui, filters.macro, patch->macros, chosen.id, elements))
            chosen.id = *picked;
    } else {
        if (const auto picked =
                workbench::global_control_picker(ui, filters.global, static_cast<std::uint8_t>(chosen.id), elements))
            chosen.id = *picked;
        gui::label(ui,
                   "Saved instrument controls for this track and sound. Inactive mono, glide and reference settings "
                   "remain editable without activating them.");
    }
    // Compares with the draft and not with the last pick, so a choice that ends where it began is
    // not reported.
    if (same_target(chosen, draft.target)) return std::nullopt;
    return chosen;
}

}  // namespace orrin::vale::views
