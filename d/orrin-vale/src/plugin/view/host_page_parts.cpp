/*
 * Draws the parts of the host page once per frame and turns what the user asks for in them into
 * PageAction values appended to the caller's vector. The drawing methods read sources_, draw
 * through ui_ and name what they drew in memory_.elements. input_step empties that list, so it has
 * to run before the frame's drawing and not after it. The workbench and the import dialog each
 * fill a request list of their own, which is moved into the actions afterwards; nothing is applied
 * here.
 */
#include "orrin/plugin/view/host_page_parts.hpp"

#include "orrin/plugin/diagnostics/presentation.hpp"
#include "orrin/plugin/panels/diagnostics/summary.hpp"
#include "orrin/plugin/view/panels/host_panels.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::plugin::view {

using plugin::panels::frame::WorkbenchView;

// Answers whether the frame carries input at all; a bare pointer move counts as much as a click.
bool WorkbenchPageParts::input_step() {
    memory_.elements.clear();
    return ui_.ctx().input([](const ulvar::gui::InputState& input) { return !input.events.empty(); });
}

void WorkbenchPageParts::layout_with_status(std::optional<double> host_rate, std::vector<PageAction>& actions) {
    namespace gui = ulvar::gui;
    const panels::PanelTexts texts = panels::PanelTexts::for_context(ui_.ctx());
    const gui::Id menu = gui::id_of("host-actions-menu");
    // Filled in by the status strip and then used as the popup's anchor, so the strip has to be
    // drawn first.
    gui::Response row;
    if (view::panels::host_status_strip(ui_, texts, {.status = sources_.status, .rate = host_rate}, &memory_.elements,
                                        &row))
        gui::popup::toggle(ui_.ctx(), menu);
    // Called whether or not the strip toggled the menu in this frame, because the open state is
    // kept in the context under the menu id.
    gui::popup_below(ui_, menu, row, [&](gui::Ui& inner) {
        const bool reload = view::panels::host_actions_menu(inner, texts, &memory_.elements);
        if (sources_.diagnostics != nullptr) {
            gui::separator(inner);
            plugin::panels::diagnostics::diagnostics_summary(inner, *sources_.diagnostics, sources_.session_revision,
                                                             &memory_.elements);
        }
        // Leaves just the lambda, so the diagnostics section under the strip is still drawn.
        if (!reload) return;
        actions.emplace_back(ReloadFromHost{});
        gui::popup::close(inner.ctx(), menu);
    });
    // Under the strip, only while the host reports something about rendering.
    plugin::diagnostics::render_diagnostics_section(ui_, sources_.diagnostics, sources_.session_revision,
                                                    sources_.diagnostics_unavailable, &memory_.elements);
}

void WorkbenchPageParts::draw_placeholder() {
    memory_.elements.record(kPagePlaceholderId, ulvar::gui::label(ui_, kPagePlaceholderText));
}

void WorkbenchPageParts::draw_workbench(const HostWorkbenchContext& context, std::vector<PageAction>& actions) {
    // Without an edit session nothing is drawn, and the dereference below depends on this return.
    if (sources_.edits == nullptr) return;
    // The view is rebuilt each frame from the sources. A missing output scope becomes an empty
    // frame marked as not connected.
    const WorkbenchView view{
        .session = *sources_.edits,
        .edits_locked = context.read_only,
        .sample_rate = context.sample_rate,
        .can_undo = sources_.can_undo,
        .can_redo = sources_.can_redo,
        .host_exposure = sources_.exposure,
        .observation = sources_.watch,
        .shown_patch = sources_.shown_patch,
        .shown_effects = sources_.shown_effects,
        .host_selection = sources_.watch_selection,
        .scope = sources_.output_scope != nullptr
                     ? vale::workbench::ScopeInput{sources_.output_scope->frame, sources_.output_scope->connected}
                     : vale::workbench::ScopeInput{std::nullopt, false},
    };
    plugin::panels::frame::draw_workbench(ui_, view, memory_.workbench, ui_.available_rect().height(), memory_.output);
    // Requests are moved out one by one while the vector keeps its size, so their contents must
    // not be read again after this loop.
    for (auto& request : memory_.output.requests) actions.emplace_back(std::move(request));
    for (const auto& entry : memory_.output.elements.entries()) memory_.elements.append(entry);
}

namespace {

// What the import dialog's sections draw from, for one frame.
struct ImportSectionsContext {
    // The references and the element list are borrowed from draw_import_panel, so the context is
    // valid only while that call runs.
    const panels::PanelTexts& texts;
    const plugin::panels::sound_import::ImportCandidate& candidate;
    const plugin::panels::sound_import::SoundImportDialog& dialog;
    panels::ImportSummary summary;
    vale::workbench::NamedElementList* elements;
};

void draw_import_dialog_sections(ulvar::gui::Ui& ui, FunctionRef<void(ulvar::gui::Ui&)> preview,
                                 FunctionRef<void(ulvar::gui::Ui&)> choices, void* context) {
    const auto& c = *static_cast<const ImportSectionsContext*>(context);
    // Recomputed from the dialog's current selection on each draw, so the required count and the
    // attention mark follow a changed choice.
    const plugin::panels::sound_import::ExposureCheck check =
        plugin::panels::sound_import::check_import_exposure(c.candidate, c.dialog.exposure.selection);
    // The context is const, so the summary is copied and just its required count is replaced.
    panels::ImportSummary summary = c.summary;
    summary.required = check.new_ids;
    const auto automation = [&](ulvar::gui::Ui& inner) {
        panels::host_automation_summary(inner, c.texts, summary, choices);
    };
    panels::import_sections(ui, c.texts,
                            {.automation_needs_attention = !check.passes,
                             .bindable_targets = c.candidate.entries.size(),
                             .preview = preview,
                             .automation = automation},
                            c.elements);
}

}  // namespace

void WorkbenchPageParts::draw_import_panel(std::vector<PageAction>& actions) {
    plugin::panels::sound_import::SoundImportFrame frame;
    frame.stamp = sources_.import_stamp;
    frame.candidate = sources_.import_candidate;
    frame.preparing = sources_.import_preparing;
    frame.texts = panels::PanelTexts::for_context(ui_.ctx());
    // The import stays open after a refusal; its reason heads the dialog.
    if (!sources_.import_message.empty()) frame.header = sources_.import_message;
    // Declared outside the branch because the frame keeps a pointer into it that must stay valid
    // through the dialog call.
    std::optional<ImportSectionsContext> sections;
    if (sources_.import_candidate != nullptr) {
        // Binds to frame.texts by reference, so the texts must be set before this point.
        sections.emplace(ImportSectionsContext{frame.texts, *sources_.import_candidate, memory_.import_dialog,
                                               sources_.import_summary, &memory_.elements});
        frame.sections = draw_import_dialog_sections;
        frame.sections_context = &*sections;
    }
    std::vector<plugin::panels::sound_import::ImportAction> asked;
    plugin::panels::sound_import::draw_sound_import_dialog(ui_.ctx(), frame, memory_.import_dialog, &memory_.elements,
                                                           asked);
    for (auto& action : asked) actions.emplace_back(std::move(action));
}

}  // namespace orrin::plugin::view
