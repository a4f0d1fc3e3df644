/*
 * Holds the sequencer editor's model rules, its draft state and the widgets that draw and edit
 * step values. A bar drag lives in state.preview until release, while number fields, choices and
 * mode buttons act at once; both paths end in stage_step_value, which checks a change and adds it
 * to the staged list. sync_baseline ties the draft to one module and session revision, and
 * take_staged_commit moves the list out as a commit. The module itself is read but not written
 * here, so bars show a staged change once the module carries it. View ranges and pages share the
 * state but cause no commit.
 */
#include "orrin/vale/workbench/sequencer_editor/grid.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "orrin/base/shortest_digits.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/exact_entry.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using synth::ParameterCode;
using synth::ParameterId;

namespace {

bool module_binary64(const synth::NodeSpec& module) noexcept {
    return module.parameters.precision() == synth::MapPrecision::Binary64;
}

const synth::ParameterDescriptor* record_of(const synth::NodeSpec& module, ParameterId parameter) noexcept {
    return synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(module.kind), parameter);
}

double current_of(const synth::NodeSpec& module, ParameterId parameter) {
    const auto value = parameter_value_or_default(module, parameter);
    return value ? widened(*value) : 0.0;
}

// "{prefix}:{a}:{b}…" into `out`.
template <class... Keys>
const std::string& templated_id(std::string& out, std::string_view prefix, const Keys&... keys) {
    // The text is built in the caller's string: the prefix "sequencer:bar" with 7, 0 and 3 gives
    // "sequencer:bar:7:0:3". The returned reference is that same string, so it holds until the
    // string is next written.
    out.assign(prefix);
    ((fmt::format_to(std::back_inserter(out), ":{}", keys)), ...);
    return out;
}

bool has_cable_into(const synth::Patch& design, std::uint32_t module, std::uint8_t port) noexcept {
    return std::ranges::any_of(design.cables, [&](const synth::Cable& cable) {
        return cable.to.node.value == module && cable.to.port == port;
    });
}

}  // namespace

// ---- Model ----

bool SequencerViewRange::usable() const noexcept {
    // The last test catches finite ends whose distance overflows, such as -1e308 and 1e308, since
    // the bars divide by that distance. The comparison before it rejects an empty range like 5 to
    // 5.
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum && std::isfinite(maximum - minimum);
}

bool is_control_sequencer(const synth::NodeSpec& module) noexcept {
    return module.kind.code() == synth::NodeKindCode::ControlSequencer;
}

std::size_t sequencer_row_count(const synth::NodeSpec& module) noexcept { return is_control_sequencer(module) ? 3 : 1; }

std::size_t sequencer_step_count(const synth::NodeSpec& module) noexcept {
    if (is_control_sequencer(module)) return std::min<std::size_t>(module.kind.count().value_or(0), kSequencerMaxSteps);
    return module.kind.code() == synth::NodeKindCode::StepSequencer ? kSequencerMaxSteps : 0;
}

std::optional<ParameterId> sequencer_step_parameter(const synth::NodeSpec& module, std::size_t row, std::size_t step) {
    if (row >= sequencer_row_count(module) || step >= sequencer_step_count(module)) return std::nullopt;
    if (is_control_sequencer(module)) {
        // The row is added to the StageValue1 code, so the codes of the three value rows have to
        // stay consecutive; the step goes into the parameter's index.
        const auto code = static_cast<ParameterCode>(static_cast<std::uint8_t>(ParameterCode::StageValue1) + row);
        return ParameterId{code, static_cast<std::uint8_t>(step)};
    }
    const auto rows = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(module.kind));
    // The step parameters come after the first three records: step 0 is record 3, step 7 is record
    // 10. A shorter list gives no parameter instead of a read past the end.
    if (step + 3 >= rows.size()) return std::nullopt;
    return rows[step + 3].parameter;
}

// Starts from a fixed range and only widens it, so a step sequencer whose highest step is 15 gets
// -12 to 15, and one with small values keeps -12 to 12. It gives a row its first view range and is
// also what the fit button restores.
SequencerViewRange sequencer_value_extent(const synth::NodeSpec& module, std::size_t row) {
    SequencerViewRange range =
        is_control_sequencer(module) ? SequencerViewRange{-1.0, 1.0} : SequencerViewRange{-12, 12};
    for (std::size_t step = 0; step < sequencer_step_count(module); ++step) {
        const auto parameter = sequencer_step_parameter(module, row, step);
        if (!parameter) continue;
        const double value = current_of(module, *parameter);
        // An infinite value would make the range unusable, so it has no say in the extent.
        if (!std::isfinite(value)) continue;
        range.minimum = std::min(range.minimum, value);
        range.maximum = std::max(range.maximum, value);
    }
    return range;
}

std::size_t sequencer_active_steps(const synth::NodeSpec& module) {
    // A length of 7.9 counts as 7 steps, and 0.5 as none.
    const double length = std::trunc(current_of(module, ParameterId{ParameterCode::Length}));
    // The negated test also sends NaN to 0; written as length <= 0.0 it would let NaN through to
    // the cast below.
    if (!(length > 0.0)) return 0;
    return static_cast<std::size_t>(std::min(length, static_cast<double>(kSequencerMaxSteps)));
}

// Screen y grows downward, so the fraction is taken off the bottom edge. With a view of -12 to 12
// and a bar from y 0 to y 100, the zero line lies at 50 and a value of 6 at 25.
BarLines sequencer_bar_lines(gui::Rect bar, double shown, SequencerViewRange view) noexcept {
    const double span = view.maximum - view.minimum;
    const double h = static_cast<double>(bar.max.y) - static_cast<double>(bar.min.y);
    const auto at = [&](double value) {
        double f = (value - view.minimum) / span;
        // A value outside the view, or a zero line outside it, sticks to the nearer edge. A span
        // of 0 can give 0 / 0, and that NaN is put at the bottom because clamp would pass it on.
        f = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
        return static_cast<float>(static_cast<double>(bar.max.y) - f * h);
    };
    return {at(0.0), at(shown)};
}

void plain_shortest_decimal(double value, std::string& out) {
    out.clear();
    if (!std::isfinite(value)) {
        out.assign(std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf"));
        return;
    }
    const ShortestDigits digits = shortest_digits(value);
    out.resize(plain_decimal_size(digits));
    out.resize(static_cast<std::size_t>(write_plain_decimal(digits, out.data()) - out.data()));
}

std::string sequencer_bar_hover_text(const kit::Catalog& catalog, std::size_t step, double value,
                                     SequencerViewRange view) {
    std::string number, shown, low, high;
    number = fmt::format("{}", step + 1);
    plain_shortest_decimal(value, shown);
    plain_shortest_decimal(view.minimum, low);
    plain_shortest_decimal(view.maximum, high);
    const kit::MessageArg args[] = {{"step", number}, {"value", shown}, {"min", low}, {"max", high}};
    return kit::catalog_format::format_message(
        catalog.lookup("Step {step} · {value}\nView {min} … {max} · drag to preview, release to apply; exact number "
                       "below"),
        args);
}

// Turns a stored mode into a whole number without an undefined cast: NaN and values up to 0 give
// 0, 1.9 gives 1, and values from 2 to the 64th upward saturate.
std::uint64_t sequencer_mode_of(double mode) noexcept {
    if (!(mode > 0.0)) return 0;
    if (mode >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(mode);
}

std::string_view sequencer_mode_text(double mode) noexcept {
    const std::uint64_t m = sequencer_mode_of(mode);
    if (m >= 2) return "Stop";
    return m == 1 ? "Skip" : "Play";
}

// Pages count from 0 and labels from 1: with 10 steps at 4 a page, page 1 reads 5–8 and page 2 is
// cut to 9–10.
void sequencer_page_label(std::string& out, std::size_t page, std::size_t per_page, std::size_t step_count) {
    out.clear();
    fmt::format_to(std::back_inserter(out), "{}–{}", page * per_page + 1, std::min(step_count, (page + 1) * per_page));
}

// Gives an index that is valid for count labels, a count of 0 aside. With 3 labels, 1.7 shows
// label 1, 9 shows label 2, and NaN or a negative value shows label 0.
std::size_t sequencer_choice_shown(double value, std::size_t count) noexcept {
    if (count == 0) return 0;
    if (!(value > 0.0)) return 0;
    return static_cast<std::size_t>(std::min(std::trunc(value), static_cast<double>(count - 1)));
}

// ---- State ----

bool SequencerEditorState::stage_step_value(const synth::NodeSpec& module, ParameterId parameter,
                                            const ParameterValue& value) {
    const synth::ParameterDescriptor* record = record_of(module, parameter);
    if (record == nullptr) return false;
    const double v = widened(value);
    if (!std::isfinite(v) || is_double(value) != module_binary64(module)) return false;
    // A value out of range is refused here, not clamped; the bar drag clamps before it calls.
    if (v < static_cast<double>(record->minimum) || v > static_cast<double>(record->maximum)) return false;
    const auto current = parameter_value_or_default(module, parameter);
    if (current && *current == value) return false;
    // One entry is kept per control, so a second change to it replaces the first instead of both
    // reaching the commit.
    const auto found = std::ranges::find_if(
        staged, [&](const ParameterChange& change) { return change.parameter.same_control(parameter); });
    if (found != staged.end()) {
        found->value = value;
    } else {
        staged.push_back({parameter, value});
    }
    return true;
}

// A running drag has priority over the module's value. The last fallback is a 0 in the module's
// own precision, so the result fits the module even when it has no value for the parameter.
ParameterValue SequencerEditorState::shown_value(const synth::NodeSpec& module, ParameterId parameter) const {
    if (preview && preview->parameter.same_control(parameter)) return preview->value;
    return parameter_value_or_default(module, parameter).value_or(in_precision(0.0, module_binary64(module)));
}

// Drops the whole draft and raises reset. There is no Ui here, so the queued field ids stay in
// forget_ids until forget_memory_ids runs; a caller that goes on drawing in the same frame calls
// it next.
void SequencerEditorState::clear_draft() noexcept {
    preview.reset();
    edited.reset();
    baseline.reset();
    exact_memory.reset();
    page_key.reset();
    staged.clear();
    reset = true;
}

// Keeps the present draft while it still refers to the same module, kind and revision and the
// session accepts its baseline, and starts a new one otherwise. Calling it once a frame leaves a
// valid drag alone.
void SequencerEditorState::sync_baseline(const SequencerEditorContext& context) {
    const synth::NodeSpec& module = context.module;
    const auto kind = synth::parameter_catalog::key_of(module.kind);
    const std::uint64_t revision = context.session.revision();
    const bool same_key = edited && edited->revision == revision && edited->module == module.id.value &&
                          edited->kind.kind == kind.kind && edited->kind.setting == kind.setting;
    // A drag remembers the value it began from. If the module's value has changed since, or is
    // gone, the drag is dropped with the rest of the draft.
    const bool preview_holds = !preview || parameter_value_or_default(module, preview->parameter) == preview->at_start;
    if (same_key && baseline && context.session.accepts(*baseline) && preview_holds) return;
    clear_draft();
    // Must follow clear_draft, which empties both fields set here.
    edited = EditedKey{kind, revision, module.id.value};
    baseline.emplace(context.session.begin(kAuthoringBaseline));
}

// Does nothing until reset is raised. Then it makes the gui forget the number fields queued by
// sequencer_exact_cell and takes the keyboard focus from them; the fields queue their ids again
// when they are next drawn.
void SequencerEditorState::forget_memory_ids(gui::Ui& ui) {
    if (!reset) return;
    for (const gui::Id id : forget_ids) {
        gui::DragValue::forget(ui.ctx(), id);
        if (ui.ctx().has_focus(id)) ui.ctx().surrender_focus(id);
    }
    forget_ids.clear();
    reset = false;
}

// Gives out the staged changes once. With no baseline, or one the session no longer accepts, it
// returns nothing and leaves the list as it is; sync_baseline then clears it on the next live
// frame.
std::optional<SequencerCommit> SequencerEditorState::take_staged_commit(const SequencerEditorContext& context) {
    if (staged.empty() || !baseline || !context.session.accepts(*baseline)) return std::nullopt;
    SequencerCommit commit{*baseline, std::move(staged), context.session.revision(), context.module.id.value};
    staged.clear();
    exact_memory.reset();
    // The flag waits for the next forget_memory_ids call, which the window makes before it draws
    // the fields again.
    reset = true;
    return commit;
}

// The extent is computed when a row is first seen and then kept, so the scale doesn't jump as step
// values change. The reference lets the row header write the user's own range into the state.
SequencerViewRange& SequencerEditorState::row_range(const synth::NodeSpec& module, std::size_t row) {
    auto& rows = modules[module.id.value].rows;
    const auto found = rows.find(row);
    if (found != rows.end()) return found->second;
    return rows.emplace(row, sequencer_value_extent(module, row)).first->second;
}

// ---- Bars ----

gui::Response sequencer_step_grid(gui::Ui& ui, NamedElementList& elements, SequencerEditorState& state,
                                  const synth::NodeSpec& module, std::size_t row, std::size_t step,
                                  SequencerViewRange view, float bar_height, bool active, bool editable) {
    // Draws one bar and runs its drag: a press inside starts a preview, movement sets the
    // preview's value, and release stages it. The pointer is read from the input state and not
    // from the response, so the drag goes on when the pointer leaves the bar.
    const std::uint32_t id = module.id.value;
    const std::string& element = templated_id(state.scratch_id, "sequencer:bar", id, row, step);
    gui::Response r = ui.allocate_exact_size({kSequencerBarWidth, bar_height},
                                             editable ? gui::Sense::click_and_drag() : gui::Sense::hover());
    elements.record(element, r);
    const gui::Rect bar = r.rect;
    const auto parameter = sequencer_step_parameter(module, row, step);
    if (!parameter) return r;
    const auto mine = [&] { return state.preview && state.preview->parameter.same_control(*parameter); };
    // The drag computes its value from the bar's rectangle at the press. If the layout has moved
    // the bar since, those numbers no longer fit the screen, and the draft is dropped.
    if (mine() && state.preview->bar != bar) {
        state.clear_draft();
        state.forget_memory_ids(ui);
    }
    const auto [pointer, origin, pressed, down] = ui.ctx().input([](const gui::InputState& in) {
        return std::tuple{in.pointer.latest_pos, in.pointer.press_origin,
                          in.pointer.button_pressed(gui::PointerButton::Primary),
                          in.pointer.button_down(gui::PointerButton::Primary)};
    });
    if (editable) {
        if (!state.preview && pressed && origin && bar.contains(*origin)) {
            state.exact_memory.reset();
            const ParameterValue current = state.shown_value(module, *parameter);
            // The preview begins with its value and start value equal, and keeps its own copy of
            // view and rectangle, so the scale holds still for the whole drag.
            state.preview = SequencerPreview{current, current, view, bar, *parameter, pointer.value_or(*origin), false};
        }
        if (mine()) {
            SequencerPreview& preview = *state.preview;
            // With no pointer position there is no value to follow, so the drag is cancelled, not
            // staged.
            if (!pointer) {
                state.clear_draft();
            } else {
                // Until the pointer leaves the press point the value is the one
                // at the press, so a click stages nothing.
                preview.moved = preview.moved || *pointer != preview.press;
                if (preview.moved) {
                    const double h = static_cast<double>(preview.bar.max.y) - static_cast<double>(preview.bar.min.y);
                    // Inverse of sequencer_bar_lines: for a bar from y 100 to y 200, a pointer at
                    // 125 gives 0.75, which is 6 in a view of -12 to 12. Above or below the bar
                    // the result stays at the end of the view.
                    double f = (static_cast<double>(preview.bar.max.y) - static_cast<double>(pointer->y)) / h;
                    f = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
                    const double value = preview.view.minimum + f * (preview.view.maximum - preview.view.minimum);
                    if (const synth::ParameterDescriptor* record = record_of(module, *parameter)) {
                        // The view may be wider than the parameter's range, so the value is
                        // brought into that range; stage_step_value would refuse it otherwise. If
                        // no value comes back, the last one stays.
                        if (auto clamped = clamp_to_catalog_range(*record, module_binary64(module), value)) {
                            preview.value = *clamped;
                        }
                    }
                }
                if (!down) {
                    // preview refers into state.preview, so the value has to be copied before the
                    // reset destroys it.
                    const ParameterValue value = preview.value;
                    state.preview.reset();
                    state.stage_step_value(module, *parameter, value);
                }
            }
        }
    }

    const double shown = widened(state.shown_value(module, *parameter));
    const kit::Theme theme = kit::Theme::from_style(ui.style());
    const auto& visuals = ui.style().visuals;
    gui::Painter& painter = ui.painter();
    painter.rect_filled(bar, gui::CornerRadius::same(3), visuals.extreme_bg_color);
    const BarLines lines = sequencer_bar_lines(bar, shown, view);
    // The fill runs between the zero line and the value line. Taking the smaller y as the top lets
    // a negative value hang below zero without an inverted rectangle.
    const gui::Rect fill{{bar.min.x + 3.0f, std::min(lines.zero_y, lines.value_y)},
                         {bar.max.x - 3.0f, std::max(lines.zero_y, lines.value_y)}};
    painter.rect_filled(fill, gui::CornerRadius::same(2), active ? theme.accent : visuals.widgets.inactive.fill);
    painter.line_segment({bar.min.x, lines.zero_y}, {bar.max.x, lines.zero_y}, {1.0f, theme.text});
    painter.line_segment({bar.min.x, lines.value_y}, {bar.max.x, lines.value_y},
                         {2.0f, active ? visuals.selection.stroke.color : theme.text});
    if (r.hovered || mine()) {
        painter.rect_stroke(bar, gui::CornerRadius::same(3), visuals.selection.stroke, gui::StrokeKind::Inside);
    }
    if (r.hovered) {
        gui::on_hover_text(ui, r, sequencer_bar_hover_text(app_catalog(ui.ctx()), step, shown, view));
    }
    return r;
}

// Shows a parameter as a number field and stages what is entered. It returns an empty response if
// the catalog has no record or the module no value, so the cell stays blank.
gui::Response sequencer_exact_cell(gui::Ui& ui, const synth::NodeSpec& module, ParameterId parameter,
                                   std::string_view element, SequencerEditorState& state, NamedElementList& elements,
                                   bool staging_allowed) {
    const synth::ParameterDescriptor* record = record_of(module, parameter);
    // A kind key from a document may name a count the catalog has no stage for.
    if (record == nullptr) return {};
    const auto current = parameter_value_or_default(module, parameter);
    if (!current) return {};
    // While a bar is being dragged the field is locked, so a typed number doesn't cut in on the
    // preview.
    const bool locked = !staging_allowed || state.preview.has_value();
    // The number field records itself under its key's name, the element name.
    const ExactEntryResult entry =
        exact_number_field(ui, {*current, parameter.index(), parameter, record, element, module.id.value, locked},
                           state.exact_memory, elements);
    // The cell is drawn again and again, so the id is queued just once; forget_memory_ids uses
    // this list to reach the fields.
    if (std::ranges::find(state.forget_ids, entry.response.id) == state.forget_ids.end()) {
        state.forget_ids.push_back(entry.response.id);
    }
    if (entry.value && !locked) state.stage_step_value(module, parameter, *entry.value);
    return entry.response;
}

gui::Response sequencer_run_cell(gui::Ui& ui, const synth::NodeSpec& module, ParameterId parameter,
                                 std::string_view label, SequencerEditorState& state, NamedElementList& elements,
                                 bool staging_allowed) {
    gui::label(ui, app_catalog(ui.ctx()).lookup(label));
    // The element name is passed on as a view of scratch_field, so that string must not be
    // rewritten until the call returns.
    std::string& element = state.scratch_field;
    templated_id(element, "sequencer:run", module.id.value, parameter.text().view());
    return sequencer_exact_cell(ui, module, parameter, element, state, elements, staging_allowed);
}

void sequencer_step_cell(gui::Ui& ui, NamedElementList& elements, SequencerEditorState& state,
                         const synth::NodeSpec& module, std::size_t row, std::size_t step, SequencerViewRange view,
                         std::size_t active_steps, bool editable) {
    ui.vertical([&](gui::Ui& cell) {
        // The bar comes first since a press on it starts the preview, which locks the field below
        // in the same frame.
        sequencer_step_grid(cell, elements, state, module, row, step, view, kSequencerBarHeight, step < active_steps,
                            editable);
        const auto parameter = sequencer_step_parameter(module, row, step);
        if (!parameter) return;
        std::string& element = state.scratch_field;
        templated_id(element, "sequencer:value", module.id.value, row, step);
        cell.set_max_width(kSequencerBarWidth);
        sequencer_exact_cell(cell, module, *parameter, element, state, elements, editable);
    });
}

// ---- Row header ----

void sequencer_range_fields(gui::Ui& ui, NamedElementList& elements, std::uint32_t module, std::size_t row,
                            SequencerViewRange& range) {
    const kit::Catalog catalog = app_catalog(ui.ctx());
    std::string element;
    // The table holds references into range, so dragging a number changes the view directly, with
    // no draft or commit involved.
    const struct {
        std::string_view label, key, prefix;
        double& value;
    } fields[] = {{"Min", "sequencer-range-min", "sequencer:range-min", range.minimum},
                  {"Max", "sequencer-range-max", "sequencer:range-max", range.maximum}};
    ui.horizontal([&](gui::Ui& line) {
        for (const auto& field : fields) {
            gui::label(line, catalog.lookup(field.label));
            const gui::Response r =
                gui::DragValue(field.value).id(gui::id_of(field.key, module, row)).speed(0.1).show(line);
            elements.record(templated_id(element, field.prefix, module, row), r);
        }
    });
}

void sequencer_row_header(gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements,
                          const synth::NodeSpec& module, std::size_t row) {
    const kit::Catalog catalog = app_catalog(ui.ctx());
    const std::uint32_t id = module.id.value;
    SequencerViewRange& range = state.row_range(module, row);
    ui.vertical([&](gui::Ui& header) {
        header.set_min_width(kSequencerRowHeaderWidth);
        header.set_max_width(kSequencerRowHeaderWidth);
        if (is_control_sequencer(module)) {
            state.scratch_text.assign("CV ");
            fmt::format_to(std::back_inserter(state.scratch_text), "{}", row + 1);
            gui::label(header, state.scratch_text);
        } else {
            gui::label(header, catalog.lookup("Pitch · st"));
        }
        const std::string_view title = catalog.lookup("View range");
        const gui::Response box = gui::combo_box(
            header,
            {.id = gui::id_of(std::string_view("sequencer-range"), id, row), .label = title, .selected_text = title},
            [&](gui::ComboList& list) {
                gui::Ui& menu = list.ui();
                gui::label(menu, catalog.lookup("View only · does not change step values"));
                sequencer_range_fields(menu, elements, id, row, range);
                const gui::Response fit = gui::button(menu, catalog.lookup("Fit all steps"));
                elements.record(templated_id(state.scratch_id, "sequencer:range-fit", id, row), fit);
                if (fit.clicked()) {
                    range = sequencer_value_extent(module, row);
                    gui::popup::close_all(menu.ctx());
                }
            });
        elements.record(templated_id(state.scratch_id, "sequencer:range", id, row), box);
        // The two fields are independent, so the user can set a minimum of 5 and a maximum of 5 or
        // less. Such a range falls back to the extent of the row's steps.
        if (!range.usable()) range = sequencer_value_extent(module, row);
    });
}

// ---- Settings, choices and the clock hint ----

gui::Response sequencer_choice_cell(gui::Ui& ui, const synth::NodeSpec& module, ParameterId parameter,
                                    std::span<const std::string_view> labels, SequencerEditorState& state,
                                    NamedElementList& elements, bool staging_allowed) {
    if (labels.empty()) return {};
    const kit::Catalog catalog = app_catalog(ui.ctx());
    const std::uint32_t id = module.id.value;
    const auto name = parameter.text();
    const double current = current_of(module, parameter);
    const std::size_t shown = sequencer_choice_shown(current, labels.size());
    const gui::Id box_id = gui::id_of(std::string_view("sequencer-choice"), id, name.view());
    const bool enabled = staging_allowed && !state.preview;
    std::optional<std::size_t> chosen;
    gui::Response box;
    ui.add_enabled_ui(enabled, [&](gui::Ui& inner) {
        box = gui::combo_box(inner,
                             {.id = box_id,
                              .label = catalog.lookup(labels[shown]),
                              .width = kSequencerChoiceWidth,
                              .selected_text = catalog.lookup(labels[shown])},
                             [&](gui::ComboList& list) {
                                 std::string entry_id;
                                 for (std::size_t n = 0; n < labels.size(); ++n) {
                                     // The comparison is exact while the box text is cut to a
                                     // valid label: with two labels and a value of 5, the box
                                     // shows the second label and no entry is marked.
                                     const gui::Response r = gui::selectable(
                                         list.ui(), static_cast<double>(n) == current, catalog.lookup(labels[n]));
                                     elements.record(templated_id(entry_id, "sequencer:choice", id, name.view(), n), r);
                                     if (r.clicked()) chosen = n;
                                 }
                             });
    });
    elements.record(templated_id(state.scratch_id, "sequencer:choice", id, name.view()), box);
    // The choice is noted inside the popup and applied out here, after the list has been drawn.
    // The popup is closed even if the choice can't be staged.
    if (chosen) {
        gui::popup::close(ui.ctx(), gui::ComboBox::popup_id(box_id));
        if (enabled) {
            state.stage_step_value(module, parameter,
                                   in_precision(static_cast<double>(*chosen), module_binary64(module)));
        }
    }
    return box;
}

void sequencer_settings_row(gui::Ui& ui, const synth::NodeSpec& module, SequencerEditorState& state,
                            NamedElementList& elements, bool staging) {
    static constexpr std::string_view kDirections[] = {"Forward", "Reverse", "Ping-pong"};
    static constexpr std::string_view kLoops[] = {"Once", "Loop"};
    const bool control = is_control_sequencer(module);
    // A step sequencer shows no loop setting, so its count of 3 keeps the loop below from reaching
    // the default case.
    const std::size_t count = control ? 4 : 3;
    const auto cell = [&](gui::Ui& row, std::size_t i) {
        switch (i) {
            case 0:
                sequencer_run_cell(row, module, ParameterId{ParameterCode::Rate}, "Rate · Hz", state, elements,
                                   staging);
                return;
            case 1:
                sequencer_run_cell(row, module, ParameterId{ParameterCode::Length}, "Length", state, elements, staging);
                return;
            case 2:
                if (!control) {
                    sequencer_run_cell(row, module, ParameterId{ParameterCode::Duty}, "Gate · 0–1", state, elements,
                                       staging);
                    return;
                }
                sequencer_choice_cell(row, module, ParameterId{ParameterCode::Direction}, kDirections, state, elements,
                                      staging);
                return;
            default:
                sequencer_choice_cell(row, module, ParameterId{ParameterCode::LoopMode}, kLoops, state, elements,
                                      staging);
                return;
        }
    };
    // A wrapping row wraps single widgets, not a label with its field: a cell
    // goes on a new line where, as wide as it was drawn last, it would pass
    // the right edge.
    const float right = ui.available_rect().max.x;
    const float gap = ui.spacing().item_spacing.x;
    std::size_t next = 0;
    while (next < count) {
        ui.horizontal([&](gui::Ui& line) {
            float x = line.available_rect().min.x;
            bool first = true;
            while (next < count) {
                // The width is the one measured when this cell was last drawn and is replaced
                // after drawing, so a change in size shifts the wrapping one frame later.
                float& width = state.settings_widths[next];
                // The first cell of a line is drawn however wide it is, so each line uses up at
                // least one cell and the outer loop ends. With cells 120 wide, a gap of 8 and a
                // right edge of 300, two fit from x = 0: the third would end at 376.
                if (!first && x + width > right) break;
                line.scope(gui::UiBuilder{}, [&](gui::Ui& inner) {
                    cell(inner, next);
                    width = inner.min_rect().width();
                });
                x += width + gap;
                first = false;
                ++next;
            }
        });
    }
}

void sequencer_clock_hint(gui::Ui& ui, const synth::NodeSpec& module, const synth::Patch& design) {
    const kit::Catalog catalog = app_catalog(ui.ctx());
    const std::uint32_t id = module.id.value;
    const bool control = is_control_sequencer(module);
    std::string_view clock = "Internal clock advances at Rate";
    if (has_cable_into(design, id, 0)) {
        clock = control ? "External clock connected · rising edges advance steps and own gate width"
                        : "External clock connected · rising edges advance steps";
    }
    // The enable input is port 2 on a control sequencer and port 1 on a step sequencer; the clock
    // is port 0 on both.
    const bool enabled = has_cable_into(design, id, control ? 2 : 1);
    ui.horizontal_wrapped([&](gui::Ui& row) {
        gui::label(row, catalog.lookup(clock));
        gui::label(row, catalog.lookup(enabled ? "Enable input controls playback" : "Play a key to run"));
    });
}

void sequencer_control_strip(gui::Ui& ui, const synth::NodeSpec& module, const synth::Patch& design,
                             SequencerEditorState& state, NamedElementList& elements, bool staging_allowed) {
    sequencer_settings_row(ui, module, state, elements, staging_allowed);
    sequencer_clock_hint(ui, module, design);
}

// ---- Stage cells ----

void sequencer_mode_cell(gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements,
                         const synth::NodeSpec& module, std::size_t stage, bool editable) {
    // Shows the stage's mode as a button; a click goes from 0 to 1 to 2 and back to 0. The change
    // is staged, so the text changes when the module carries the new mode.
    const kit::Catalog catalog = app_catalog(ui.ctx());
    const ParameterId parameter{ParameterCode::StageMode, static_cast<std::uint8_t>(stage)};
    const double mode = current_of(module, parameter);
    const std::uint64_t m = sequencer_mode_of(mode);
    gui::Response r;
    ui.add_enabled_ui(editable && !state.preview, [&](gui::Ui& inner) {
        r = gui::selectable(inner, m != 0, catalog.lookup(sequencer_mode_text(mode)));
    });
    gui::on_hover_text(ui, r, catalog.lookup("Click: Play → Skip → Stop · latched on stage entry"));
    elements.record(templated_id(state.scratch_id, "sequencer:mode", module.id.value, stage), r);
    if (r.clicked() && editable && !state.preview) {
        // (m + 1) mod 3 without overflowing at the saturated count.
        const auto next = static_cast<double>((m % 3 + 1) % 3);
        state.stage_step_value(module, parameter, in_precision(next, module_binary64(module)));
    }
}

void sequencer_time_cell(gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements,
                         const synth::NodeSpec& module, std::size_t stage, bool editable) {
    std::string& element = state.scratch_field;
    templated_id(element, "sequencer:time", module.id.value, stage);
    sequencer_exact_cell(ui, module, ParameterId{ParameterCode::StageTimeScale, std::uint8_t(stage)}, element, state,
                         elements, editable);
}

void sequencer_gate_cell(gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements,
                         const synth::NodeSpec& module, std::size_t stage, bool editable) {
    const ParameterId parameter{ParameterCode::StageDuty, static_cast<std::uint8_t>(stage)};
    // The strip is just a picture: it senses hovering, and the field below it does the editing.
    const gui::Response strip =
        ui.allocate_exact_size({kSequencerBarWidth, kSequencerGateStripHeight}, gui::Sense::hover());
    const kit::Theme theme = kit::Theme::from_style(ui.style());
    gui::Painter& painter = ui.painter();
    painter.rect_filled(strip.rect, gui::CornerRadius::same(1), ui.style().visuals.extreme_bg_color);
    // A gate outside 0 to 1 would be drawn past the strip, so the drawn share is limited. At 0.25
    // a quarter of the width is filled.
    const double g = std::clamp(current_of(module, parameter), 0.0, 1.0);
    const gui::Rect part{strip.rect.min,
                         {strip.rect.min.x + strip.rect.width() * static_cast<float>(g), strip.rect.max.y}};
    painter.rect_filled(part, gui::CornerRadius::same(1), theme.accent);
    std::string& element = state.scratch_field;
    templated_id(element, "sequencer:gate", module.id.value, stage);
    sequencer_exact_cell(ui, module, parameter, element, state, elements, editable);
}

// ---- Tabs and pages ----

void sequencer_editor_tabs(gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements, std::uint32_t module) {
    const kit::Catalog catalog = app_catalog(ui.ctx());
    // Read once so both labels are drawn from the same choice; clicks change the set after both
    // are drawn, and the caller finds a switch by comparing the set before and after.
    const bool advanced = state.advanced.contains(module);
    ui.horizontal([&](gui::Ui& row) {
        const gui::Response steps = gui::selectable(row, !advanced, catalog.lookup("Step editor"));
        elements.record(templated_id(state.scratch_id, "sequencer:steps", module), steps);
        const gui::Response more = gui::selectable(row, advanced, catalog.lookup("Advanced & exact controls"));
        elements.record(templated_id(state.scratch_id, "sequencer:advanced", module), more);
        if (steps.clicked()) state.advanced.erase(module);
        if (more.clicked()) state.advanced.insert(module);
    });
}

// A click writes straight into the module's page entry, and the caller notices it by comparing the
// page before and after. With no steps there are no page buttons; a page size of 0 returns at
// once, as it would divide by zero.
void sequencer_page_selector(gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements, std::uint32_t module,
                             std::size_t step_count, std::size_t per_page) {
    if (per_page == 0) return;
    const kit::Catalog catalog = app_catalog(ui.ctx());
    const std::size_t pages = (step_count + per_page - 1) / per_page;
    std::size_t& current = state.modules[module].page;
    // Every page's label stays inside the editor's width, however many pages.
    ui.horizontal_wrapped([&](gui::Ui& row) {
        gui::label(row, catalog.lookup("Steps"));
        for (std::size_t p = 0; p < pages; ++p) {
            sequencer_page_label(state.scratch_text, p, per_page, step_count);
            const gui::Response r = gui::selectable(row, p == current, state.scratch_text);
            elements.record(templated_id(state.scratch_id, "sequencer:page", module, p), r);
            if (r.clicked()) current = p;
        }
    });
}

}  // namespace orrin::vale::workbench
