// The editing sessions of the panels that change the design while a control
// is dragged: the macro panel and the output-effect pages. Each keeps an
// "Authoring baseline" transaction opened on the design as it was when the
// panel last synchronised, so that a gesture spanning many frames applies
// against the design it started from; a design change under it throws the
// session and the drafts away. Every gesture begun is ended exactly once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/sound_design/effects/edit.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/effects/plots.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/parameter_value.hpp"

namespace orrin::vale::workbench {

// What a panel draws from: the current design, a patch shown in its place
// (a preview), and whether the panel must leave the design alone.
struct PanelView {
    const sound_design::EditSession& design;
    const synth::Patch* patch = nullptr;
    bool read_only = false;

    // The replacement patch when there is one, else the design's.
    const synth::Patch& current_patch() const noexcept;
};

// ---- Requests ----

// The one macro edit against a fresh "Authoring baseline" of the design, at
// the design's revision.
void push_macro_edit_action(const sound_design::EditSession& design, std::vector<PanelAction>& actions,
                            std::string_view label, sound_design::SoundEdit edit);
// The effect edits, in order, the same way.
void push_effect_edit_action(const sound_design::EditSession& design, std::vector<PanelAction>& actions,
                             std::string_view label, std::vector<sound_design::EffectEdit> edits);

// ---- The macro panel ----

struct MacroPanelState {
    NumberFieldCache field_drafts;  // owner: the design revision
    std::optional<sound_design::EditTransaction> session;
    bool binary64 = false;  // the design's mapping precision
    // The next new route's depth in both widths; `binary64` picks the current.
    float new_route_depth_32 = 1.0f;
    double new_route_depth_64 = 1.0;
    // Pending route edits of the macro views, by route key.
    std::map<std::uint64_t, synth::MappingValue> route_drafts;
    std::uint64_t generation = 0;  // raised at every reset of the drafts
    std::optional<ulvar::gui::Rect> editor_anchor;
    GestureBracket gesture;                              // a macro target while one is dragged
    std::optional<synth::ParameterId> route_target;      // none: no parameter chosen
    std::map<std::uint32_t, std::string> pending_names;  // by macro, while typed
    bool editor_open = false;

    // The depth of the next route in the current width.
    synth::MappingValue new_route_depth() const noexcept;

    void finish_gesture(std::vector<PanelAction>& actions) { gesture.finish_gesture(actions); }
    // Nothing while macro `macro` is the gesture's; else ends the gesture
    // and begins one on it.
    void begin_gesture(std::vector<PanelAction>& actions, std::uint32_t macro);
    void reset_drafts() noexcept;
    // Once per frame before drawing: follows the mapping precision, keeps the
    // session only while it accepts the design, the view is editable and the
    // window has keyboard focus, and ends a gesture whose macro is gone.
    void sync_baseline(ulvar::gui::Ui& ui, const PanelView& view, std::vector<PanelAction>& actions);
};

// ---- The output-effect pages (and the strip's selection) ----

// The effect graph's answers for the parameter rows at one design revision
// and rate, so a settled page compiles the graph once rather than per row.
struct EffectiveAnswerCache {
    struct Entry {
        std::uint32_t node = 0;
        std::uint8_t key = 0;
        std::uint8_t state = 0;
        double minimum = 0.0;
        double maximum = 0.0;
        double value = 0.0;
    };
    std::optional<std::uint64_t> revision;
    float rate = 0.0f;
    std::vector<Entry> entries;
};

// The effects palette's search text.
struct EffectsPaletteState {
    std::string query;
};

// A kind's parameter list at a page rate, kept while both stay the same.
struct EffectDescriptorMemo {
    std::optional<fx::EffectKind> kind;
    float rate = 0.0f;
    bool refused = false;
    std::vector<fx::EffectParameterDescriptor> list;
};

struct EffectPageState {
    std::optional<std::uint64_t> session_revision;
    NumberFieldCache field_drafts;
    std::optional<sound_design::EditTransaction> session;
    std::optional<sound_design::EditTransaction> drag_transaction;  // the strip's open slot drag
    // Of the open drag: the revision it began at, the grab offset (pointer
    // minus slot centre) and the dragged effect.
    std::uint64_t drag_revision = 0;
    float drag_offset_x = 0.0f;
    float drag_offset_y = 0.0f;
    std::uint32_t drag_effect = 0;
    // The strip's visible inner rectangle in the latest frame.
    std::optional<ulvar::gui::Rect> strip_rect;
    std::optional<std::uint32_t> selected_slot;
    std::optional<std::uint32_t> page_slot;
    // Appended by this window and perhaps not in the design yet.
    std::optional<std::uint32_t> appended_slot;
    std::uint64_t generation = 0;  // raised whenever the drafts and session reset
    GestureBracket gesture;
    bool reveal_selection = false;
    bool was_read_only = false;
    // Advanced by the output-effects pane in each frame with a pointer press,
    // so the live values of one press, drag and release share one number.
    std::uint64_t interaction = 0;
    // The dedicated pages' section choices; the drive page's tab is 0 Bands,
    // 1 Low, 2 Mid, 3 High, 4 Output.
    std::size_t equalizer_section = 0;
    std::size_t multiband_section = 0;
    std::size_t drive_tab = 0;
    std::size_t expander_section = 0;
    std::size_t resonance_section = 0;
    std::size_t pattern_tap = 0;
    // Sections of the room, phaser, rotary and pattern pages.
    std::size_t room_section = 0;
    std::size_t phaser_section = 0;
    std::size_t rotary_section = 0;
    std::size_t pattern_section = 0;
    // The last live value of the active effect-parameter gesture: the
    // document keeps its value until a commit, the slider shows this one.
    double live_value = 0.0;
    EffectiveAnswerCache effective_answers;
    // The palette of the strip's slot menus.
    EffectsPaletteState palette;
    // The expander, equalizer and crossover plots of the last frame.
    PlotMemo expander_plot;
    PlotMemo equalizer_plot;
    PlotMemo crossover_plot;
    // The room, phaser, rotary, pattern and resonance plots of the last frame.
    PlotMemo room_plot;
    PlotMemo phaser_plot;
    PlotMemo rotary_plot;
    PlotMemo pattern_plot;
    PlotMemo resonance_plot;
    EffectDescriptorMemo descriptors;

    // Nothing for the current target; otherwise ends it (when any) and
    // begins `target`. Gestures are ended with `finish_gesture`.
    void switch_gesture(std::vector<PanelAction>& actions, const GestureTarget& target) {
        gesture.switch_gesture(actions, target);
    }
    void finish_gesture(std::vector<PanelAction>& actions) { gesture.finish_gesture(actions); }
    // Once per frame before drawing.
    void sync_baseline(const PanelView& view, std::vector<PanelAction>& actions);
    // When a panel commit is applied.
    void clear_field_drafts() noexcept;
    // Shows effect `id`'s page; another slot's drafts go.
    void select(std::uint32_t id) noexcept;
};

}  // namespace orrin::vale::workbench
