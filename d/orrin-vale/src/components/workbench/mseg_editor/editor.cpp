/*
 * Runs the segment envelope editor for one frame: it draws a header, an overview and a plot of the
 * selected segment, and turns handle drags and typed numbers into at most one commit. mseg_editor
 * drives the other functions in a fixed order: read the node into scratch.view, settle the
 * baseline, then header, overview, handles, plot painting and exact fields. MsegEditorState
 * carries the drag, its pending values and the baseline from one frame to the next. Edits leave as
 * an MsegCommit returned to the caller, and parameter_change_edits converts a list of such changes
 * into sound edits.
 */
#include "orrin/vale/workbench/mseg_editor/editor.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <iterator>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/exact_entry.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
namespace pv = parameter_value;

namespace {

// The name is both a part of the widget id and the recorded element name, so two rows must not
// share one.
struct HandleRow {
    MsegHandle handle;
    std::string_view name;
    std::string_view hover;
};
// Row order is also claim order: a drag may start only while none is held, so the earlier row wins
// if two report a start in the same frame.
constexpr HandleRow kHandles[] = {
    {MsegHandle::Square, "time-handle", "Drag duration"},
    {MsegHandle::Diamond, "curve-handle", "Drag curvature"},
    {MsegHandle::Point, "point", "Drag duration and target"},
};

struct ExactRow {
    std::string_view label;
    std::string_view name;
};
// Paired by index with the fields table in mseg_exact_fields, so both must stay in the order
// duration, target, curvature.
constexpr ExactRow kExactRows[] = {
    {"Duration (ms)", "exact-time"}, {"Target", "exact-value"}, {"Curve", "exact-curve"}};

// A count in decimal without allocating.
struct DecimalText {
    // The largest 64-bit count, 18446744073709551615, has 20 digits and fits. The returned view
    // points into this buffer, so the object has to outlive it.
    char data[24];
    std::string_view of(std::size_t value) noexcept {
        const auto end = fmt::format_to_n(data, sizeof data, "{}", value);
        return {data, static_cast<std::size_t>(end.out - data)};
    }
};

// Moves a handle's centre inward until its whole box lies inside the outer rectangle. With a
// 20-point box and a span of 0 to 200, a centre at 197 becomes 190. Painting and hit testing both
// use this, so a mark at rest sits in the middle of the box that reacts to it.
gui::Pos2 clamp_centre(gui::Pos2 centre, gui::Rect outer) noexcept {
    const float inset = kHandleBox / 2.0f;
    // An outer rectangle under 20 points leaves no interval: its middle then.
    const auto clamp_axis = [](float v, float low, float high) {
        // The order has to be tested first, because std::clamp is undefined when low exceeds high.
        return low <= high ? std::clamp(v, low, high) : (low + high) * 0.5f;
    };
    return {clamp_axis(centre.x, outer.min.x + inset, outer.max.x - inset),
            clamp_axis(centre.y, outer.min.y + inset, outer.max.y - inset)};
}

// The selection's fill: the kit's selection stroke is the text drawn on that
// fill, which vanishes on the plot's background.
gui::Color32 selection_highlight(const gui::Ui& ui) { return ui.style().visuals.selection.bg_fill; }

gui::Rect around(gui::Pos2 centre, float half) noexcept {
    return {{centre.x - half, centre.y - half}, {centre.x + half, centre.y + half}};
}

// Ties the changes to the baseline they were made against and to the current revision and module.
// An empty list or a missing baseline gives nullopt, so a handle dropped where it started makes no
// commit.
std::optional<MsegCommit> commit_of(const MsegEditorContext& context, const MsegEditorState& state,
                                    std::vector<ParameterChange> changes) {
    if (changes.empty() || !state.baseline) return std::nullopt;
    return MsegCommit{*state.baseline, std::move(changes), context.session.revision(), context.module.id.value};
}

// A painter as wide as the row (at least 1) and `height` high, recorded under
// the element name.
gui::Rect plot_area(gui::Ui& ui, std::uint32_t module, std::string_view name, float height, MsegEditorState& state,
                    NamedElementList& elements) {
    // Keeps the painter from getting a zero or negative width when the row is already full.
    const float width = std::max(ui.available_width(), 1.0f);
    const gui::Response r = ui.allocate_exact_size({width, height}, gui::Sense::hover());
    elements.record(mseg_element_id(state.scratch.id, module, name), r);
    return r.rect;
}

}  // namespace

// Looks at the input of the whole frame rather than of one widget, so a secondary press or Escape
// anywhere counts. mseg_editor asks first and clears the draft; mseg_segment_handles asks again in
// the same frame to keep a new drag from starting.
bool cancel_requested(gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) {
        if (in.pointer.button_pressed(gui::PointerButton::Secondary)) return true;
        return std::ranges::any_of(in.events, [](const gui::Event& event) {
            const auto* key = std::get_if<gui::event::KeyEvent>(&event);
            return key && key->pressed && key->key == gui::Key::Escape;
        });
    });
}

// Module 7 and "plot" give "mseg:7:plot". The result is the caller's own buffer, valid until that
// buffer is written again, and name must not point into it because it is overwritten first.
const std::string& mseg_element_id(std::string& out, std::uint32_t module, std::string_view name) {
    out.assign("mseg:");
    fmt::format_to(std::back_inserter(out), "{}:{}", module, name);
    return out;
}

// Makes one edit per change, in the same order. The alternative held by the value picks the edit
// type, so a binary64 value is not narrowed to float on the way.
std::vector<sound_design::SoundEdit> parameter_change_edits(std::uint32_t module,
                                                            const std::vector<ParameterChange>& changes) {
    namespace edits = sound_design::edits;
    std::vector<sound_design::SoundEdit> out;
    out.reserve(changes.size());
    for (const ParameterChange& change : changes) {
        if (const auto* d = std::get_if<pv::Double>(&change.value)) {
            out.emplace_back(edits::SetParameter64{edits::ParameterOperation::Set, d->value, synth::NodeId{module},
                                                   change.parameter});
        } else {
            out.emplace_back(edits::SetParameter{edits::ParameterOperation::Set,
                                                 std::get<pv::Single>(change.value).value, synth::NodeId{module},
                                                 change.parameter});
        }
    }
    return out;
}

// ---- State ----

void MsegEditorState::clear_draft() noexcept {
    // Drops everything tied to the edit in progress, the baseline included, so commit_of yields
    // nothing until a new one is opened. The selected segment and the all-parameters switch
    // survive.
    drag.reset();
    pending = {};
    frozen_range.reset();
    baseline.reset();
    // Resetting the fields needs a Ui, so this only leaves a request that forget_memory_ids
    // carries out when it next runs.
    reset_fields = true;
}

// The old draft goes first, so a read-only context ends up with no baseline and therefore cannot
// commit.
void MsegEditorState::reopen_baseline(const MsegEditorContext& context) {
    clear_draft();
    if (context.read_only) return;
    baseline.emplace(context.session.begin(kAuthoringBaseline));
    const synth::NodeSpec& module = context.module;
    // Records what the baseline was opened on. sync_baseline compares these same fields, so one
    // added here needs its counterpart there.
    opened_on.revision = context.session.revision();
    opened_on.module = module.id.value;
    opened_on.kind = module.kind;
    opened_on.numerics = module.function_numerics;
    opened_on.values = module.parameters;
}

// Keeps the baseline while the revision, module, kind, numerics, parameters and session still
// agree with it. One mismatch reopens it, which also ends a drag in progress, since its values
// were worked out from the older state.
void MsegEditorState::sync_baseline(const MsegEditorContext& context) {
    const synth::NodeSpec& module = context.module;
    // The test for a baseline must stay in front, because the last condition dereferences it.
    if (baseline && opened_on.revision == context.session.revision() && opened_on.module == module.id.value &&
        opened_on.kind == module.kind && opened_on.numerics == module.function_numerics &&
        opened_on.values == module.parameters && context.session.accepts(*baseline)) {
        return;
    }
    reopen_baseline(context);
}

// Shows the model as it would be with the pending values in place. The result lives in
// scratch.draft and the next call overwrites it, so use it before asking again.
const MsegView& MsegEditorState::draft_view(const MsegView& current) {
    scratch.draft = current;
    // pending_segment has a meaning only while a drag or pending values exist.
    if (drag || !pending.empty()) scratch.draft.apply_pending(pending_segment, pending);
    return scratch.draft;
}

// Makes the exact fields start afresh from the model after a draft was dropped, a drag begun or a
// commit made. It has to run before the fields are drawn, which is why mseg_editor calls it first.
void MsegEditorState::forget_memory_ids(gui::Ui& ui) {
    if (!reset_fields) return;
    for (std::optional<gui::Id>& id : field_ids) {
        // An id is empty until its field has been drawn again after the last reset, and stays
        // empty for a row that is left out.
        if (!id) continue;
        gui::DragValue::forget(ui.ctx(), *id);
        if (ui.ctx().has_focus(*id)) ui.ctx().surrender_focus(*id);
        id.reset();
    }
    numbers.reset();
    reset_fields = false;
}

// ---- Header ----

void mseg_header(gui::Ui& ui, const MsegEditorContext& context, const MsegView& view, MsegEditorState& state,
                 NamedElementList& elements) {
    const kit::Catalog catalog = app_catalog(ui.ctx());
    const std::uint32_t module = view.module;
    ui.horizontal([&](gui::Ui& row) {
        // The checkbox works on a copy, so the comparison below can tell a real switch from an
        // ordinary redraw.
        bool all = state.all_parameters;
        const gui::Response toggle = gui::checkbox(row, all, catalog.lookup("All parameters"));
        elements.record(mseg_element_id(state.scratch.id, module, "all-parameters"), toggle);
        if (all != state.all_parameters) {
            state.all_parameters = all;
            state.reopen_baseline(context);
        }
        if (state.all_parameters) return;
        const std::size_t count = view.segments.size();
        DecimalText index_text, count_text;
        // Shown counting from 1 while state.selected counts from 0: the first of four segments
        // reads "Segment 1 / 4". The element names further down keep the zero-based index, as in
        // "segment:0".
        const kit::MessageArg args[] = {{"index", index_text.of(state.selected + 1)}, {"count", count_text.of(count)}};
        std::string& closed = state.scratch.text;
        kit::catalog_format::format_message_into(closed, catalog.lookup("Segment {index} / {count}"), args);
        const gui::Id id = gui::id_of(std::string_view("mseg-segment"), module);
        // A click is only noted inside the list and applied afterwards, so state.selected stays
        // fixed while the entries are compared with it.
        std::optional<std::size_t> chosen;
        const gui::Response box =
            gui::combo_box(row, {.id = id, .label = closed, .selected_text = closed}, [&](gui::ComboList& list) {
                // The entries use strings of their own because scratch.text is still serving as
                // the combo box's label while this callback runs.
                std::string entry_id, entry_text;
                for (std::size_t i = 0; i < count; ++i) {
                    DecimalText number;
                    const kit::MessageArg entry_args[] = {{"index", number.of(i + 1)}};
                    entry_text = kit::catalog_format::format_message(catalog.lookup("Segment {index}"), entry_args);
                    const gui::Response r = gui::selectable(list.ui(), i == state.selected, entry_text);
                    elements.record(mseg_element_id(entry_id, module, fmt::format("segment:{}", i)), r);
                    if (r.clicked()) chosen = i;
                }
            });
        elements.record(mseg_element_id(state.scratch.id, module, "segment"), box);
        if (chosen) {
            // Closes the list even when the current segment was picked again; only a different one
            // discards the draft below.
            gui::popup::close(row.ctx(), gui::ComboBox::popup_id(id));
            if (*chosen != state.selected) {
                state.selected = *chosen;
                state.reopen_baseline(context);
            }
        }
    });
}

// ---- Painting ----

void paint_mseg_overview(gui::Ui& ui, const MsegView& view, std::size_t selected, MsegEditorState& state,
                         NamedElementList& elements) {
    const kit::Catalog catalog = app_catalog(ui.ctx());
    gui::label(ui, catalog.lookup("Envelope overview"));
    const gui::Rect rect = plot_area(ui, view.module, "overview", kMsegOverviewHeight, state, elements);
    const kit::Theme theme = kit::Theme::from_style(ui.style());
    const gui::Color32 highlight = selection_highlight(ui);
    gui::Painter& painter = ui.painter();
    painter.rect_filled(rect, gui::CornerRadius::same(3), theme.background);
    painter.rect_stroke(rect, gui::CornerRadius::same(3), {1.0f, theme.border}, gui::StrokeKind::Inside);
    const gui::Rect inner{{rect.min.x + 6.0f, rect.min.y + 6.0f}, {rect.max.x - 6.0f, rect.max.y - 6.0f}};
    const auto range = view.overview_range();
    // Background and border are already drawn, so an unusable range leaves an empty frame.
    if (!range || !range->is_valid()) return;
    std::vector<gui::Pos2> points = painter.spare_points();
    // envelope_points reports failure if even one point cannot be placed, so the envelope is drawn
    // whole or not at all.
    if (view.envelope_points(points, inner, *range)) painter.path(std::move(points), false, {}, {1.4f, theme.text});
    double total = 0.0, before = 0.0;
    for (std::size_t i = 0; i < view.segments.size(); ++i) {
        // Must be taken ahead of the addition to hold the selected segment's start. Durations 100,
        // 50 and 200 with selected 1 give before 100 and total 350, so the marks fall at 100 and
        // 150.
        if (i == selected) before = total;
        total += widened(view.segments[i].duration);
    }
    // With a total of zero both marks would coincide at the left edge. The index test protects the
    // access on the next line.
    if (!(total > 0.0) || selected >= view.segments.size()) return;
    const double marks[] = {before, before + widened(view.segments[selected].duration)};
    for (const double at : marks) {
        // Only x is used afterwards; y_max merely supplies a level that lies within the range.
        const auto top = range->to_screen(inner, at, range->y_max);
        if (!top) continue;
        painter.line_segment({top->x, inner.min.y}, {top->x, inner.max.y}, {1.0f, highlight});
    }
}

PlotGeometry mseg_selected_segment_plot(gui::Ui& ui, std::uint32_t module, const ViewRange& range,
                                        MsegEditorState& state, NamedElementList& elements) {
    const kit::Catalog catalog = app_catalog(ui.ctx());
    gui::label(ui, catalog.lookup("Selected segment"));
    return PlotGeometry::of(range, plot_area(ui, module, "plot", kMsegPlotHeight, state, elements));
}

// Background, axes, curve and handles are painted in that order, which leaves the handles on top.
void paint_mseg_selected_segment(gui::Ui& ui, const MsegView& view, std::size_t selected,
                                 const PlotGeometry& geometry) {
    const kit::Theme theme = kit::Theme::from_style(ui.style());
    const gui::Color32 highlight = selection_highlight(ui);
    gui::Painter& painter = ui.painter();
    const gui::Rect outer = geometry.outer, inner = geometry.inner;
    painter.rect_filled(outer, gui::CornerRadius::same(3), theme.background);
    painter.rect_stroke(outer, gui::CornerRadius::same(3), {1.0f, theme.border}, gui::StrokeKind::Inside);
    painter.line_segment({inner.min.x, inner.max.y}, {inner.max.x, inner.max.y}, {1.0f, theme.border});
    painter.line_segment({inner.min.x, inner.min.y}, {inner.min.x, inner.max.y}, {1.0f, theme.border});
    std::vector<gui::Pos2> points = painter.spare_points();
    // During a drag the range is the frozen one, and to_screen holds points beyond it at the edge
    // of the inner rectangle.
    if (view.segment_curve_points(points, selected, inner, geometry.range)) {
        painter.path(std::move(points), false, {}, {2.0f, highlight});
    }
    // This layout comes from the draft, while mseg_segment_handles uses the unedited view. During
    // a drag the mark therefore moves and the box that reacts stays where it was.
    const auto layout = view.handle_layout(selected, inner, geometry.range);
    if (!layout) return;
    const gui::Stroke outline{1.5f, theme.text};
    painter.circle(clamp_centre(layout->point, outer), 5.5f, theme.accent, outline);
    const gui::Rect square = around(clamp_centre(layout->square, outer), 4.5f);
    painter.rect_filled(square, gui::CornerRadius::same(1), theme.accent);
    painter.rect_stroke(square, gui::CornerRadius::same(1), outline, gui::StrokeKind::Middle);
    if (layout->diamond_shown) {
        const gui::Pos2 c = clamp_centre(layout->diamond, outer);
        std::vector<gui::Pos2> diamond = painter.spare_points();
        diamond.assign({{c.x, c.y - 5.0f}, {c.x + 5.0f, c.y}, {c.x, c.y + 5.0f}, {c.x - 5.0f, c.y}});
        painter.path(std::move(diamond), true, theme.accent, outline);
    }
}

// ---- Handles ----

std::optional<MsegCommit> mseg_segment_handles(gui::Ui& ui, const MsegEditorContext& context, const MsegView& view,
                                               MsegEditorState& state, const PlotGeometry& geometry,
                                               NamedElementList& elements) {
    // Suppressed handles are still laid out and recorded but sense hovering only, so their hints
    // and element names remain available.
    const bool suppressed = context.read_only || cancel_requested(ui.ctx());
    const std::size_t selected = state.selected;
    const auto layout = view.handle_layout(selected, geometry.inner, geometry.range);
    if (!layout) return std::nullopt;
    const auto [pointer, primary_down, released] = ui.ctx().input([](const gui::InputState& in) {
        return std::tuple{in.pointer.latest_pos, in.pointer.button_down(gui::PointerButton::Primary),
                          in.pointer.button_released(gui::PointerButton::Primary)};
    });
    for (const HandleRow& row : kHandles) {
        gui::Pos2 centre = layout->point;
        if (row.handle == MsegHandle::Square) centre = layout->square;
        if (row.handle == MsegHandle::Diamond) {
            if (!layout->diamond_shown) continue;
            centre = layout->diamond;
        }
        const gui::Rect area = around(clamp_centre(centre, geometry.outer), kHandleBox / 2.0f);
        const gui::Id id = gui::id_of(std::string_view("mseg-handle"), view.module, selected, row.name);
        gui::Response r = ui.interact(area, id, suppressed ? gui::Sense::hover() : gui::Sense{false, true, true});
        elements.record(mseg_element_id(state.scratch.id, view.module, row.name), r);
        gui::on_hover_text(ui, r, row.hover);
        // The pointer position at the start becomes the origin for the whole drag, so a start
        // without one, or with the primary button already up, is ignored.
        if (suppressed || state.drag || !r.drag_started || !primary_down || !pointer) continue;
        if (auto drag = MsegDrag::start(view, selected, row.handle, geometry.range, geometry.inner, *pointer)) {
            state.drag = std::move(drag);
            state.pending = {};
            state.pending_segment = selected;
            // Holding the range until release makes a given pointer distance stand for the same
            // amount throughout the drag.
            state.frozen_range = geometry.range;
            state.reset_fields = true;
        }
    }
    if (suppressed || !state.drag) return std::nullopt;
    // Losing the pointer abandons the edit without a commit. The baseline goes with it, and
    // sync_baseline opens another in a later frame.
    if (!pointer) {
        state.clear_draft();
        return std::nullopt;
    }
    // Values are worked out from the total distance since the start, not from the previous frame,
    // so rounding does not build up. In the frame that starts a drag the distance is zero and
    // nothing is pending yet.
    const auto values = state.drag->values_at(*pointer);
    if (!values) {
        state.clear_draft();
        return std::nullopt;
    }
    state.pending = *values;
    if (!released) return std::nullopt;
    // Read before the reset below destroys the drag that holds it. state.pending is left alone on
    // purpose: the curve painted later in this frame still needs the dropped values.
    const std::size_t segment = state.drag->segment;
    state.drag.reset();
    state.frozen_range.reset();
    // The comparison is with the unedited view, so a value dragged away and back gives an empty
    // list and no commit.
    auto changes = view.segment_edits(segment, state.pending);
    if (!changes) return std::nullopt;
    return commit_of(context, state, std::move(*changes));
}

// ---- Exact fields ----

std::optional<MsegCommit> mseg_exact_fields(gui::Ui& ui, const MsegEditorContext& context, const MsegView& view,
                                            MsegEditorState& state, NamedElementList& elements) {
    const std::size_t selected = state.selected;
    if (selected >= view.segments.size()) return std::nullopt;
    const kit::Catalog catalog = app_catalog(ui.ctx());
    const MsegSegment& segment = view.segments[selected];
    // The view passed in is the draft, so during a drag the locked fields show the numbers
    // following the pointer.
    const bool locked = context.read_only || state.drag.has_value();
    MsegPending entered;
    // Each slot refers into entered, so a value stored through this table lands in the matching
    // member.
    const struct {
        const ParameterValue& value;
        const synth::ParameterDescriptor* record;
        std::optional<ParameterValue>& slot;
    } fields[] = {{segment.duration, segment.duration_record, entered.duration},
                  {segment.target, segment.target_record, entered.target},
                  {segment.curvature, segment.curvature_record, entered.curvature}};
    for (std::size_t i = 0; i < 3; ++i) {
        if (fields[i].record == nullptr) continue;
        ui.horizontal([&](gui::Ui& row) {
            gui::label(row, catalog.lookup(kExactRows[i].label));
            const std::string& key = mseg_element_id(state.scratch.text, view.module, kExactRows[i].name);
            const ExactEntryResult result =
                exact_number_field(row,
                                   {fields[i].value, static_cast<std::uint32_t>(selected), fields[i].record->parameter,
                                    fields[i].record, key, context.session.revision(), locked},
                                   state.numbers, elements);
            // Kept for forget_memory_ids, which can reset only the fields whose ids it has been
            // given.
            state.field_ids[i] = result.response.id;
            if (result.value) fields[i].slot = result.value;
        });
    }
    if (locked || entered.empty()) return std::nullopt;
    auto changes = view.segment_edits(selected, entered);
    if (!changes) return std::nullopt;
    auto commit = commit_of(context, state, std::move(*changes));
    // Has the fields reread the model in the next frame instead of holding on to what was typed.
    if (commit) state.reset_fields = true;
    return commit;
}

// ---- The frame ----

MsegEditorOutput mseg_editor(gui::Ui& ui, const MsegEditorContext& context, MsegEditorState& state,
                             NamedElementList& elements) {
    MsegEditorOutput out;
    state.forget_memory_ids(ui);
    MsegView& view = state.scratch.view;
    // A node that cannot be read as an envelope keeps list_parameters at its initial value, and a
    // draft left from before is dropped.
    if (!MsegView::from_node_into(context.module, view)) {
        state.clear_draft();
        return out;
    }
    // Pending values outlive their release by one frame only: by then the
    // commit has reached the design.
    if (!state.drag) state.pending = {};
    // A successful read guarantees at least one segment, so the subtraction cannot wrap. If four
    // segments shrink to two, a selection of 3 becomes 1.
    state.selected = std::min(state.selected, view.segments.size() - 1);
    // Cancelling also drops the baseline, without which commit_of yields nothing. sync_baseline
    // opens a new one in the next frame that is neither cancelled nor read-only.
    if (context.read_only || cancel_requested(ui.ctx())) {
        state.clear_draft();
    } else {
        state.sync_baseline(context);
    }
    mseg_header(ui, context, view, state, elements);
    if (state.all_parameters) return out;
    out.list_parameters = false;
    const std::optional<ViewRange> range =
        state.drag && state.frozen_range ? state.frozen_range : view.segment_view_range(state.selected);
    if (!range) return out;
    // Painted before the handles run, so a drag shows here with the pending values of the previous
    // frame.
    paint_mseg_overview(ui, state.draft_view(view), state.selected, state, elements);
    if (!range->is_valid()) return out;
    // The rectangle is reserved first, the handles then update the draft, and the curve is painted
    // last. Painting ahead of the handles would leave the curve a frame behind the pointer.
    const PlotGeometry geometry = mseg_selected_segment_plot(ui, view.module, *range, state, elements);
    out.commit = mseg_segment_handles(ui, context, view, state, geometry, elements);
    paint_mseg_selected_segment(ui, state.draft_view(view), state.selected, geometry);
    // A handle commit takes precedence and the fields are skipped in that frame, which limits the
    // frame to one commit.
    if (!out.commit) out.commit = mseg_exact_fields(ui, context, state.draft_view(view), state, elements);
    const kit::Catalog catalog = app_catalog(ui.ctx());
    gui::Response hint = gui::label(ui, catalog.lookup(kMsegHint));
    gui::on_hover_text(ui, hint, catalog.lookup(kMsegHintHover));
    return out;
}

}  // namespace orrin::vale::workbench
