// The output-effects strip: the synth input and one slot per effect in chain
// order, selected by a click, opened by a double click, and two effects
// exchanged by dragging one onto the other (one design edit at the release).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/fx/graph/document.hpp"
#include "orrin/fx/graph/kind.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kExchangeOutputEffectsLabel = "Exchange output effects";
inline constexpr std::string_view kMovableSlotHover =
    "Double-click for parameters \u00B7 drag onto another effect to swap order";
inline constexpr std::string_view kSynthInputSlotHover = "Combined keyboard and MIDI audio";

// ---- Geometry (points) ----

inline constexpr float kEffectSlotWidth = 116.0f;
inline constexpr float kEffectSlotHeight = 32.0f;
inline constexpr float kEffectSlotPitch = 144.0f;
inline constexpr float kEffectSlotInset = 8.0f;
inline constexpr float kEffectOverviewHeight = 64.0f;
inline constexpr float kEffectDragLane = 18.0f;
inline constexpr float kEffectSlotSlideSeconds = 0.22f;

// Slot `position` (0: the synth input; fractional while sliding) from the
// strip's left edge.
constexpr float effect_slot_left(float position) noexcept { return kEffectSlotInset + kEffectSlotPitch * position; }
// The width the body asks for with `slots` slots, the synth input included.
constexpr float effect_strip_content_width(std::size_t slots) noexcept {
    const auto n = static_cast<float>(slots);
    return 28.0f * n + kEffectSlotWidth * (n + 1.0f) + 16.0f;
}
// The body's height: available − 2 within 44..52, plus the lane while dragging.
float effect_strip_body_height(float available, bool dragging) noexcept;
// The slots' top below the body's top.
float effect_slot_top_offset(float body_height, bool dragging) noexcept;

// The label key of an effect slot: five kinds carry their own here, every
// other kind its output-effect slot label.
std::string_view effect_slot_label(fx::EffectKind kind);

// ---- Drag ----

struct EffectDropTarget {
    std::uint32_t effect = 0;
    ulvar::gui::Rect rect;
    friend bool operator==(const EffectDropTarget&, const EffectDropTarget&) = default;
};

// What ends an open drag without a drop, read from one frame's input.
struct DragEndInput {
    bool editable = true;
    bool accepted = true;        // the session still accepts the drag's transaction
    bool window_focused = true;  // at the end of the frame
    bool focus_lost = false;     // a focus-loss event arrived in this frame
    bool escape = false;
    bool primary_down = true;
    bool primary_released = false;  // a release arrived in this frame
};
bool drag_should_end(const DragEndInput& input) noexcept;

// Drops the drag when one of the rules above says so.
void end_stale_effect_drag(ulvar::gui::Context& ctx, const sound_design::EditSession& session, EffectPageState& state,
                           bool editable);

// Opens a drag of `effect`: an "Authoring baseline" transaction on the
// current design, its revision and the grab offset.
void begin_effect_drag(const sound_design::EditSession& session, EffectPageState& state, std::uint32_t effect,
                       ulvar::gui::Vec2 grab_offset);

// Completes the drag on the frame of the release: the drag is always taken;
// the exchange is queued only when the session still accepts it, the pointer
// is inside `drop_rect` and the target is another effect.
void exchange_output_effects(const sound_design::EditSession& session, EffectPageState& state,
                             const fx::EffectDocument& document, std::vector<PanelAction>& actions,
                             std::optional<EffectDropTarget> hovered, ulvar::gui::Rect drop_rect,
                             std::optional<ulvar::gui::Pos2> pointer, bool released);

// ---- Drawing ----

// One slot, the end block or the drag ghost; `fixed` for the synth input and
// the end block.
void paint_effect_slot(ulvar::gui::Painter& painter, const ulvar::kit::Theme& theme, ulvar::gui::Rect rect,
                       std::string_view label, bool selected, bool fixed);

// The strip's slots and gestures; `effects` in chain order, the synth input
// first. Returns the movable slot under the pointer.
std::optional<EffectDropTarget> effect_chain_strip(ulvar::gui::Ui& ui, EffectPageState& state,
                                                   const sound_design::EditSession& session,
                                                   std::span<const std::uint32_t> effects, bool editable,
                                                   ulvar::gui::Pos2 origin, PanelOutput& output);

// The drop highlight and the ghost, while a drag is open.
void effect_chain_drag_overlay(ulvar::gui::Ui& ui, const sound_design::EditSession& session, EffectPageState& state,
                               std::optional<EffectDropTarget> hovered, PanelOutput& output);

// The horizontal scroll area that hosts the strip, `height` points tall at
// most (64 unless given; a non-finite height counts as 64). Solid scroll bars
// (the style's `scroll.floating` cleared) take their room below the chain,
// which then keeps to the rest of the height, 64 points at most.
void effect_chain_overview(ulvar::gui::Ui& ui, const sound_design::EditSession& session, EffectPageState& state,
                           bool editable, PanelOutput& output, float height = kEffectOverviewHeight);

}  // namespace orrin::vale::workbench
