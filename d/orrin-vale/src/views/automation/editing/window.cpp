/*
 * Draws the automation window and turns its input into edits of the lane draft or queued actions.
 * automation_window_frame sizes and opens the window, and its body refreshes the editor from the
 * view, draws tabs and toolbar, and then shows either the tempo tab or the lane list beside the
 * points editor. Point edits go straight into editor.lane, while selecting, applying, removing and
 * undoing are appended to the actions list for the caller. Unapplied changes lock the lane list
 * and keep the window open. Several text and sample buffers are thread_local and are reused from
 * frame to frame.
 */
#include "orrin/vale/views/automation/editing/window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/base/format.hpp"

#include "orrin/synth/automation/document/checks.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/automation/editing/tempo.hpp"
#include "orrin/vale/views/automation/editing/toolbar.hpp"
#include "orrin/vale/views/automation/points/selection.hpp"
#include "orrin/vale/views/automation/targets/selector.hpp"

namespace orrin::vale::views {

namespace {

namespace gui = ulvar::gui;

constexpr gui::Color32 kErrorColour = gui::Color32::rgb(255, 128, 128);
constexpr gui::Color32 kPlotBackground = gui::Color32::rgb(24, 24, 24);
constexpr gui::Color32 kGridColour = gui::Color32::rgb(45, 45, 45);
constexpr gui::Color32 kCurveColour = gui::Color32::rgb(173, 216, 230);
constexpr gui::Color32 kSelectedColour = gui::Color32::rgb(255, 255, 0);
constexpr std::size_t kMaxPlotSamples = 2048;

// Returns a pointer into the content that the view's head refers to, or null when the view has no
// head. It must not be kept beyond that content.
const synth::AutomationDocument* document_of(const service::PerformanceView& view) {
    if (!view.head) return nullptr;
    return &*(**view.head).automation;
}

// The target index of the shown document, built again only for another
// document: it copies the whole project. The cache holds the content it was
// built from, so its address stays that content's.
const synth::AutomationTargetIndex& shown_target_index(const service::PerformanceView& view,
                                                       const synth::AutomationDocument& document) {
    struct Cached {
        std::optional<sound_design::PerformanceContentHandle> head;
        const synth::AutomationDocument* document = nullptr;
        std::optional<synth::AutomationTargetIndex> index;
    };
    // There is a single slot per thread, and the returned reference points into it. It holds until
    // a call for another document replaces the index.
    thread_local Cached cached;
    if (!cached.index || cached.document != &document) {
        cached.index.emplace(document.project());
        cached.document = &document;
        cached.head = view.head;
    }
    return *cached.index;
}

// A text formatted into a buffer kept between frames (the GUI thread's).
template <typename... Args>
std::string_view kept_text(std::string& buffer, fmt::format_string<Args...> format, Args&&... args) {
    // The returned view points into the buffer, so the next call with the same buffer overwrites
    // it. Callers that need two texts at once use two buffers.
    buffer.clear();
    fmt::format_to(std::back_inserter(buffer), format, std::forward<Args>(args)...);
    return buffer;
}

// The upper end depends on the index's sample rate, so it is asked for at that rate. A target that
// does not resolve gives a default axis.
ValueAxis value_axis(const synth::AutomationTargetIndex& index, const synth::AutomationTarget& target) {
    const auto control = synth::resolve_target(index, target);
    if (!control) return {};
    return {control->minimum(), control->maximum_at_rate(static_cast<float>(index.rate()))};
}

// What the points editor asks after drawing, applied in order.
struct PointRequests {
    bool add = false;
    bool remove = false;
    // Unlike the other requests, this one reports something already written to the draft, such as
    // a drag, a typed text or a chosen curve. Only the marking remains to be done.
    bool edited = false;
    std::optional<synth::AutomationTarget> target;
};

// The vertex under a press: the last one drawn whose square holds it, as the
// core gives a press to the last widget shown under the pointer.
std::optional<std::size_t> vertex_under(std::span<const gui::Pos2> centres, gui::Rect clip, gui::Pos2 at) {
    // Overwritten at each hit, so the last vertex wins. With centres at x = 100 and x = 104 on one
    // height, a press at 103 lies in both squares and gives index 1.
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const gui::Rect square{{centres[i].x - 6.0f, centres[i].y - 6.0f}, {centres[i].x + 6.0f, centres[i].y + 6.0f}};
        // Cutting the square to the clip rectangle keeps a vertex that is scrolled out of view
        // from taking a press.
        const gui::Rect hit = gui::rect_intersect(square, clip);
        if (hit.width() > 0.0f && hit.height() > 0.0f && hit.contains(at)) found = i;
    }
    return found;
}

// Writes the selection and the drag into the lane itself and reports only real edits through
// requests. Selecting a vertex does not depend on editable, while starting and continuing a drag
// do.
void automation_plot(gui::Ui& ui, LaneDraft& lane, LaneRange range, ValueAxis axis, bool editable,
                     PointRequests& requests, workbench::NamedElementList& elements) {
    // The plot takes the presses for its vertices: one interaction, not one a
    // vertex, so that thousands of points stay cheap to lay out.
    const gui::Response plot =
        ui.allocate_exact_size({std::max(ui.available_width(), 120.0f), 150.0f}, gui::Sense::click_and_drag());
    elements.record("automation-plot", plot);
    gui::Painter& painter = ui.painter();
    painter.rect_filled(plot.rect, gui::CornerRadius::same(2), kPlotBackground);
    const PlotArea area{plot.rect.min.x + 8.0f, plot.rect.max.x - 8.0f, plot.rect.min.y + 10.0f,
                        plot.rect.max.y - 10.0f};
    for (const float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const float y = area.y0 + f * (area.y1 - area.y0);
        painter.line_segment({area.x0, y}, {area.x1, y}, {1.0f, kGridColour});
    }
    const auto& preview = lane_preview(lane);
    if (!preview) {
        gui::label(ui, kPreviewText);
        return;
    }
    // The frames are unsigned, so the smaller bound is subtracted to avoid wrapping. A range whose
    // last frame is before its first gives a span of 0, and every vertex then lands on the left
    // edge.
    const double span = static_cast<double>(range.last - std::min(range.first, range.last));
    // Frames outside the range are held at its ends. For a range of 100 to 300, frame 150 gives 50
    // / 200 = 0.25, frame 50 gives 0 and frame 400 gives 1.
    const auto to_x = [&](std::uint64_t frame) {
        const double t =
            span > 0.0 ? std::min(1.0, static_cast<double>(frame - std::min(frame, range.first)) / span) : 0.0;
        return area.x0 + static_cast<float>(t) * (area.x1 - area.x0);
    };
    const auto to_y = [&](double value) {
        return area.y1 - static_cast<float>(axis.position(value)) * (area.y1 - area.y0);
    };
    // About one sample per unit of plot width, at least 1 and at most 2048. The inner max keeps a
    // negative width out of the conversion to an unsigned type.
    const std::size_t samples = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max(0.0f, plot.rect.max.x - plot.rect.min.x)), 1, kMaxPlotSamples);
    // Kept between frames (the GUI thread's): a settled frame allocates nothing for its samples and vertices.
    thread_local std::vector<double> values;
    thread_local std::vector<gui::Pos2> centres;
    values.resize(samples);
    sample_lane(*preview, range, values);
    // Borrows a point buffer from the painter and hands it back through path(). Whatever it held
    // does not matter, because the loop writes each element.
    std::vector<gui::Pos2> line = painter.spare_points();
    line.resize(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = samples == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(samples - 1);
        line[i] = {area.x0 + static_cast<float>(t) * (area.x1 - area.x0), to_y(values[i])};
    }
    painter.path(std::move(line), false, {}, {2.0f, kCurveColour});
    // The positions are taken before the drag below changes the lane, so the press is tested
    // against the same places that are drawn, and a dragged vertex moves in the next frame.
    centres.resize(preview->size());
    for (std::size_t i = 0; i < preview->size(); ++i) {
        centres[i] = {to_x((*preview)[i].frame), to_y(point_value((*preview)[i]))};
    }
    // A drag starts where the press began; a click is read where it ends (the
    // input forgets the press once the button is up), which is within a
    // click's reach of it.
    const std::optional<gui::Pos2> pressed_at = plot.press_origin ? plot.press_origin : plot.interact_pos;
    if ((plot.clicked() || plot.drag_started) && pressed_at) {
        // A press that hits no vertex leaves the selected point as it was and starts no drag.
        if (const auto i = vertex_under(centres, ui.clip_rect(), *pressed_at)) {
            lane.selected_point = *i;
            if (plot.drag_started && editable) begin_drag(lane, *i, range);
        }
    }
    // lane.drag is set by a press on a vertex, so dragging from an empty part of the plot moves
    // nothing.
    if (plot.dragged && editable && lane.drag && plot.interact_pos) {
        if (drag_to(lane, std::nullopt, {plot.interact_pos->x, plot.interact_pos->y}, area, axis)) {
            requests.edited = true;
        }
    }
    // Not tied to editable: a drag must also end when editing became forbidden while the button
    // was down.
    if (plot.drag_stopped) lane.drag.reset();
    const gui::Painter vertices = painter.with_layer({ui.layer().order, gui::id_of("automation-vertex")});
    // The names in one stack buffer: the list keeps its slots' strings, so a settled frame allocates none.
    constexpr std::string_view kPrefix = "automation-point:";
    // The prefix takes 17 characters and leaves 31, more than the 20 digits of the largest 64-bit
    // index, so no name is cut short.
    std::array<char, 48> name{};
    std::copy(kPrefix.begin(), kPrefix.end(), name.begin());
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const gui::Pos2 centre = centres[i];
        const gui::Rect square{{centre.x - 6.0f, centre.y - 6.0f}, {centre.x + 6.0f, centre.y + 6.0f}};
        // Writes the digits straight after the prefix and over those of the previous vertex. There
        // is no terminator, so the length comes from the returned end.
        const auto end = fmt::format_to_n(name.begin() + kPrefix.size(), name.size() - kPrefix.size(), "{}", i).out;
        // The vertices are no widgets of their own and have no response to record, so the square
        // is recorded under an id made from the index.
        elements.record_rect(std::string_view(name.data(), static_cast<std::size_t>(end - name.begin())),
                             gui::child_id(gui::id_of("automation-point"), i), square);
        const bool selected = i == lane.selected_point;
        gui::Painter(vertices).circle(centre, selected ? 4.5f : 3.0f, selected ? kSelectedColour : kCurveColour, {});
    }
}

bool point_text_field(gui::Ui& ui, std::string& text, std::string_view element, workbench::NamedElementList& elements) {
    const auto out = gui::text_edit(ui, text, {.id = gui::id_of(element), .desired_width = 95.0f});
    elements.record(element, out.response);
    return out.response.changed;
}

// Draws the whole editor first and carries out add, remove and retarget at the end. Until then the
// list of points keeps its length, so the reference to the selected point and the row indices stay
// valid while drawing.
void points_editor(gui::Ui& ui, AutomationEditorState& editor, const synth::AutomationTargetIndex& index, bool editable,
                   workbench::NamedElementList& elements) {
    if (!editor.lane) {
        gui::label(ui, kChooseNewLaneText);
        return;
    }
    LaneDraft& lane = *editor.lane;
    PointRequests requests;
    requests.target = target_selector(ui, lane, editor.target_filters, index, elements);
    thread_local std::string description;
    lane_description_into(description, index, lane.target);
    gui::label(ui, description);
    // A target without a frame range falls back to a default LaneRange, which the plot and the add
    // step then use.
    const LaneRange range = lane_frame_range(index, lane.target).value_or(LaneRange{});
    automation_plot(ui, lane, range, value_axis(index, lane.target), editable, requests, elements);
    ui.horizontal([&](gui::Ui& row) {
        const gui::Response add = gui::button(row, "Add point");
        elements.record("automation-add-point", add);
        requests.add = add.clicked();
        // The last remaining point cannot be removed, because the code below needs one to select.
        const bool can_remove = lane.points.size() > 1;
        const gui::Response remove =
            row.add_enabled_ui(can_remove, [&](gui::Ui& inner) { return gui::button(inner, "Remove point"); });
        elements.record("automation-remove-point", remove);
        requests.remove = can_remove && remove.clicked();
    });
    // Relies on the draft holding at least one point; with none, size() - 1 would wrap. The plot
    // may have changed the selection just before, so this comes after it.
    lane.selected_point = std::min(lane.selected_point, lane.points.size() - 1);
    DraftPoint& point = lane.points[lane.selected_point];
    ui.horizontal([&](gui::Ui& row) {
        thread_local std::string point_text;
        gui::label(row, kept_text(point_text, "Point {} · frame", lane.selected_point + 1));
        requests.edited = point_text_field(row, point.frame, "automation-frame", elements) || requests.edited;
        gui::label(row, "Value");
        // Targets with a fixed set of choices get a list; the others get a free text field.
        const auto choices = value_choices(lane.target);
        if (choices.empty()) {
            requests.edited = point_text_field(row, point.value, "automation-value", elements) || requests.edited;
        } else {
            // The same text labels the closed box and marks the matching entry as chosen inside
            // the list.
            const std::string closed = choice_closed_text(choices, point, lane.binary64);
            const gui::Response choice = gui::combo_box(
                row, {.id = gui::id_of("automation-value-choice"), .label = "Value", .selected_text = closed},
                [&](gui::ComboList& list) {
                    for (const synth::ControlChoice& entry : choices) {
                        if (!list.entry(entry.label, entry.label == closed)) continue;
                        // The draft keeps its value as text, so a choice is stored in the same
                        // form as a typed number.
                        point.value = app::shortest_decimal(entry.value);
                        requests.edited = true;
                    }
                });
            elements.record("automation-value", choice);
        }
        // A copy taken before the list opens, so the comparisons in the loop keep using the curve
        // the frame began with.
        const auto curve_byte = static_cast<std::uint8_t>(point.curve);
        const gui::Response curve = gui::combo_box(
            row, {.id = gui::id_of("automation-curve"), .label = "Curve", .selected_text = curve_name(curve_byte)},
            [&](gui::ComboList& list) {
                for (std::uint8_t c = 0; c < 3; ++c) {
                    if (list.entry(curve_name(c), c == curve_byte) && c != curve_byte) {
                        point.curve = static_cast<synth::AutomationCurve>(c);
                        requests.edited = true;
                    }
                }
            });
        elements.record("automation-curve", curve);
    });
    thread_local std::string text;
    thread_local std::string name;
    gui::ScrollArea::vertical()
        .id_salt(gui::id_of("automation-point-rows").value())
        .max_height(90.0f)
        .show_rows(ui, 22.0f, lane.points.size(), [&](gui::Ui& inner, std::size_t first, std::size_t end) {
            // Only the rows in view are formatted, so the cost of a frame does not grow with the
            // number of points.
            for (std::size_t i = first; i < end; ++i) {
                const DraftPoint& p = lane.points[i];
                kept_text(text, "{} · frame {} · {} · {}", i + 1, p.frame, p.value,
                          curve_name(static_cast<std::uint8_t>(p.curve)));
                const gui::Response r = gui::selectable(inner, i == lane.selected_point, text);
                elements.record(kept_text(name, "automation-point-row:{}", i), r);
                // The fields above are already drawn by now, so they follow this selection in the
                // next frame.
                if (r.clicked()) lane.selected_point = i;
            }
        });
    bool changed = requests.edited;
    // Uses the range of the target that was drawn, so it has to run before a retarget can change
    // the lane's target.
    if (requests.add) changed = add_point(lane, range.last, add_point_step(editor.quantum_text)) || changed;
    if (requests.remove) changed = remove_point(lane) || changed;
    if (requests.target) {
        // A refused target puts its error in the editor and does not mark the draft from here. An
        // accepted one counts as an unapplied change and clears the older error.
        if (auto moved = retarget(lane, *requests.target, index); !moved) {
            editor.error = std::move(moved.error());
        } else {
            editor.unapplied_changes = true;
            editor.error.reset();
        }
    }
    if (changed) mark_points_edited(editor);
}

// A click does not change the selected lane here: it queues an action, and the highlight follows
// once editor.selected_lane has been updated.
void lane_list(gui::Ui& ui, AutomationEditorState& editor, const synth::AutomationDocument& document,
               const synth::AutomationTargetIndex& index, std::vector<app::AppAction>& actions,
               workbench::NamedElementList& elements) {
    const float row_height = ui.spacing().interact_size.y;
    thread_local std::string text;
    thread_local std::string name;
    gui::ScrollArea::vertical()
        .id_salt(gui::id_of("automation-lanes").value())
        .max_height(310.0f)
        .show_rows(ui, row_height, document.lanes().size(), [&](gui::Ui& inner, std::size_t first, std::size_t end) {
            for (std::size_t i = first; i < end; ++i) {
                const synth::AutomationTarget& target = document.lanes()[i].target;
                lane_row_text_into(text, index, target);
                // Rows are disabled while there are unapplied changes, so that another lane cannot
                // be picked over an unfinished draft. The click test below checks the same flag.
                gui::Response r = inner.add_enabled_ui(!editor.unapplied_changes, [&](gui::Ui& row) {
                    // selected_lane is optional; when it is empty it equals no index, and no row
                    // is highlighted.
                    return gui::selectable(row, editor.selected_lane == i, text);
                });
                // Parameter rows already carry track, sound and id in their text, so only macros
                // and global controls get the hover text.
                if (!target.is_parameter()) gui::on_hover_text(inner, r, lane_row_hover(index, target));
                elements.record(kept_text(name, "automation-lane:{}", i), r);
                if (r.clicked() && !editor.unapplied_changes) {
                    actions.emplace_back(app::actions::SelectAutomationLane{i});
                }
            }
        });
}

}  // namespace

// The button states are worked out once, before any button is drawn, so all of them answer to the
// same state. Clicks are queued as actions and change nothing in the editor here.
void automation_toolbar_row(gui::Ui& ui, AutomationEditorState& editor, const AutomationWindowInput& input,
                            std::vector<app::AppAction>& actions, workbench::NamedElementList& elements) {
    const AutomationToolbar bar = automation_toolbar(editor, input.view, input.snapshot);
    const auto button = [&](gui::Ui& row, std::string_view element, std::string_view text, bool enabled) {
        gui::Response r = row.add_enabled_ui(enabled, [&](gui::Ui& inner) { return gui::button(inner, text); });
        elements.record(element, r);
        // The response is returned along with the click so that undo and redo can attach their
        // hover texts.
        return std::pair{enabled && r.clicked(), r};
    };
    ui.horizontal_wrapped([&](gui::Ui& row) {
        if (button(row, "automation-new", "New lane", bar.new_lane).first) {
            actions.emplace_back(app::actions::NewAutomationLane{});
        }
        if (button(row, "automation-apply", "Apply changes", bar.apply).first) {
            actions.emplace_back(app::actions::ApplyCurveDraft{});
        }
        // Both labels belong to one button and queue the same action; keep_draft changes only the
        // wording.
        if (button(row, "automation-discard", bar.keep_draft ? "Keep draft" : "Discard changes", bar.discard).first) {
            actions.emplace_back(app::actions::DiscardCurveDraft{});
        }
        // The lane is tested again because it is dereferenced in the action.
        if (button(row, "automation-remove", "Remove lane", bar.remove_lane).first && editor.selected_lane) {
            actions.emplace_back(app::actions::EditPerformance{
                std::string(kRemoveLaneLabel), {sound_design::performance_edits::RemoveLane{*editor.selected_lane}}});
        }
        auto [undo, undo_response] = button(row, "automation-undo", "Undo", bar.undo);
        gui::on_hover_text(row, undo_response, bar.undo_hover);
        if (undo) actions.emplace_back(app::actions::UndoPerformanceEdit{});
        auto [redo, redo_response] = button(row, "automation-redo", "Redo", bar.redo);
        gui::on_hover_text(row, redo_response, bar.redo_hover);
        if (redo) actions.emplace_back(app::actions::RedoPerformanceEdit{});
    });
}

// Replaces the contents of text, so the caller can reuse one buffer for all rows. A missing label
// gives an "Unavailable" wording that depends on the kind of target.
void lane_row_text_into(std::string& text, const synth::AutomationTargetIndex& index,
                        const synth::AutomationTarget& target) {
    const auto label = synth::target_display_label(index, target);
    text.clear();
    const auto out = std::back_inserter(text);
    if (target.is_macro()) {
        if (label) {
            fmt::format_to(out, "Macro · {}", *label);
        } else {
            text.assign("Unavailable Macro");
        }
    } else if (target.is_global()) {
        if (label) {
            fmt::format_to(out, "Voice & performance · {}", *label);
        } else {
            text.assign("Unavailable control");
        }
    } else {
        // Track and generation are stored from zero and shown from one, while the id is shown as
        // it is. Track 0, generation 1, id 57 with the label Cutoff reads "Cutoff · T1 S2 #57".
        fmt::format_to(out, "{} · T{} S{} #{}", label ? std::string_view(*label) : "Unavailable parameter",
                       unsigned{target.track} + 1, target.generation + 1, target.id);
    }
}

// Spells out the track and sound that the row text leaves out for macros and global controls. A
// macro is named by its id here, since its label is already in the row.
std::string lane_row_hover(const synth::AutomationTargetIndex& index, const synth::AutomationTarget& target) {
    if (target.is_macro()) {
        return fmt::format("Track {} · Sound {} · Macro #{}", unsigned{target.track} + 1, target.generation + 1,
                           target.id);
    }
    const auto label = synth::target_display_label(index, target);
    return fmt::format("Track {} · Sound {} · {} (saved instrument)", unsigned{target.track} + 1, target.generation + 1,
                       label ? *label : std::string("Unavailable control"));
}

void lane_description_into(std::string& text, const synth::AutomationTargetIndex& index,
                           const synth::AutomationTarget& target) {
    const auto control = synth::resolve_target(index, target);
    const LaneRange range = lane_frame_range(index, target).value_or(LaneRange{});
    text.clear();
    const auto out = std::back_inserter(text);
    if (!control) {
        // An unresolved target has no unit or limits, so their places stay blank and the line
        // keeps its layout with the frame range alone.
        fmt::format_to(out, " ·  …  · frames {} … {}", range.first, range.last);
        return;
    }
    // For a control with the unit Hz, limits 20 and 20000 and frames 0 to 48000, this reads "Hz ·
    // 20 … 20000 · frames 0 … 48000". The upper limit is taken at the index's rate, as in
    // value_axis.
    fmt::format_to(
        out, "{} · {} … {} · frames {} … {}", control_unit_label(*control), app::shortest_decimal(control->minimum()),
        app::shortest_decimal(control->maximum_at_rate(static_cast<float>(index.rate()))), range.first, range.last);
}

// The order matters: the editor is refreshed first, then the tabs may switch, and the toolbar,
// note and permission are worked out after that, so they fit the tab chosen in this frame.
void automation_window_body(gui::Ui& ui, AutomationEditorState& editor, const AutomationWindowInput& input,
                            std::vector<app::AppAction>& actions, workbench::NamedElementList& elements) {
    const synth::AutomationDocument* document = document_of(input.view);
    if (document == nullptr) {
        gui::label(ui, kNoPerformanceEditText);
        return;
    }
    // Must run before anything below reads the editor, because the lane, selection and tempo form
    // are taken from it for the rest of the frame.
    editor.refresh_document(input.view);
    ui.horizontal([&](gui::Ui& row) {
        const gui::Response controls = gui::selectable(row, !editor.tempo_tab, "Controls");
        elements.record("automation-tab-parameters", controls);
        if (controls.clicked()) editor.tempo_tab = false;
        const gui::Response tempo = gui::selectable(row, editor.tempo_tab, "Tempo");
        elements.record("automation-tab-tempo", tempo);
        if (tempo.clicked()) editor.tempo_tab = true;
    });
    automation_toolbar_row(ui, editor, input, actions, elements);
    gui::label(ui, kAutomationHint);
    if (const auto note = automation_audio_note(editor, input.view, input.snapshot)) gui::label(ui, *note);
    // Depends on the tab, since the tempo tab is refused while audio runs. It disables the content
    // as a whole and is also passed on to the plot, which tests it before a drag.
    const bool editable = automation_editing_allowed(editor, input.view, input.snapshot);
    const synth::AutomationTargetIndex& index = shown_target_index(input.view, *document);
    ui.add_enabled_ui(editable, [&](gui::Ui& content) {
        if (editor.tempo_tab) {
            tempo_map_toggle(content, editor, elements);
            // Leaves only this callback; the error and status lines below are still drawn for the
            // tempo tab.
            return;
        }
        content.horizontal([&](gui::Ui& row) {
            gui::label(row, "Sampling step (frames)");
            const auto out = gui::text_edit(row, editor.quantum_text,
                                            {.id = gui::id_of("automation-quantum"), .desired_width = 80.0f});
            elements.record("automation-quantum", out.response);
            // The step is kept as typed. Any change to it marks the draft as unapplied, which
            // locks the lane list drawn further down in the same frame.
            if (out.response.changed) {
                editor.unapplied_changes = true;
                editor.error.reset();
            }
        });
        content.horizontal([&](gui::Ui& columns) {
            // The lane list keeps a fixed width of 150, and the points editor takes what is left
            // of the row.
            columns.scope(gui::UiBuilder{.layout = gui::Layout::top_down()}, [&](gui::Ui& left) {
                left.set_width(150.0f);
                lane_list(left, editor, *document, index, actions, elements);
            });
            gui::separator(columns);
            const auto area = gui::ScrollArea::vertical()
                                  .id_salt(gui::id_of("performance-editor").value())
                                  .show(columns, [&](gui::Ui& right) {
                                      // Asks for at least 320 so that the point fields keep their
                                      // room in a narrow window.
                                      right.set_min_width(std::max(320.0f, right.available_width()));
                                      points_editor(right, editor, index, editable, elements);
                                  });
            // The viewport a scripted reveal wheels over on a small screen.
            elements.record_rect("automation-viewport", area.id, area.inner_rect);
        });
    });
    // Drawn outside the disabled part, so an error stays plainly readable while editing is not
    // allowed.
    if (editor.error) gui::label(ui, *editor.error, {.color = kErrorColour});
    if (input.view.task_running && input.view.status_label) gui::label(ui, *input.view.status_label);
}

void automation_window_frame(gui::Context& ctx, AutomationEditorState& editor, const AutomationWindowInput& input,
                             std::vector<app::AppAction>& actions, workbench::NamedElementList& elements) {
    // A closed window draws nothing and leaves raise_request standing, so a raise asked for
    // meanwhile takes effect when it opens.
    if (!editor.window_open) return;
    const gui::Rect screen = ctx.input([](const gui::InputState& state) { return state.screen_rect; });
    // The limits follow the screen but have a floor. A 1280 by 720 screen allows 1210 by 620,
    // while one of 500 by 350 gets 600 by 300 and the window may be larger than the screen.
    const float height = std::max(screen.max.y - screen.min.y - 100.0f, 300.0f);
    const float width = std::max(screen.max.x - screen.min.x - 70.0f, 600.0f);
    // Starts as true in each frame, so a close click that is refused below leaves nothing behind
    // and the window is drawn again.
    bool open = true;
    gui::Window window(gui::id_of("automation-editor"), ui::app_text(ctx, "Automation"));
    if (editor.raise_request) {
        ctx.move_layer_to_top(window.layer());
        // Cleared at once, so the window is raised a single time and other windows can be put in
        // front of it afterwards.
        editor.raise_request = false;
    }
    const auto shown =
        window.default_pos({30.0f, 60.0f})
            .default_size({900.0f, height})
            .max_size({width, height})
            .open(&open)
            .show(ctx, [&](gui::Ui& ui) { automation_window_body(ui, editor, input, actions, elements); });
    if (shown) elements.record("automation-window", shown->response);
    // With unapplied changes the window stays open.
    if (!open && !editor.unapplied_changes) editor.window_open = false;
}

}  // namespace orrin::vale::views
