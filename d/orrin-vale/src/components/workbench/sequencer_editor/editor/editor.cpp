/*
 * Draws the sequencer editor for the selected module and hands back the edits made while drawing.
 * The window function first settles the draft state against the session, then draws the tabs, and
 * either stops at the advanced tab or draws the paged step grid inside a vertical scroll area. The
 * cells put changes into the shared SequencerEditorState, and the window takes them out as one
 * commit once the body is drawn. A change of tab, page, page size or module drops the draft, so an
 * unfinished edit doesn't carry over to other controls.
 */
#include "orrin/vale/workbench/sequencer_editor/editor.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <iterator>

#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using synth::ParameterCode;
using synth::ParameterId;

namespace {

// The width of the region's available rectangle inside its clip, never below 0.
float clipped_available_width(const gui::Ui& ui) {
    const gui::Rect available = ui.available_rect();
    const gui::Rect clip = ui.clip_rect();
    const float width = std::min(available.max.x, clip.max.x) - std::max(available.min.x, clip.min.x);
    return width > 0.0f ? width : 0.0f;
}

bool is_sequencer(const synth::NodeSpec& module) noexcept {
    const auto code = module.kind.code();
    return code == synth::NodeKindCode::StepSequencer || code == synth::NodeKindCode::ControlSequencer;
}

// After a dropped draft: the fresh baseline when live, and the queued ids forgotten.
void reopen_after_drop(gui::Ui& ui, const SequencerEditorContext& context, SequencerEditorState& state) {
    // clear_draft raises the reset flag, and forget_memory_ids does nothing without it, so it must
    // come first. A live editor needs a new baseline in the same frame, because staged edits are
    // not handed out without one.
    state.clear_draft();
    if (context.editable) state.sync_baseline(context);
    state.forget_memory_ids(ui);
}

void weak_label(gui::Ui& ui, std::string_view text) {
    gui::label(ui, text, {.color = ui.style().visuals.weak_text_color_or_derived()});
}

void labelled_cell(gui::Grid::Rows& rows, const kit::Catalog& catalog, std::string_view label, std::string_view hover) {
    rows.cell([&](gui::Ui& cell) {
        gui::Response r = gui::label(cell, catalog.lookup(label));
        if (!hover.empty()) gui::on_hover_text(cell, r, catalog.lookup(hover));
    });
}

}  // namespace

std::size_t sequencer_steps_per_page(float width) noexcept {
    // Tries the widest layout first. A layout of n steps needs n bars, the row header and n + 1
    // gaps, so four steps need four bars, the header and five gaps.
    for (const std::size_t n : {8u, 4u, 2u, 1u}) {
        const auto columns = static_cast<float>(n);
        if (width >= kSequencerBarWidth * columns + kSequencerRowHeaderWidth + kSequencerGridSpacingX * (columns + 1)) {
            return n;
        }
    }
    // A region too narrow for one bar still gets one step, so the page arithmetic can divide by
    // the result.
    return 1;
}

// The state must be settled before the widgets are drawn, and the commit taken after them, so an
// edit staged in this frame leaves in this frame. The outcome holds the commit, if there is one,
// and whether the advanced tab is open.
WindowOutcome sequencer_editor_window(gui::Ui& ui, const SequencerSelection& selection, SequencerEditorState& state,
                                      NamedElementList& elements, float available_height) {
    state.shown = true;
    const synth::NodeSpec& module = selection.module;
    // Drops a draft left over from a sequencer that was selected before.
    if (!is_sequencer(module)) {
        state.clear_draft();
        return {};
    }
    // While the preview is blocked or a drag is cancelled the editor is still drawn, but locked:
    // the draft is dropped below, and the cells take no edits because context.editable is false.
    const bool live = !selection.preview_blocked && !drag_cancelled(ui.ctx());
    const SequencerEditorContext context{module, selection.design, selection.session, live};
    if (live) {
        state.sync_baseline(context);
    } else {
        state.clear_draft();
    }
    state.forget_memory_ids(ui);
    ui.set_width(clipped_available_width(ui));

    const std::uint32_t id = module.id.value;
    // The tab row edits state.advanced in place, so the old choice has to be read before the row
    // is drawn.
    const bool was_advanced = state.advanced.contains(id);
    sequencer_editor_tabs(ui, state, elements, id);
    const bool advanced = state.advanced.contains(id);
    if (advanced != was_advanced) reopen_after_drop(ui, context, state);
    gui::separator(ui);
    if (advanced) return {std::nullopt, true};

    const gui::Id area = gui::id_of(std::string_view("sequencer-editor"), id);
    // The height limit is 30 less than the height on offer but not below 80: an offer of 200 gives
    // 170, and an offer of 100 gives 80.
    const auto shown =
        gui::ScrollArea::vertical()
            .id(area)
            .auto_shrink(false, true)  // the body's width is the panel's, never last frame's
            .max_height(std::max(available_height - 30.0f, 80.0f))
            .show(ui, [&](gui::Ui& body) { sequencer_step_editor_body(body, context, state, elements); });
    const gui::Response viewport =
        ui.interact(shown.inner_rect, gui::child_id(area, std::string_view("viewport")), gui::Sense::hover());
    state.scratch_id.assign("sequencer:viewport:");
    fmt::format_to(std::back_inserter(state.scratch_id), "{}", id);
    elements.record(state.scratch_id, viewport);
    if (!live) return {};
    return {state.take_staged_commit(context), false};
}

void sequencer_step_editor_body(gui::Ui& ui, const SequencerEditorContext& context, SequencerEditorState& state,
                                NamedElementList& elements) {
    const float width = clipped_available_width(ui);
    ui.set_width(width);
    const synth::NodeSpec& module = context.module;
    const std::uint32_t id = module.id.value;
    sequencer_control_strip(ui, module, context.design, state, elements, context.editable);
    gui::separator(ui);

    const std::size_t per_page = sequencer_steps_per_page(width);
    const std::size_t steps = sequencer_step_count(module);
    // Rounds up, so 10 steps at 4 a page make 3 pages. The floor of 1 keeps pages - 1 from
    // wrapping round when the step count is 0.
    const std::size_t pages = std::max<std::size_t>((steps + per_page - 1) / per_page, 1);
    std::size_t& page = state.modules[id].page;
    // A wider region holds more steps a page and so has fewer pages: with 16 steps, page 3 at 4 a
    // page becomes page 1 at 8 a page.
    page = std::min(page, pages - 1);
    const std::size_t before = page;
    sequencer_page_selector(ui, state, elements, id, steps, per_page);
    page = std::min(page, pages - 1);
    const SequencerEditorState::PageKey key{per_page, id, page};
    // The selector writes through the same page entry, so the page is compared with its value from
    // before the call. A different page size or module also reopens the draft, while an empty
    // page_key causes no drop.
    if (page != before || (state.page_key && *state.page_key != key)) reopen_after_drop(ui, context, state);
    // Set after the drop, because clear_draft empties page_key.
    state.page_key = key;

    const std::size_t first = page * per_page;
    sequencer_grid_section(ui, context, state, elements, first, std::min(first + per_page, steps));
    ui.add_space(6.0f);
    weak_label(ui, app_catalog(ui.ctx()).lookup(kSequencerHint));
}

void sequencer_grid_section(gui::Ui& ui, const SequencerEditorContext& context, SequencerEditorState& state,
                            NamedElementList& elements, std::size_t first, std::size_t end) {
    const synth::NodeSpec& module = context.module;
    const std::uint32_t id = module.id.value;
    const SequencerGridCells cells{first, end, sequencer_active_steps(module), context.editable,
                                   is_control_sequencer(module)};
    const auto shown = gui::ScrollArea::horizontal()
                           .id(gui::id_of(std::string_view("sequencer-steps"), id))
                           .show(ui, [&](gui::Ui& area) {
                               gui::Grid(gui::id_of(std::string_view("sequencer-grid"), id))
                                   .striped(true)
                                   .min_col_width(kSequencerBarWidth)
                                   .spacing({kSequencerGridSpacingX, kSequencerGridSpacingY})
                                   .show(area, [&](gui::Grid::Rows& rows) {
                                       sequencer_editor_grid_cells(rows, context, cells, state, elements);
                                   });
                           });
    // Inside the editor's vertical scroll area the grid gets only the height
    // the area measured before; claiming the rest lets the area grow to it.
    const float hidden = shown.content_height - shown.inner_rect.height();
    if (hidden > 0.0f) ui.add_space(hidden);
}

void sequencer_editor_grid_cells(gui::Grid::Rows& rows, const SequencerEditorContext& context,
                                 const SequencerGridCells& cells, SequencerEditorState& state,
                                 NamedElementList& elements) {
    const kit::Catalog catalog = app_catalog(rows.ui().ctx());
    const synth::NodeSpec& module = context.module;
    const std::uint32_t id = module.id.value;
    const bool live = cells.live;

    labelled_cell(rows, catalog, "Step", {});
    for (std::size_t step = cells.first; step < cells.end; ++step) {
        rows.cell([&](gui::Ui& cell) {
            state.scratch_text.clear();
            fmt::format_to(std::back_inserter(state.scratch_text), "{}", step + 1);
            // Steps past the active length stay visible and editable, just drawn weaker.
            if (step >= cells.active_length) {
                weak_label(cell, state.scratch_text);
            } else {
                gui::label(cell, state.scratch_text);
            }
        });
    }
    rows.end_row();

    for (std::size_t row = 0; row < sequencer_row_count(module); ++row) {
        // The header runs first because its fields can change the range and it repairs an unusable
        // one. The bars then use a copy, so the whole row is drawn with one scale.
        rows.cell([&](gui::Ui& cell) { sequencer_row_header(cell, state, elements, module, row); });
        const SequencerViewRange view = state.row_range(module, row);
        for (std::size_t step = cells.first; step < cells.end; ++step) {
            rows.cell([&](gui::Ui& cell) {
                cell.push_id(
                    gui::id_of(std::string_view("sequencer-value-cell"), id, row, step).value(), [&](gui::Ui& inner) {
                        sequencer_step_cell(inner, elements, state, module, row, step, view, cells.active_length, live);
                    });
            });
        }
        rows.end_row();
    }
    // A step sequencer's grid ends here: gate, time and mode are per-stage parameters shown for a
    // control sequencer.
    if (!cells.show_stage_controls) return;

    labelled_cell(rows, catalog, "Gate", "Gate fraction of each stage · external clock owns gate width");
    for (std::size_t step = cells.first; step < cells.end; ++step) {
        rows.cell([&](gui::Ui& cell) {
            cell.push_id(gui::id_of(std::string_view("sequencer-gate-cell"), id, step).value(), [&](gui::Ui& inner) {
                inner.vertical([&](gui::Ui& v) { sequencer_gate_cell(v, state, elements, module, step, live); });
            });
        });
    }
    rows.end_row();
    labelled_cell(rows, catalog, "Time ×", "Stage duration multiplier · latched when the stage starts");
    for (std::size_t step = cells.first; step < cells.end; ++step) {
        rows.cell([&](gui::Ui& cell) {
            cell.push_id(gui::id_of(std::string_view("sequencer-time-cell"), id, step).value(),
                         [&](gui::Ui& inner) { sequencer_time_cell(inner, state, elements, module, step, live); });
        });
    }
    rows.end_row();
    labelled_cell(rows, catalog, "Mode", {});
    for (std::size_t step = cells.first; step < cells.end; ++step) {
        rows.cell([&](gui::Ui& cell) {
            cell.push_id(gui::id_of(std::string_view("sequencer-mode-cell"), id, step).value(),
                         [&](gui::Ui& inner) { sequencer_mode_cell(inner, state, elements, module, step, live); });
        });
    }
    rows.end_row();
}

}  // namespace orrin::vale::workbench
