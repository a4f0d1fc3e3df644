/*
 * Draws the tempo side of the automation editor and edits its TempoForm in place, anew each frame.
 * tempo_map_toggle is the outer call: it runs tempo_tab, which lays out the checkbox, plot,
 * buttons, fields, row list and precision field in that order, and then marks the editor as
 * changed. The pieces share form.rows and form.selected, so the selection is clamped once the
 * buttons have run and before the fields use it. Most of the bool results mean that the map was
 * edited; a mere change of selection does not count.
 */
#include "orrin/vale/views/automation/editing/tempo.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "orrin/base/format.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/vale/views/automation/tempo/plot.hpp"
#include "orrin/vale/views/workbench/small_views.hpp"

namespace orrin::vale::views {

namespace {

namespace gui = ulvar::gui;

constexpr gui::Color32 kTempoCurveColour = gui::Color32::rgb(173, 216, 230);
constexpr gui::Color32 kTempoSelectedColour = gui::Color32::rgb(255, 255, 0);
constexpr float kTempoPlotHeight = 170.0f;
constexpr std::size_t kTempoMaxSamples = 2048;
constexpr float kTempoListHeight = 90.0f;
constexpr float kTempoRowHeight = 22.0f;

// An empty list gives 0, which is no valid index, so callers must still test for emptiness before
// they use it. The early case also keeps points - 1 from wrapping. With 3 points, a selection of 5
// becomes 2.
std::size_t clamped_selection(std::size_t selected, std::size_t points) noexcept {
    return points == 0 ? 0 : std::min(selected, points - 1);
}

// The element name serves both as the widget's id and as its recorded name, so each field needs a
// name of its own.
bool tempo_text_field(gui::Ui& ui, std::string& text, std::string_view element, float width,
                      workbench::NamedElementList& elements) {
    const auto out = gui::text_edit(ui, text, {.id = gui::id_of(element), .desired_width = width});
    elements.record(element, out.response);
    return out.response.changed;
}

}  // namespace

// Works from points made out of the form's text at the start of the frame. Without them it leaves
// the empty background and a label, and no handle can be dragged. The result is true only when a
// drag moved a point.
bool tempo_plot(gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements) {
    const gui::Response plot =
        ui.allocate_exact_size({std::max(ui.available_width(), 1.0f), kTempoPlotHeight}, gui::Sense::hover());
    elements.record("tempo-plot", plot);
    const gui::Style& style = ui.style();
    ui.painter().rect_filled(plot.rect, gui::CornerRadius::same(2), style.visuals.extreme_bg_color);
    const auto points = tempo_preview_points(form);
    if (!points) {
        gui::label(ui, kTempoPreviewText);
        return false;
    }
    // The side margin of 8 is wider than half a handle's square, which is 7, so handles at the
    // first and last beat stay inside the painted rectangle.
    const PlotArea area{plot.rect.min.x + 8.0f, plot.rect.max.x - 8.0f, plot.rect.min.y + 18.0f,
                        plot.rect.max.y - 18.0f};
    const gui::Stroke grid{1.0f, style.visuals.widgets.noninteractive.bg_stroke.color};
    for (const float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const float y = area.y0 + f * (area.y1 - area.y0);
        ui.painter().line_segment({area.x0, y}, {area.x1, y}, grid);
    }
    // One range serves the curve, the handles and the drag, so a handle is dragged on the same
    // scale it was drawn with.
    const TempoPlotRange range = tempo_plot_range(*points);
    // Screen y grows downwards, so a higher tempo is taken off the bottom edge. With a range of 60
    // to 180, 90 BPM gives t = 0.25, a quarter of the way up. A flat map has no span and is drawn
    // at half height instead of dividing by zero.
    const auto to_y = [&](double bpm) {
        const double span = range.upper - range.lower;
        const double t = span > 0.0 ? (bpm - range.lower) / span : 0.5;
        return area.y1 - static_cast<float>(std::clamp(t, 0.0, 1.0)) * (area.y1 - area.y0);
    };
    const auto to_x = [&](double beat) {
        return area.x0 + static_cast<float>(std::clamp(beat / range.x_max, 0.0, 1.0)) * (area.x1 - area.x0);
    };
    const std::size_t samples =
        std::clamp<std::size_t>(static_cast<std::size_t>(area.x1 - area.x0), 1, kTempoMaxSamples);
    std::vector<double> tempos(samples);
    // When sampling fails, only the curve is left out; the labels and handles below are still
    // drawn.
    if (sample_tempo(*points, range.x_max, tempos)) {
        std::vector<gui::Pos2> line(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            // Dividing by samples - 1 puts the last sample exactly on the right end: 5 samples
            // give 0, 0.25, 0.5, 0.75 and 1. A single sample would divide by zero, so it takes 0.
            const double t = samples == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(samples - 1);
            line[i] = {to_x(t * range.x_max), to_y(tempos[i])};
        }
        ui.painter().path(std::move(line), false, {}, {2.0f, kTempoCurveColour});
    }
    const gui::Color32 text = style.visuals.text_color();
    gui::label(ui, tempo_bound_label(range.upper), {.color = text});
    gui::label(ui, tempo_bound_label(range.lower), {.color = text});
    gui::label(ui, tempo_range_label(range.x_max), {.color = text});
    bool changed = false;
    // However long the map, about 1024 handles; the current and last points keep theirs.
    const std::size_t step = tempo_handle_step(points->size());
    thread_local std::string vertex_name;
    for (std::size_t i = 0; i < points->size(); ++i) {
        // A point that is filtered out gets no circle, no press area and no recorded name in this
        // frame.
        if (!tempo_handle_filter(step, form.selected, points->size(), i)) continue;
        const gui::Pos2 centre{to_x((*points)[i].beat), to_y((*points)[i].bpm)};
        const gui::Rect square{{centre.x - 7.0f, centre.y - 7.0f}, {centre.x + 7.0f, centre.y + 7.0f}};
        // The press area is 14 units square, larger than the circle drawn in it. Its id comes from
        // the index, so it belongs to a position in the list and not to a particular point.
        const gui::Response vertex =
            ui.interact(square, gui::child_id(gui::id_of("tempo-point"), i), gui::Sense::click_and_drag());
        vertex_name.clear();
        fmt::format_to(std::back_inserter(vertex_name), "tempo-point:{}", i);
        elements.record(vertex_name, vertex);
        // A drag selects its point as well, so the fields drawn later in the frame show the point
        // being moved.
        if (vertex.clicked() || vertex.drag_started) form.selected = i;
        if (vertex.dragged && vertex.interact_pos) {
            // The new position is worked out from the points read at the start of the frame. It
            // goes into the form, so this frame's curve and circle still show the old place. An
            // empty result leaves the form alone.
            const auto moved = tempo_drag(*points, i, {vertex.interact_pos->x, vertex.interact_pos->y}, area, range);
            if (moved) {
                apply_tempo_drag(form, i, *moved);
                changed = true;
            }
        }
        const bool selected = i == form.selected;
        ui.painter().circle(centre, selected ? 5.0f : 3.5f, selected ? kTempoSelectedColour : kTempoCurveColour, {});
    }
    return changed;
}

bool tempo_point_buttons(gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements) {
    bool changed = false;
    ui.horizontal([&](gui::Ui& row) {
        const bool can_add = form.rows.size() < rhythm::kMaxTempoPoints;
        const gui::Response add =
            row.add_enabled_ui(can_add, [&](gui::Ui& inner) { return gui::button(inner, "Add point"); });
        elements.record("tempo-add-point", add);
        // The call stands left of the || so that it runs even when changed is already true; the
        // other way round, short-circuiting would skip it. The same order is used throughout the
        // editor.
        if (can_add && add.clicked()) changed = tempo_add_point(form) || changed;
        // The point at index 0 cannot be removed here, so a map that has rows keeps its first one.
        const bool can_remove = form.selected > 0;
        const gui::Response remove =
            row.add_enabled_ui(can_remove, [&](gui::Ui& inner) { return gui::button(inner, "Remove point"); });
        elements.record("tempo-remove-point", remove);
        if (can_remove && remove.clicked()) changed = tempo_remove_point(form) || changed;
    });
    return changed;
}

// Clicking a row only moves the selection, which is no edit, so the result is false in every case.
bool tempo_point_rows(gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements) {
    thread_local std::string text, name;
    gui::ScrollArea::vertical()
        .id_salt(gui::id_of("tempo-point-rows").value())
        .max_height(kTempoListHeight)
        .min_scrolled_width(64.0f)
        .min_scrolled_height(64.0f)
        .show_rows(ui, kTempoRowHeight, form.rows.size(), [&](gui::Ui& inner, std::size_t first, std::size_t end) {
            // The callback gets just the rows in view, as a half-open range; the second test keeps
            // the index inside the list whatever end is.
            for (std::size_t i = first; i < end && i < form.rows.size(); ++i) {
                const app::TempoRow& row = form.rows[i];
                text.clear();
                fmt::format_to(std::back_inserter(text), "{} · quarter {} · {} BPM · {}", i + 1, row.beat, row.tempo,
                               curve_name(row.curve));
                const gui::Response r = gui::selectable(inner, i == form.selected, text);
                name.clear();
                // The visible text counts from one and the element name from zero: the row shown
                // as 3 is recorded as tempo-point-row:2.
                fmt::format_to(std::back_inserter(name), "tempo-point-row:{}", i);
                elements.record(name, r);
                if (r.clicked()) form.selected = i;
            }
        });
    return false;
}

// Edits the selected row's text directly. The reference to the row holds throughout because
// nothing in here adds or removes rows.
bool tempo_point_fields(gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements) {
    if (form.rows.empty()) return false;
    form.selected = std::min(form.selected, form.rows.size() - 1);
    app::TempoRow& row = form.rows[form.selected];
    bool changed = false;
    ui.horizontal([&](gui::Ui& line) {
        gui::label(line, "Quarter notes");
        changed = tempo_text_field(line, row.beat, "tempo-beat", 120.0f, elements) || changed;
        gui::label(line, "BPM");
        changed = tempo_text_field(line, row.tempo, "tempo-bpm", 120.0f, elements) || changed;
        const gui::Response curve = gui::combo_box(
            line, {.id = gui::id_of("tempo-curve"), .label = "Curve", .selected_text = curve_name(row.curve)},
            [&](gui::ComboList& list) {
                // Choosing the curve already set is not an edit, so opening the list and picking
                // the same entry leaves the form unmarked.
                for (std::uint8_t c = 0; c < 3; ++c) {
                    if (list.entry(curve_name(c), c == row.curve) && c != row.curve) {
                        row.curve = c;
                        changed = true;
                    }
                }
            });
        elements.record("tempo-curve", curve);
    });
    if (changed) form.mark_changed();
    return changed;
}

bool tempo_quantum_row(gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements) {
    bool changed = false;
    ui.horizontal([&](gui::Ui& line) {
        gui::label(line, "Update every (frames)");
        changed = tempo_text_field(line, form.interval, "tempo-quantum", 80.0f, elements);
    });
    gui::label(ui, "1 updates each audio frame. Smaller steps create larger performance files.", {.size = 11.0f});
    if (changed) form.mark_changed();
    return changed;
}

bool tempo_tab(gui::Ui& ui, app::TempoForm& form, workbench::NamedElementList& elements) {
    gui::label(ui, kTempoFrameText);
    // The checkbox works on a copy, so comparing it with the form tells whether it was toggled in
    // this frame.
    bool enabled = form.enabled;
    const gui::Response toggle = gui::checkbox(ui, enabled, "Use a tempo map");
    elements.record("tempo-enabled", toggle);
    bool changed = false;
    if (enabled != form.enabled) {
        form.enabled = enabled;
        form.mark_changed();
        changed = true;
    }
    // Tested after the toggle, so switching the map off hides the rest at once. Nothing here
    // clears the rows.
    if (!form.enabled) {
        gui::label(ui, kTempoOffText);
        return changed;
    }
    changed = tempo_plot(ui, form, elements) || changed;
    const std::size_t before = form.rows.size();
    changed = tempo_point_buttons(ui, form, elements) || changed;
    // A point removed this frame: the selection follows the shorter list.
    if (form.rows.size() < before) changed = true;
    // Must come before the scope below, which takes the selection as part of its id, and before
    // the fields that index by it.
    form.selected = clamped_selection(form.selected, form.rows.size());
    ui.push_id(gui::salt("tempo-point-fields", form.selected),
               [&](gui::Ui& inner) { changed = tempo_point_fields(inner, form, elements) || changed; });
    // Drawn after the fields, so a row shows text typed in this same frame, while a click on a row
    // reaches the fields in the next one.
    tempo_point_rows(ui, form, elements);
    gui::CollapsingHeader("Precision").id(gui::id_of("tempo-precision")).show(ui, [&](gui::Ui& inner) {
        changed = tempo_quantum_row(inner, form, elements) || changed;
    });
    form.selected = clamped_selection(form.selected, form.rows.size());
    return changed;
}

bool tempo_map_toggle(gui::Ui& ui, AutomationEditorState& editor, workbench::NamedElementList& elements) {
    const bool changed = tempo_tab(ui, editor.tempo, elements);
    if (changed) {
        // Plot drags and the point buttons report their edits without marking the form in this
        // file, so it is marked here for every kind of change. An older error is dropped because
        // the draft it spoke of has changed.
        editor.tempo.mark_changed();
        editor.unapplied_changes = true;
        editor.error.reset();
    }
    return changed;
}

}  // namespace orrin::vale::views
