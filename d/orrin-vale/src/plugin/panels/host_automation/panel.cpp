/*
 * Lets the user pick which synth targets the host may automate, as a live panel and as a list
 * inside sound import, both built on one search field, chip row and target list. The live panel
 * edits a pending set in its state, compares it with a baseline taken from the last host view, and
 * queues requests instead of changing the synth itself. Each frame it synchronises state with the
 * view, takes the counts, then draws, so buttons follow the counts from before this frame's
 * clicks. The import list has no baseline and edits the caller's selection directly.
 */
#include "orrin/plugin/panels/host_automation/panel.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "orrin/synth/effect/parameter.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::plugin::panels::host_automation {

namespace gui = ulvar::gui;
using service::editor::control_query;
using service::editor::control_scope_choices;
using service::editor::ControlScopeChoice;
using service::editor::scope_selectable;
using synth_host::HostTargetKind;

// Takes the addresses of what the two catalogs return, so a PanelTexts owns no text and must not
// outlive those catalog entries.
PanelTexts PanelTexts::for_language(std::uint8_t language) noexcept {
    return {&vale::ui::APP_KEYS.for_language(language), &vale::ui::APP_TEXTS.for_language(language)};
}

// The language is read once per call, so a PanelTexts kept across a language change goes on
// showing the old language.
PanelTexts PanelTexts::for_context(gui::Context& ctx) { return for_language(vale::ui::interface_language(ctx)); }

// Packs the identity into 64 bits, with the kind in the top byte and its payload below, then mixes
// the bits. Macro 3 and global 3 therefore start from different values although their payloads
// match. Node 3 with code byte 0x41 and index 2 packs to 0x34102 under the kind byte. The list
// also uses the result as the widget id scope of a row, so it must depend on nothing but the
// target.
std::size_t hash_target(const HostTarget& target) noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(target.kind()) << 56;
    switch (target.kind()) {
        case HostTargetKind::Parameter: {
            const synth::ParameterKey key = target.parameter_key();
            // index() is asked only of indexed parameters; the others put 0 in its place.
            const std::uint64_t index = key.parameter.is_indexed() ? key.parameter.index() : 0;
            h |= (std::uint64_t{key.node.value} << 16) | (std::uint64_t{key.parameter.code_byte()} << 8) | index;
            break;
        }
        case HostTargetKind::Macro: h |= target.macro_id(); break;
        case HostTargetKind::OutputEffect: {
            const synth::EffectParameterKey key = target.effect_key();
            h |= (std::uint64_t{key.node} << 8) | static_cast<std::uint64_t>(key.parameter);
            break;
        }
        case HostTargetKind::Global: h |= target.global_id(); break;
    }
    // Mixed so that neighbouring identities spread over the buckets.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    // The multiplication wraps modulo 2^64 and carries low bits upward only. This second shift
    // folds the high half back down, where a narrower size_t or a bucket index would look.
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

// Gives each kind its own letter so that equal numbers stay apart: macro 3 becomes "m:3" and
// global 3 becomes "g:3". draw_target_list appends the result to its row prefix, which makes
// element names such as "host-automation-target:m:3".
std::string target_text(const HostTarget& target) {
    switch (target.kind()) {
        case HostTargetKind::Parameter: {
            const synth::ParameterKey key = target.parameter_key();
            return "p:" + std::to_string(key.node.value) + ":" + std::string(key.parameter.text().view());
        }
        case HostTargetKind::Macro: return "m:" + std::to_string(target.macro_id());
        case HostTargetKind::OutputEffect: {
            const synth::EffectParameterKey key = target.effect_key();
            return "e:" + std::to_string(key.node) + ":" + std::string(synth::effect_parameter_name(key.parameter));
        }
        case HostTargetKind::Global: return "g:" + std::to_string(target.global_id());
    }
    // Reached only when the kind is none of the four above. With no default label, a compiler can
    // still warn about an enumerator that has no case.
    return {};
}

// Condenses the synth state into the snapshot that the panel draws from. If the exposure can't be
// computed, that error is returned and no view is built. The revision and the undo flags are
// passed through as given.
Result<HostExposureView, synth_host::HostStateError> host_exposure_view(const synth_host::State& state,
                                                                        const synth_host::SlotCounts& slots,
                                                                        SessionRevision revision, bool can_undo,
                                                                        bool can_redo) {
    ORRIN_ASSIGN_OR_RETURN(std::vector<synth_host::BindingExposure> exposure, synth_host::host_state_exposure(state));
    HostExposureView view;
    view.retired = state.retired_bindings.size();
    view.unused_ids = slots.available;
    view.revision = revision;
    view.policy = state.new_target_policy;
    view.can_undo = can_undo;
    view.can_redo = can_redo;
    view.rows.reserve(exposure.size());
    for (synth_host::BindingExposure& entry : exposure) {
        // A bound slot takes precedence, so a binding that has both slots counts once, as exposed.
        // One with neither is counted in neither total but still gets a row. Three bindings with
        // slot 0 bound, slot 4 reserved and no slot give one exposed, one hidden and three rows.
        if (entry.bound_slot) {
            ++view.exposed;
        } else if (entry.reserved_slot) {
            ++view.hidden;
        }
        // Rows keep the order of the exposure list, and an Apply request later lists its targets
        // in that same order.
        view.rows.push_back({std::move(entry.title), entry.bound_slot, entry.reserved_slot, entry.target});
    }
    return view;
}

// Clearing initialised is what matters: the next synchronise_host_automation then takes both sets
// and both policies from the view, whatever its revision. The values set here last only until
// then. Search text and chip are left as they are.
void reset_host_automation_panel(HostAutomationPanelState& state) {
    state.initialised = false;
    state.pending.clear();
    state.baseline.clear();
    state.pending_policy = NewTargetPolicy::Automatic;
    state.baseline_policy = NewTargetPolicy::Automatic;
    state.host_changed = false;
}

namespace {

// Only bound rows enter the set. A hidden row with a reserved slot is left out and so starts
// unticked.
TargetSet exposed_set(const HostExposureView& view) {
    TargetSet set;
    for (const ExposureRow& row : view.rows) {
        if (row.exposed_slot) set.insert(row.target);
    }
    return set;
}

// The name is the placeholder without its braces: the template "Exposed · Control {slot}" with
// "slot" and 3 reads "Exposed · Control 3".
std::string count_text(std::string_view templ, std::string_view name, std::uint64_t value) {
    const std::string number = std::to_string(value);
    const ulvar::kit::MessageArg args[] = {{name, number}};
    return ulvar::kit::catalog_format::format_message(templ, args);
}

// A null list turns recording off, so callers can pass the pointer on without testing it.
void record_panel_element(vale::workbench::NamedElementList* elements, std::string_view name,
                          const gui::Response& response) {
    if (elements != nullptr) elements->record(name, response);
}

// The prefix's ids: "-search", "-filter:", "-targets", "-list", "-target:".
std::string id_text(std::string_view prefix, std::string_view suffix) {
    std::string out(prefix);
    out += suffix;
    return out;
}

// Step 3 of both variants: the search field as wide as the panel, then the
// chips.
void draw_search_and_chips(gui::Ui& ui, std::string_view prefix, const PanelTexts& texts, std::string& search,
                           ControlScope& chip, std::optional<std::uint32_t> selected_module,
                           vale::workbench::NamedElementList* elements) {
    // One string serves as both widget id and element name. The prefix keeps the live panel's
    // field apart from the import dialog's.
    const std::string search_id = id_text(prefix, "-search");
    const gui::TextEditOutput field = gui::text_edit(ui, search,
                                                     {.id = gui::id_of(std::string_view(search_id)),
                                                      .hint = texts.text("Find a control or module ID"),
                                                      .desired_width = ui.available_width()});
    record_panel_element(elements, search_id, field.response);
    ui.horizontal_wrapped([&](gui::Ui& row) {
        for (const ControlScopeChoice& choice : control_scope_choices()) {
            // Disabling a chip blocks the click but doesn't reset the choice, so a scope picked
            // earlier stays in force after the selected module changes.
            row.add_enabled_ui(scope_selectable(choice.scope, selected_module), [&](gui::Ui& cell) {
                const gui::Response response = gui::selectable(cell, chip == choice.scope, texts.text(choice.label));
                if (response.clicked()) chip = choice.scope;
                std::string name = id_text(prefix, "-filter:");
                name += choice.id;
                record_panel_element(elements, name, response);
            });
        }
    });
}

std::string status_text(const ExposureRow& row, const PanelTexts& texts) {
    // Slots count from zero but are shown from one, so slot 0 reads "Control 1". The bound slot is
    // tested first because a row may carry both.
    if (row.exposed_slot) return count_text(texts.text("Exposed · Control {slot}"), "slot", *row.exposed_slot + 1u);
    if (row.reserved_slot) {
        return count_text(texts.text("Hidden · reserved Control {slot}"), "slot", *row.reserved_slot + 1u);
    }
    return std::string(texts.text("Private · no parameter ID"));
}

// Step 6: the rows passing the chip and the search, only the visible ones
// drawn, each 48 points high. True when a row was toggled.
bool draw_target_list(gui::Ui& ui, std::string_view prefix, const PanelTexts& texts,
                      const std::vector<ExposureRow>& rows, TargetSet& selection, std::string_view search,
                      ControlScope chip, std::optional<std::uint32_t> selected_module, float height,
                      vale::workbench::NamedElementList* elements) {
    // The search text is turned into a query once here rather than again for every row.
    const std::string query = control_query(search);
    // Holds indices into rows, because the scroll area numbers only the matching ones. If rows 2
    // and 5 match, position 1 in the list stands for rows[5].
    std::vector<std::size_t> shown;
    shown.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (exposure_row_matches(rows[i], chip, selected_module, query)) shown.push_back(i);
    }
    gui::label(ui, count_text(texts.text("{count} matching controls"), "count", shown.size()));
    bool toggled = false;
    const std::string row_prefix = id_text(prefix, "-target:");
    const gui::Color32 weak = ui.style().visuals.weak_text_color_or_derived();
    const auto output =
        gui::ScrollArea::vertical()
            .id(gui::id_of(prefix, std::string_view("-targets")))
            .max_height(height)
            .min_scrolled_height(height)
            .auto_shrink(false)
            .show_rows(ui, kRowHeight, shown.size(), [&](gui::Ui& list, std::size_t first, std::size_t end) {
                for (std::size_t n = first; n < end; ++n) {
                    const ExposureRow& row = rows[shown[n]];
                    // The id scope comes from the target and not from the position n, so a row
                    // keeps its widget ids when typing in the search field moves it up or down the
                    // list.
                    list.push_id(hash_target(row.target), [&](gui::Ui& cell) {
                        cell.set_min_height(kRowHeight);
                        // The checkbox flips this local copy and the set is then brought into line
                        // with it. Rows that are filtered out or scrolled away aren't touched, so
                        // a ticked target stays selected while it is out of sight.
                        bool checked = selection.contains(row.target);
                        const gui::Response box = gui::checkbox(cell, checked, row.label);
                        if (box.changed) {
                            if (checked) {
                                selection.insert(row.target);
                            } else {
                                selection.erase(row.target);
                            }
                            toggled = true;
                        }
                        gui::label(
                            cell, status_text(row, texts),
                            {.text_style = gui::TextStyle::Small, .color = weak, .wrap = gui::LabelWrap::Truncate});
                        // The recorded area runs from the content's top left corner to the cell's
                        // right limit and one row height down, so it spans the row even where the
                        // text ends early. The checkbox's own rectangle goes along separately.
                        if (elements != nullptr) {
                            const gui::Rect used = cell.min_rect();
                            const gui::Rect area{used.min, {cell.max_rect().max.x, used.min.y + kRowHeight}};
                            elements->append({row_prefix + target_text(row.target), box.id, area, box.rect});
                        }
                    });
                }
            });
    if (elements != nullptr) {
        // Both names refer to the same scroll area, with the same id and rectangle.
        elements->record_rect(id_text(prefix, "-targets"), output.id, output.inner_rect);
        elements->record_rect(id_text(prefix, "-list"), output.id, output.inner_rect);
    }
    // Lets the live panel dismiss its host-changed notice. The import list has no such notice and
    // ignores the result.
    return toggled;
}

// The floor is applied last and so wins over the available height: a request of 300 with 0
// available gives kListFloor, even if the list then overflows. std::clamp wouldn't do here, since
// its bounds must be in order and the available height can fall below the floor. A negative
// request also ends at the floor.
float clamp_list_height(float requested, float available) {
    return std::max(std::min(available, requested), kListFloor);
}

}  // namespace

// Brings the edit state in line with the view and must run before the counts are taken. The first
// call adopts the view, a call with an unchanged revision leaves the user's edits alone, and a new
// revision replaces them. With baseline {A} and pending {A, B}, a new view exposing {A, C} makes
// both sets {A, C} and raises host_changed.
void synchronise_host_automation(HostAutomationPanelState& state, const HostExposureView& view) {
    if (!state.initialised) {
        state.baseline = exposed_set(view);
        state.pending = state.baseline;
        state.pending_policy = state.baseline_policy = view.policy;
        state.host_changed = false;
    } else if (state.synced_revision != view.revision) {
        TargetSet current = exposed_set(view);
        // Compared before the baseline is overwritten below, since afterwards there would be no
        // telling whether edits were open. Without open edits nothing is lost and no notice is
        // due.
        if (state.pending == state.baseline && state.pending_policy == state.baseline_policy) {
            state.host_changed = false;
        } else {
            // Edits were open. If the view now exposes just what was pending under the same
            // policy, as after the user's own Apply, nothing was lost. Otherwise the edits are
            // about to be dropped and the user is told.
            state.host_changed = !(state.pending == current && state.pending_policy == view.policy);
        }
        state.baseline = std::move(current);
        // Copied from the baseline because current has been moved from by now.
        state.pending = state.baseline;
        state.pending_policy = state.baseline_policy = view.policy;
    }
    state.initialised = true;
    state.synced_revision = view.revision;
}

// Works out what the pending choice would cost. Only a ticked row with neither slot needs a new
// parameter ID, since a hidden row still has its reserved one. With A bound, B reserved and C and
// D without slots, ticking all four gives selected 4 and required 2, which is over the limit if
// one ID is unused.
ExposureCounts exposure_counts(const HostAutomationPanelState& state, const HostExposureView& view) {
    ExposureCounts counts;
    for (const ExposureRow& row : view.rows) {
        if (!row.exposed_slot && !row.reserved_slot && state.pending.contains(row.target)) ++counts.required;
    }
    counts.selected = state.pending.size();
    // Two limits apply: the IDs still unused bound the new ones, and kMaxExposedTargets bounds the
    // whole selection, including rows that already have a slot.
    counts.over_limit = view.unused_ids < counts.required || state.pending.size() > kMaxExposedTargets;
    // Contents are compared and edits aren't tracked, so ticking a row and unticking it again
    // leaves nothing to apply.
    counts.dirty = state.pending != state.baseline || state.pending_policy != state.baseline_policy;
    return counts;
}

bool exposure_row_matches(const ExposureRow& row, ControlScope chip, std::optional<std::uint32_t> selected_module,
                          std::string_view query) {
    // The entry's name is the row's label; the filter owns the comparison.
    thread_local service::editor::HostControlEntry entry{{}, HostTarget::macro(0)};
    // The entry is kept per thread so that its name buffer can be reused from row to row. Both
    // fields must be written on every call, or the filter would judge the previous row; the macro
    // target above is just an initial filler.
    entry.name.assign(row.label);
    entry.target = row.target;
    return service::editor::host_control_filter(chip, selected_module, query, entry);
}

// Takes the arguments that the panel passes to frame.summary. It writes the totals and notices
// first, then runs body for the controls. The lambda behind body lives in the panel's own call, so
// it must be run before returning and not stored.
void draw_host_automation_summary(gui::Ui& ui, const SummaryCaptures& captures, FunctionRef<void(gui::Ui&)> body) {
    const HostExposureView& view = *captures.view;
    const PanelTexts& texts = captures.texts;
    gui::label(ui, texts.key("host.automation"), {.text_style = gui::TextStyle::Heading});
    gui::label(ui, std::to_string(view.exposed) + " exposed \u00b7 " + std::to_string(view.hidden) + " hidden \u00b7 " +
                       std::to_string(view.retired) + " retired");
    gui::label(ui, std::to_string(view.unused_ids) + " unused parameter IDs");
    gui::label(ui, texts.text("Hiding keeps the parameter ID reserved for the same target."));
    gui::label(ui, texts.text("Apply reloads the sound; playing notes and tails stop."));
    // The colour stays at the label's default unless over_limit is set. That flag also covers the
    // cap on the selection's size, so the line can turn to the error colour while enough IDs are
    // available.
    gui::LabelOptions requirement;
    if (captures.counts.over_limit) requirement.color = ui.style().visuals.error_fg_color;
    gui::label(ui,
               "New parameter IDs: " + std::to_string(captures.counts.required) + " required \u00b7 " +
                   std::to_string(view.unused_ids) + " available",
               requirement);
    if (captures.host_changed) gui::label(ui, texts.text(kHostChangedNotice));
    // The lock greys out everything that body draws, while the totals above remain in normal
    // style.
    ui.add_enabled_ui(!captures.edits_locked, [&](gui::Ui& rest) { body(rest); });
}

// Needs a non-null view, plus a frame.summary that calls the body it is given, or the controls
// don't appear. The counts hold for the whole frame, so a row ticked in the list below affects the
// Apply and Cancel buttons from the next frame on.
void draw_host_automation_panel(gui::Ui& ui, const HostAutomationFrame& frame, HostAutomationPanelState& state,
                                const HostAutomationOutput& output) {
    const HostExposureView& view = *frame.view;
    const PanelTexts& texts = frame.texts;
    synchronise_host_automation(state, view);
    const ExposureCounts counts = exposure_counts(state, view);
    vale::workbench::NamedElementList* elements = output.elements;
    constexpr std::string_view kPrefix = "host-automation";
    const gui::Rect panel = ui.vertical([&](gui::Ui& area) {
        const SummaryCaptures captures{&view, texts, counts, state.host_changed, frame.edits_locked};
        frame.summary(area, captures, [&](gui::Ui& body) {
            // The checkbox works on a bool, so the policy is translated into one here and back
            // again on a change. Changing the policy alone is enough to make the state dirty.
            bool automatic = state.pending_policy == NewTargetPolicy::Automatic;
            gui::Response policy = gui::checkbox(body, automatic, texts.text("Expose new controls automatically"));
            gui::on_hover_text(body, policy,
                               texts.text("When enabled, controls added later get host parameter IDs. This setting "
                                          "does not change the current selection."));
            if (policy.changed) {
                state.pending_policy = automatic ? NewTargetPolicy::Automatic : NewTargetPolicy::Manual;
                // A fresh edit counts as having seen the notice, as does toggling a row or
                // pressing Cancel.
                state.host_changed = false;
            }
            record_panel_element(elements, "host-automation-new-targets-automatic", policy);

            draw_search_and_chips(body, kPrefix, texts, state.search, state.chip, frame.selected_module, elements);

            body.horizontal([&](gui::Ui& row) {
                row.add_enabled_ui(counts.dirty && !counts.over_limit, [&](gui::Ui& cell) {
                    const gui::Response apply = gui::button(cell, texts.text("Apply"));
                    if (apply.clicked() && output.requests != nullptr) {
                        ExposureRequest request{ExposureRequestKind::Apply, view.revision, {}, state.pending_policy};
                        // Walks the rows instead of the set, so targets go out in view order: rows
                        // A, B, C with pending {C, A} send A, C. The request carries the full
                        // selection and not just the differences, along with the revision it was
                        // based on.
                        for (const ExposureRow& r : view.rows) {
                            if (state.pending.contains(r.target)) request.targets.push_back(r.target);
                        }
                        // The pending set stays as it is, so the panel remains dirty until a view
                        // with a new revision arrives and synchronise_host_automation adopts it.
                        output.requests->push_back(std::move(request));
                    }
                    record_panel_element(elements, "host-automation-apply", apply);
                });
                // Unlike Apply, this needs only a change, so a selection over the limit can still
                // be backed out of.
                row.add_enabled_ui(counts.dirty, [&](gui::Ui& cell) {
                    const gui::Response cancel = gui::button(cell, texts.text("Cancel"));
                    if (cancel.clicked()) {
                        // Cancelling is purely local, since nothing was sent while the edits were
                        // pending.
                        state.pending = state.baseline;
                        state.pending_policy = state.baseline_policy;
                        state.host_changed = false;
                    }
                    record_panel_element(elements, "host-automation-cancel", cancel);
                });
                gui::label(row, std::to_string(counts.selected) + " selected");
            });

            gui::label(body, texts.text("Exposure history"), {.text_style = gui::TextStyle::Heading});
            body.horizontal([&](gui::Ui& row) {
                const std::array<std::tuple<bool, std::string_view, std::string_view, ExposureRequestKind>, 2> steps{{
                    {view.can_undo, "edit.undo", "host-automation-undo", ExposureRequestKind::Undo},
                    {view.can_redo, "edit.redo", "host-automation-redo", ExposureRequestKind::Redo},
                }};
                for (const auto& [allowed, key, id, kind] : steps) {
                    // Undo and redo wait until no edits are pending, because the new revision that
                    // a step brings would make synchronise_host_automation replace those edits.
                    row.add_enabled_ui(allowed && !counts.dirty, [&](gui::Ui& cell) {
                        const gui::Response step = gui::button(cell, texts.key(key));
                        if (step.clicked() && output.requests != nullptr) {
                            // The target list stays empty, as a history step is described by its
                            // kind and the revision it starts from.
                            output.requests->push_back({kind, view.revision, {}, state.pending_policy});
                        }
                        record_panel_element(elements, id, step);
                    });
                }
            });

            gui::separator(body);
            // The label above the list takes one row of the available height.
            const float available = body.available_size().y;
            // A short frame still asks for kListMinimum, but a smaller available height overrides
            // that, down to kListFloor.
            const float height = clamp_list_height(std::max(frame.height - kPanelChrome, kListMinimum), available);
            // The list edits the pending set in place, so the baseline stays intact for Cancel and
            // for the dirty test.
            if (draw_target_list(body, kPrefix, texts, view.rows, state.pending, state.search, state.chip,
                                 frame.selected_module, height, elements)) {
                state.host_changed = false;
            }
        });
        return area.min_rect();
    });
    if (elements != nullptr) elements->record_rect("host-automation-panel", gui::id_of(kPrefix), panel);
}

// The caller owns the current tab and this changes it on a click. A tab's highlight is settled
// before its click is read, so a newly chosen tab lights up on the next frame.
void draw_inspector_tabs(gui::Ui& ui, const PanelTexts& texts, InspectorTab& tab,
                         vale::workbench::NamedElementList* elements) {
    ui.horizontal([&](gui::Ui& row) {
        const std::array<std::tuple<InspectorTab, std::string_view, std::string_view>, 2> tabs{{
            {InspectorTab::Parameters, "host.parameters", "workbench-inspector-tab:parameters"},
            {InspectorTab::HostAutomation, "host.automation", "workbench-inspector-tab:host-automation"},
        }};
        for (const auto& [which, key, id] : tabs) {
            const gui::Response response = gui::selectable(row, tab == which, texts.key(key));
            if (response.clicked()) tab = which;
            record_panel_element(elements, id, response);
        }
    });
}

// Draws the exposure choices for a sound being imported. Ticks go straight into state.selection,
// with no pending copy and no Apply here; the surrounding dialog decides what becomes of them. The
// pointer to the rows must not be null.
void draw_import_exposure(gui::Ui& ui, const ImportExposureFrame& frame, ImportExposureState& state,
                          vale::workbench::NamedElementList* elements) {
    const std::vector<ExposureRow>& rows = *frame.rows;
    const PanelTexts& texts = frame.texts;
    constexpr std::string_view kPrefix = "host-import";
    // Counts the ticked rows that lack a reserved slot, the same rule by which
    // check_import_exposure permits Apply. Five ticked rows, three of them with a reserved slot,
    // read as 5 selected and 2 new IDs.
    std::uint64_t fresh = 0;
    for (const ExposureRow& row : rows) {
        if (!row.reserved_slot && state.selection.contains(row.target)) ++fresh;
    }
    gui::label(ui, count_text(texts.text("{count} editable controls"), "count", rows.size()));
    gui::label(ui, texts.text("Choose what your host can automate. All other controls stay in the sound."));
    {
        const std::string count = std::to_string(state.selection.size());
        const std::string added = std::to_string(fresh);
        const std::string available = std::to_string(frame.available);
        const ulvar::kit::MessageArg args[] = {{"count", count}, {"new", added}, {"available", available}};
        gui::label(ui, ulvar::kit::catalog_format::format_message(
                           texts.text("{count} selected · {new} new IDs · {available} available"), args));
    }
    gui::Response later =
        gui::checkbox(ui, state.expose_later, texts.text("Expose controls added later automatically"));
    record_panel_element(elements, "host-import-new-targets-automatic", later);
    // Wrapped in its own vertical block to measure it, because the chips wrap onto more lines in a
    // narrow dialog.
    const gui::Rect search = ui.vertical([&](gui::Ui& area) {
        draw_search_and_chips(area, kPrefix, texts, state.search, state.chip, frame.selected_module, elements);
        return area.min_rect();
    });
    const float taken = search.height() + ui.spacing().item_spacing.y;
    // Search field, chips and one gap come out of a fixed budget, so each extra line of chips
    // shortens the list instead of lengthening the dialog, as long as the list stays above its
    // floor.
    const float height = clamp_list_height(kImportListBudget - taken, ui.available_size().y);
    draw_target_list(ui, kPrefix, texts, rows, state.selection, state.search, state.chip, frame.selected_module, height,
                     elements);
}

}  // namespace orrin::plugin::panels::host_automation
