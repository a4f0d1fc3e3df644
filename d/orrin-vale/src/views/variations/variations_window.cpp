/*
 * Shows the window for generating variations of the current design: a form for seed, amount and
 * count, a filtered list of controls with their ranges, and the resulting candidates. The outer
 * variations_window syncs the form with the design, takes a VariationsWindowInput from the state
 * and passes both down. Widgets edit VariationForm in place, while generating, applying and
 * exporting are queued as actions. Because the input is taken before the widgets run, a newly
 * clicked candidate's changes appear in the text on the next frame.
 */
#include "orrin/vale/views/variations/variations_window.hpp"

#include <algorithm>
#include <string>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/state/variations.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/toolbar/menus.hpp"
#include "orrin/vale/workbench/graph/pickers.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

// Row height that show_rows uses to work out which rows are in view. control_row's cell takes the
// same value as its minimum height, and the two must stay equal for the scroll position to match
// what is drawn.
constexpr float kControlPitch = 46.0f;
// Indexed by the design's quality as a number, so the order must follow that enum.
constexpr std::string_view kQualities[] = {"X1", "X2", "X4"};

gui::Response small_label(gui::Ui& ui, std::string_view text, float size) {
    return gui::label(ui, text, gui::LabelOptions{.size = size});
}

// The text is edited as typed, with no parsing or range check here. The id serves both as the
// widget's identity and as the recorded element name, so it has to be unique in the window.
void form_field(gui::Ui& row, std::string_view caption, std::string& text, float width, std::string_view id,
                VariationsWindowOutput out) {
    small_label(row, ui::app_text(row.ctx(), caption), 11.5f);
    const gui::TextEditOutput field =
        gui::text_edit(row, text, gui::TextEditOptions{.id = gui::id_of(id), .desired_width = width});
    out.elements.record(id, field.response);
}

void control_row(gui::Ui& ui, VariationControlRow& row, const std::optional<std::string>& caption,
                 VariationsWindowOutput out) {
    gui::Context& ctx = ui.ctx();
    const kit::Theme theme = kit::theme_for_ui(ui);
    // Names the row's elements by node and by the last word of its search text: node 7 with a text
    // ending in "cutoff" gives "7:cutoff". Without a space rfind returns npos, which wraps to 0
    // when 1 is added, so the whole text is used.
    const std::string suffix =
        std::to_string(row.key.node.value) + ":" + std::string(row.search.substr(row.search.rfind(' ') + 1));
    ui.horizontal([&](gui::Ui& line) {
        const gui::Response vary = gui::checkbox(line, row.vary, ui::app_text(ctx, "Vary"));
        out.elements.record_owned("variation-vary:" + suffix, vary);
        // Keeps 315 units for the Min and Max fields and gives the label the rest, but at least
        // 160: 500 units available leave 185, and 400 leave 160.
        const float cell = std::max(line.available_width() - 315.0f, 160.0f);
        line.scope(gui::UiBuilder{}, [&](gui::Ui& in) {
            in.set_width(cell);
            gui::Response label = gui::label(in, row.label, gui::LabelOptions{.wrap = gui::LabelWrap::Truncate});
            // The label may be cut to fit its cell, so the tooltip carries the full text.
            gui::on_hover_text(in, label, row.label);
        });
        small_label(line, ui::app_text(ctx, "Min"), 11.0f);
        const gui::TextEditOutput min =
            gui::text_edit(line, row.minimum,
                           gui::TextEditOptions{.id = gui::id_of("variation-min:" + suffix), .desired_width = 76.0f});
        out.elements.record_owned("variation-min:" + suffix, min.response);
        small_label(line, ui::app_text(ctx, "Max"), 11.0f);
        const gui::TextEditOutput max =
            gui::text_edit(line, row.maximum,
                           gui::TextEditOptions{.id = gui::id_of("variation-max:" + suffix), .desired_width = 76.0f});
        out.elements.record_owned("variation-max:" + suffix, max.response);
    });
    if (caption) small_label(ui, *caption, 10.5f);
    // Read after the row and its caption are laid out, so the dividing line falls below both.
    const gui::Rect used = ui.min_rect();
    ui.painter().line_segment({used.min.x, used.max.y}, {used.max.x, used.max.y},
                              gui::Stroke{1.0f, gui::linear_multiply(theme.border, 0.45f)});
}

void batch_part(gui::Ui& ui, const VariationsWindowInput& input, const VariationBatchView& batch, VariationForm& form,
                VariationsWindowOutput out) {
    gui::Context& ctx = ui.ctx();
    gui::separator(ui);
    const std::size_t count = batch.change_counts.size();
    // A batch made from an earlier design stays readable. It gets this warning, and the Apply
    // button below is disabled through the same flag.
    if (count > 0 && !batch.current) {
        gui::label(ui, ui::app_text(ctx, "The design changed. Generate again before applying a candidate."),
                   gui::LabelOptions{.color = kit::theme_for_ui(ui).warning});
    }
    // Resolved by the same function as in VariationsWindowInput::of, so the highlighted candidate
    // is the one whose changes are listed below.
    const std::uint64_t selected = variation_selected_candidate(form.selected, count);
    ui.horizontal_wrapped([&](gui::Ui& row) {
        for (std::size_t i = 0; i < count; ++i) {
            // People see candidates counted from 1, while the form and the element names count
            // from 0: the first one reads 1 and is recorded as "variation-candidate:0".
            const std::string index = std::to_string(i + 1);
            const std::string changes = std::to_string(batch.change_counts[i]);
            const kit::MessageArg args[]{{"index", index}, {"count", changes}};
            const gui::Response r =
                gui::selectable(row, i == selected, ui::app_text_format(ctx, "{index} · {count} changes", args));
            out.elements.record_owned("variation-candidate:" + std::to_string(i), r);
            if (r.clicked()) {
                // Both fields take the zero-based index. A click on the candidate already selected
                // sets pending_selection again.
                form.selected = i;
                form.pending_selection = i;
            }
        }
    });
    ui.horizontal([&](gui::Ui& row) {
        dialog_action_button(row, out.actions, out.elements, ui::app_text(ctx, "Apply candidate"), "variation-apply",
                             131, 0, batch.current, actions::ApplyVariationCandidate{});
        // Depends on the preview job alone, not on batch.current as Apply does.
        dialog_action_button(row, out.actions, out.elements, ui::app_text(ctx, "Export candidate preview"),
                             "variation-export", 61, 1, !input.preview_running, actions::ExportCandidatePreview{});
        const std::string seed = std::to_string(batch.seed);
        const std::string rate = std::to_string(batch.sample_rate);
        const kit::MessageArg args[]{{"seed", seed}, {"rate", rate}};
        small_label(row, ui::app_text_format(ctx, "Generated with seed {seed} at {rate} Hz", args), 11.0f);
    });
    gui::Frame box;
    box.inner_margin = {8.0f, 8.0f, 6.0f, 6.0f};
    box.corner_radius = gui::CornerRadius::same(6);
    box.show(ui, [&](gui::Ui& inner) {
        // The height is capped and the rest scrolls, so a candidate with many changes can't
        // outgrow the space the body reserves for this part.
        gui::ScrollArea::vertical()
            .id_salt(gui::id_of("variation-changes").value())
            .max_height(100.0f)
            .show(inner, [&](gui::Ui& area) {
                area.set_min_width(area.available_width());
                gui::label(area, batch.change_text);
            });
    });
}

}  // namespace

// Builds the line under a control with its present value, unit and scale. It gives nothing when
// the node is no longer in the design or its kind has no such parameter, and the row is then drawn
// without a caption.
std::optional<std::string> variation_row_caption(const kit::Catalog& catalog, const synth::Patch& design,
                                                 const synth::ParameterKey& key) {
    namespace pc = synth::parameter_catalog;
    const auto node = std::ranges::find_if(design.nodes, [&](const synth::NodeSpec& n) { return n.id == key.node; });
    if (node == design.nodes.end()) return std::nullopt;
    const auto descriptors = pc::descriptors(pc::key_of(node->kind));
    const auto descriptor = std::ranges::find_if(
        descriptors, [&](const synth::ParameterDescriptor& d) { return d.parameter == key.parameter; });
    if (descriptor == descriptors.end()) return std::nullopt;
    // A parameter that isn't stored shows the descriptor's default, and its precision is then
    // taken from the node's parameter map.
    const std::optional<synth::MappingValue> stored = node->parameters.get(key.parameter);
    const bool binary64 =
        stored ? stored->is_binary64() : node->parameters.precision() == synth::MapPrecision::Binary64;
    // The value is widened to double for both precisions, so the flag has to travel with it: a
    // binary32 0.1 widens to about 0.10000000149, which is not the text to show for it.
    const std::string value =
        workbench::shortest_text(stored ? stored->widened() : double{descriptor->default_value}, binary64);
    const std::string unit = descriptor->unit == synth::ParameterUnit::Choice
                                 ? std::string(catalog.lookup("Count"))
                                 : workbench::descriptor_unit_label(catalog, *descriptor);
    // A scale that is neither linear nor logarithmic is shown as Integer.
    const std::string_view scale = descriptor->scale == synth::ParameterScale::Linear        ? "Linear"
                                   : descriptor->scale == synth::ParameterScale::Logarithmic ? "Logarithmic"
                                                                                             : "Integer";
    const std::string_view scale_name = catalog.lookup(scale);
    const kit::MessageArg args[] = {
        {"param", catalog.lookup(descriptor->label)}, {"value", value}, {"unit", unit}, {"scale", scale_name}};
    // Two templates are used so that a control without a unit doesn't leave an empty gap between
    // two separators.
    return kit::catalog_format::format_message(
        catalog.lookup(unit.empty() ? "{param} \u00b7 current {value} \u00b7 {scale}"
                                    : "{param} \u00b7 current {value} \u00b7 {unit} \u00b7 {scale}"),
        args);
}

// Gathers what the window reads in one frame. It needs a current edit with a patch, since the
// patch is dereferenced without a test.
VariationsWindowInput VariationsWindowInput::of(const AppState& state) {
    VariationsWindowInput in;
    in.preview_rate = state.preview_rate;
    in.quality = static_cast<std::uint8_t>(state.edit.current().patch()->document.quality);
    in.busy = state.background_job.has_value();
    in.preview_running = state.preview_job.has_value();
    // Points into the patch of the current edit and doesn't own it, so the input is meant for the
    // frame that built it and must not be kept across a design change.
    in.design = &state.edit.current().patch()->document;
    if (const auto& batch = state.variation_batch) {
        VariationBatchView view;
        // One count for each candidate in the batch's own order, so an index means the same
        // candidate in both lists.
        for (const auto& candidate : batch->candidates) view.change_counts.push_back(candidate.changes.size());
        // Another kind of request leaves the seed and the rate at the view's defaults.
        if (const auto* request = std::get_if<sound_design::SharedVariationRequest>(&batch->request)) {
            view.seed = (*request)->seed;
            view.sample_rate = (*request)->sample_rate;
        }
        // The first candidate's edit speaks for the whole batch. The empty test has to come first,
        // because front() on an empty list is undefined.
        view.current = !batch->candidates.empty() && state.edit.accepts(batch->candidates.front().edit);
        const VariationForm& form = state.panels.variations;
        const std::uint64_t selected = variation_selected_candidate(form.selected, batch->candidates.size());
        for (const std::string& line : variation_candidate_lines(batch->candidates, selected)) {
            if (!view.change_text.empty()) view.change_text += '\n';
            view.change_text += line;
        }
        in.batch = std::move(view);
    }
    return in;
}

// An index past the end gives no lines, while a candidate without changes gives one fixed line, so
// the two cases can be told apart.
std::vector<std::string> variation_candidate_lines(std::span<const sound_design::VariationCandidate> candidates,
                                                   std::uint64_t index) {
    if (index >= candidates.size()) return {};
    const auto& changes = candidates[index].changes;
    if (changes.empty()) return {std::string(workbench::kCandidatePreservesText)};
    std::vector<std::string> lines;
    lines.reserve(changes.size());
    for (const auto& change : changes) {
        lines.push_back(workbench::variation_change_line(change.key.node.value, change.key.parameter, change.previous,
                                                         change.value));
    }
    return lines;
}

std::string variation_preview_line(gui::Context& ctx, const VariationsWindowInput& input, const VariationForm& form) {
    const std::string rate = std::to_string(input.preview_rate);
    // Counts every ticked row, including those the filter hides at the moment.
    const std::string count = std::to_string(
        std::count_if(form.rows.begin(), form.rows.end(), [](const VariationControlRow& r) { return r.vary; }));
    // Values of 2 and above read as X4, which keeps an unexpected quality inside the table.
    const std::string_view quality = kQualities[std::min<std::size_t>(input.quality, 2)];
    const kit::MessageArg args[]{{"rate", rate}, {"quality", quality}, {"count", count}};
    return ui::app_text_format(ctx, "Preview: {rate} Hz · {quality} quality · {count} controls selected", args);
}

void variations_window_body(gui::Ui& ui, const VariationsWindowInput& input, VariationForm& form,
                            VariationsWindowOutput out) {
    gui::Context& ctx = ui.ctx();
    ui.set_item_spacing({ui.spacing().item_spacing.x, 7.0f});
    gui::label(ui,
               ui::app_text(ctx,
                            "Choose the controls to vary and their physical ranges. Other controls and sources "
                            "stay fixed."),
               gui::LabelOptions{.size = 11.5f, .wrap = gui::LabelWrap::Wrap});
    gui::Frame box;
    box.inner_margin = {10.0f, 10.0f, 8.0f, 8.0f};
    box.corner_radius = gui::CornerRadius::same(6);
    box.stroke = gui::Stroke{1.0f, kit::theme_for_ui(ui).border};
    box.show(ui, [&](gui::Ui& inner) {
        inner.horizontal([&](gui::Ui& row) {
            row.set_item_spacing({8.0f, row.spacing().item_spacing.y});
            form_field(row, "Seed", form.seed, 168.0f, "variation-seed", out);
            form_field(row, "Amount (0–1)", form.amount, 56.0f, "variation-amount", out);
            form_field(row, "Candidates", form.candidates, 42.0f, "variation-count", out);
            dialog_action_button(row, out.actions, out.elements, ui::app_text(ctx, "Generate from current design"),
                                 "variation-generate", 114, 0, !input.busy, actions::GenerateVariations{});
        });
    });
    small_label(ui, variation_preview_line(ctx, input, form), 11.0f);
    // Space kept free below the list. A batch needs the most and takes precedence over the busy
    // line; otherwise a small margin is enough.
    const float reserve = input.batch ? 215.0f : (input.busy ? 28.0f : 6.0f);
    // Measured before the filter line is drawn, which is why 34 is taken off again for the list.
    // With 500 units left and a batch present, the picker gets 285 and the list at most 251.
    const float picker = std::max(ui.available_size().y - reserve, 160.0f);
    ui.horizontal([&](gui::Ui& row) {
        small_label(row, ui::app_text(ctx, "Find a control"), 11.5f);
        const gui::TextEditOutput filter =
            gui::text_edit(row, form.filter,
                           gui::TextEditOptions{.id = gui::id_of("variation-filter"),
                                                .desired_width = std::max(row.available_width(), 180.0f)});
        out.elements.record("variation-filter", filter.response);
    });
    // Split after the filter field has run, so typed text narrows the list in the same frame.
    const std::vector<std::string> terms = variation_filter_terms(form.filter);
    const kit::Catalog catalog = workbench::app_catalog(ctx);
    // Holds positions in form.rows, not copies, so edits in a filtered list reach the right row.
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < form.rows.size(); ++i) {
        if (variation_row_listed(form.rows[i], terms)) listed.push_back(i);
    }
    gui::ScrollArea::vertical()
        .id_salt(gui::id_of("variation-targets").value())
        .max_height(std::max(picker - 34.0f, 120.0f))
        .auto_shrink(false, true)
        .show_rows(ui, kControlPitch, listed.size(), [&](gui::Ui& rows, std::size_t first, std::size_t end) {
            // The range covers the rows in view, so captions are built for those and not for the
            // full list.
            for (std::size_t i = first; i < end; ++i) {
                VariationControlRow& row = form.rows[listed[i]];
                // Mixes the node id with the row's place in form.rows and not its place in the
                // filtered list, so a control keeps its identity while the filter changes. Node 3
                // at place 5 gives 196608 ^ 5 = 196613 before the name is mixed in.
                rows.push_id(
                    gui::id_of("variation-target").value() ^ (std::uint64_t{row.key.node.value} << 16) ^ listed[i],
                    [&](gui::Ui& in) {
                        in.vertical([&](gui::Ui& cell) {
                            cell.set_min_height(kControlPitch);
                            control_row(cell, row,
                                        input.design != nullptr ? variation_row_caption(catalog, *input.design, row.key)
                                                                : std::nullopt,
                                        out);
                        });
                    });
            }
        });
    if (input.busy) small_label(ui, ui::app_text(ctx, "Preparing design…"), 11.5f);
    if (input.batch) batch_part(ui, input, *input.batch, form, out);
}

void variations_window(gui::Context& ctx, const VariationsWindowInput& input, VariationForm& form,
                       VariationsWindowOutput out) {
    if (!form.open) return;
    const gui::Rect screen = ctx.screen_rect();
    // The lower bounds equal the minimum size set below, so on a small screen the maximum can't
    // fall under the minimum: a width of 600 gives 580, not 536.
    const gui::Vec2 max{std::max(screen.width() - 64.0f, 580.0f), std::max(screen.height() - 96.0f, 360.0f)};
    const auto shown = gui::Window(gui::id_of("variations-window"), ui::app_key_text(ctx, "design.variations"))
                           .default_size({760.0f, 520.0f})
                           .min_size({580.0f, 360.0f})
                           .max_size(max)
                           .open(&form.open)
                           .show(ctx, [&](gui::Ui& ui) { variations_window_body(ui, input, form, out); });
    if (shown) out.elements.record("variations-window", shown->response);
}

void variations_window(gui::Context& ctx, AppState& state, std::vector<AppAction>& actions) {
    VariationForm& form = state.panels.variations;
    // The request is cleared as it is read, so it opens the window once. If it stayed set, a
    // closed window would come back on the next frame.
    if (std::exchange(state.windows.variations_open, false)) form.open = true;
    if (!form.open) return;
    // Has to come before the input is taken and the rows are drawn, so that both work from the
    // synced controls.
    sync_variation_controls(state);
    variations_window(ctx, VariationsWindowInput::of(state), form, {actions, state.elements});
}

}  // namespace orrin::vale::app
