/*
 * Draws the effect chain as a horizontally scrolling row of slots and turns dragging one slot onto
 * another into a swap edit. Each frame effect_chain_overview first ends a drag that can no longer
 * go on, then lays out the row, lets the strip paint the slots and report which one lies under the
 * pointer, paints the drag overlay, and last handles the release. The drag lives in
 * EffectPageState as an open edit transaction, and its presence is what "dragging" means
 * throughout. The document is never changed here: a completed swap is queued as a panel action
 * carrying a whole replacement document.
 */
#include "orrin/vale/workbench/effects/strip.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "orrin/sound_design/effects/chain.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/vale/workbench/effects/edits.hpp"
#include "orrin/vale/workbench/effects/palette.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

bool is_input_kind(fx::EffectKind kind) noexcept { return kind.code() == fx::EffectKindCode::Input; }

// Gives the first node with this id, or null. The pointer aims into document.nodes, so it must not
// outlive that document or a change to its node list.
const fx::EffectNodeSpec* find_effect_node(const fx::EffectDocument& document, std::uint32_t id) noexcept {
    const auto found =
        std::ranges::find_if(document.nodes, [&](const fx::EffectNodeSpec& node) { return node.id == id; });
    return found == document.nodes.end() ? nullptr : &*found;
}

// Every channel, alpha included, times f.
gui::Color32 scaled_color(gui::Color32 c, float f) noexcept {
    // Rounds to nearest and then clamps, so a factor above 1 saturates instead of wrapping: 255
    // times 0.26 is 66.3 and gives 66, while 200 times 2 gives 255.
    const auto scale = [f](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<float>(v) * f), 0L, 255L));
    };
    return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

gui::Rect grown(gui::Rect r, float by) noexcept { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

gui::Rect slot_rect_at(gui::Pos2 top_left) noexcept {
    return {top_left, {top_left.x + kEffectSlotWidth, top_left.y + kEffectSlotHeight}};
}

gui::Rect centred_slot(gui::Pos2 centre) noexcept {
    return slot_rect_at({centre.x - kEffectSlotWidth * 0.5f, centre.y - kEffectSlotHeight * 0.5f});
}

// Centres the text on the given point but never starts it left of least_left, so a long label runs
// over on the right only. With centre.x 50, a galley 80 wide and least_left 18, the centred start
// would be 10 and becomes 18.
void paint_centred_text(gui::Painter& painter, std::string_view text, float size, float wrap, gui::Pos2 centre,
                        gui::Color32 color, float least_left) {
    if (!painter.fonts()) return;
    const auto galley = painter.fonts()->layout_text(text, gui::FontId{size, gui::FontFamily::proportional()}, wrap);
    const float left = std::max(centre.x - galley->width() * 0.5f, least_left);
    painter.text({left, centre.y - galley->height() * 0.5f}, galley, color);
}

// Effect ids in chain order, the synth input first; a document that is not
// one chain lists its synth inputs, then the rest as stored. In a list kept
// for the next frame's strip.
const std::vector<std::uint32_t>& strip_order(const fx::EffectDocument& document) {
    // The returned reference is to this one list per thread, so the next call on the same thread
    // overwrites it. The loops below only append, so they depend on effect_chain_stages leaving
    // the list empty when it returns false.
    thread_local std::vector<std::uint32_t> order;
    if (sound_design::effect_chain_stages(document, order)) return order;
    // Two passes keep the stored order within each group: nodes stored as effect 5, input 2,
    // effect 9 come out as 2, 5, 9.
    for (const fx::EffectNodeSpec& node : document.nodes)
        if (is_input_kind(node.kind)) order.push_back(node.id);
    for (const fx::EffectNodeSpec& node : document.nodes)
        if (!is_input_kind(node.kind)) order.push_back(node.id);
    return order;
}

}  // namespace

// The resting height is the space less 2, held between 44 and 52: 50 gives 48, 40 gives 44 and 60
// gives 52. An infinite or NaN space falls back to 44. The drag lane is added after the clamp, so
// the body can grow past the space given.
float effect_strip_body_height(float available, bool dragging) noexcept {
    const float base = std::isfinite(available) ? std::clamp(available - 2.0f, 44.0f, 52.0f) : 44.0f;
    return base + (dragging ? kEffectDragLane : 0.0f);
}

// Centres the slot in the part of the body below the drag lane, with at least 4 above it. The same
// dragging flag should go into effect_strip_body_height, because the lane is subtracted here
// before centring and then added back as an offset.
float effect_slot_top_offset(float body_height, bool dragging) noexcept {
    const float lane = dragging ? kEffectDragLane : 0.0f;
    return lane + std::max(std::round((body_height - lane - kEffectSlotHeight) * 0.5f), 4.0f);
}

// Names given here take precedence over output_effect_slot_label, which covers every other kind.
// The results are used as lookup keys for the catalog, so changing a string also changes which
// text is looked up.
std::string_view effect_slot_label(fx::EffectKind kind) {
    switch (kind.code()) {
        case fx::EffectKindCode::MultibandCompressor: return "Multiband";
        case fx::EffectKindCode::Expander: return "Expander";
        case fx::EffectKindCode::RotarySpeaker: return "Rotary";
        case fx::EffectKindCode::StereoPhaser: return "Stereo phaser";
        case fx::EffectKindCode::ResonanceSuppressor: return "Resonance";
        default: return output_effect_slot_label({kind});
    }
}

// The frame of the release itself does not end the drag: the button is then up but
// primary_released is true, and the drop still has to be handled later in that frame. A button
// that is up with no release seen means the release was missed, so the drag ends.
bool drag_should_end(const DragEndInput& input) noexcept {
    return !input.editable || !input.accepted || !input.window_focused || input.focus_lost || input.escape ||
           (!input.primary_down && !input.primary_released);
}

// Has to run before anything in the frame reads the drag state, so that layout, overlay and drop
// all agree on whether a drag is on.
void end_stale_effect_drag(gui::Context& ctx, const sound_design::EditSession& session, EffectPageState& state,
                           bool editable) {
    if (!state.drag_transaction) return;
    DragEndInput input = ctx.input([](const gui::InputState& in) {
        DragEndInput read;
        read.window_focused = in.focused;
        read.primary_down = in.pointer.button_down(gui::PointerButton::Primary);
        read.primary_released = in.pointer.button_released(gui::PointerButton::Primary);
        for (const gui::Event& event : in.events) {
            // The events are searched as well as the focused flag, since focus lost and regained
            // within one frame would leave the flag true.
            if (const auto* focus = std::get_if<gui::event::WindowFocused>(&event); focus && !focus->focused)
                read.focus_lost = true;
            if (const auto* key = std::get_if<gui::event::KeyEvent>(&event);
                key && key->pressed && key->key == gui::Key::Escape)
                read.escape = true;
        }
        return read;
    });
    input.editable = editable;
    input.accepted = session.accepts(*state.drag_transaction);
    if (drag_should_end(input)) state.drag_transaction.reset();
}

// Opens the transaction that marks the drag and remembers the session revision, against which the
// drop is checked. The grab offset runs from the slot's centre to the pressed point.
void begin_effect_drag(const sound_design::EditSession& session, EffectPageState& state, std::uint32_t effect,
                       gui::Vec2 grab_offset) {
    // Cleared on its own line first: in the assignment alone, session.begin would run while the
    // old transaction was still held.
    state.drag_transaction.reset();
    state.drag_transaction = session.begin("Authoring baseline");
    state.drag_revision = session.revision();
    state.drag_offset_x = grab_offset.x;
    state.drag_offset_y = grab_offset.y;
    state.drag_effect = effect;
}

// Ends the drag on release whether or not a swap follows, and queues the swap only if every check
// passes. Without a release or a running drag it leaves the state alone.
void exchange_output_effects(const sound_design::EditSession& session, EffectPageState& state,
                             const fx::EffectDocument& document, std::vector<PanelAction>& actions,
                             std::optional<EffectDropTarget> hovered, gui::Rect drop_rect,
                             std::optional<gui::Pos2> pointer, bool released) {
    if (!released || !state.drag_transaction) return;
    // Moved into a local so that the state is already free of the drag on every return below,
    // while the transaction itself lives until the function ends.
    const sound_design::EditTransaction transaction = std::move(*state.drag_transaction);
    state.drag_transaction.reset();
    const std::uint32_t dragged = state.drag_effect;
    // The swap is dropped if the session moved to another revision since the drag began, because
    // the slots the user picked from may no longer be the ones in the document.
    if (!session.accepts(transaction) || session.revision() != state.drag_revision) return;
    // A drop outside the visible strip, on no movable slot or back on the dragged slot counts as a
    // cancel and queues nothing.
    if (!pointer || !drop_rect.contains(*pointer) || !hovered || hovered->effect == dragged) return;
    // Only a document that projects to a chain can be rearranged. One shown through the fallback
    // order of strip_order can still be dragged, but nothing is queued if this projection or the
    // exchange fails.
    const auto chain = sound_design::project_effect_chain(document);
    if (!chain) return;
    auto exchanged = chain->exchange_stages(dragged, hovered->effect);
    if (!exchanged) return;
    state.select(dragged);
    push_effect_edit_action(session, actions, kExchangeOutputEffectsLabel,
                            {sound_design::effect_edits::ReplaceDocument{std::move(exchanged).value()}});
}

// Paints back to front: selection halo, body, top highlight, border, dot, label. A fixed slot,
// used for synth inputs and the end block, gets the plain surface fill and muted text, without
// highlight or dot.
void paint_effect_slot(gui::Painter& painter, const kit::Theme& theme, gui::Rect rect, std::string_view label,
                       bool selected, bool fixed) {
    if (selected) painter.rect_filled(grown(rect, 1.5f), gui::CornerRadius::same(7), scaled_color(theme.accent, 0.26f));
    painter.rect_filled(rect, gui::CornerRadius::same(6), fixed ? theme.surface : theme.raised);
    if (!fixed) {
        const std::uint8_t alpha = theme.dark ? 14 : 90;
        // Equal values in all four channels are white at that alpha in premultiplied form; 255 in
        // the colour channels would be far too bright at alpha 14.
        const gui::Color32 white{alpha, alpha, alpha, alpha};  // premultiplied
        painter.line_segment({rect.min.x + 6.0f, rect.min.y + 1.0f}, {rect.max.x - 6.0f, rect.min.y + 1.0f},
                             {1.0f, white});
    }
    painter.rect_stroke(rect, gui::CornerRadius::same(6), {1.0f, selected ? theme.accent : theme.border},
                        gui::StrokeKind::Inside);
    if (!fixed) {
        const gui::Color32 tone = selected ? theme.accent : scaled_color(theme.accent, 0.85f);
        const gui::Pos2 dot{rect.min.x + 11.0f, rect.center().y};
        painter.circle(dot, 5.0f, scaled_color(tone, 0.22f), {});
        painter.circle(dot, 2.8f, tone, {});
    }
    // The 24 taken off a movable slot is the 18 kept on the left for the dot plus the 6 on the
    // right, the same span the label is centred in below. The floor of 24 keeps the wrap width
    // positive in a narrow slot.
    const float wrap = std::max(rect.width() - (fixed ? 14.0f : 24.0f), 24.0f);
    if (fixed) {
        paint_centred_text(painter, label, 11.5f, wrap, rect.center(), theme.muted, rect.min.x);
    } else {
        const float span_left = rect.min.x + 18.0f;
        const float span_right = rect.max.x - 6.0f;
        paint_centred_text(painter, label, 11.5f, wrap, {(span_left + span_right) * 0.5f, rect.center().y}, theme.text,
                           span_left);
    }
}

// Paints and handles the slots in list order and returns the movable slot under the pointer, if
// there is one. That may be the dragged slot itself, so the overlay and the drop each compare ids.
// The session must hold an effect document.
std::optional<EffectDropTarget> effect_chain_strip(gui::Ui& ui, EffectPageState& state,
                                                   const sound_design::EditSession& session,
                                                   std::span<const std::uint32_t> effects, bool editable,
                                                   gui::Pos2 origin, PanelOutput& output) {
    gui::Context& ctx = ui.ctx();
    const kit::Theme theme = kit::theme_for_ui(ui);
    const Catalog catalog = app_catalog(ctx);
    const fx::EffectDocument& document = *session.current().effects();
    const std::optional<gui::Pos2> pointer = ctx.input([](const gui::InputState& in) { return in.pointer.latest_pos; });
    std::optional<EffectDropTarget> hovered;
    for (std::size_t k = 0; k < effects.size(); ++k) {
        const std::uint32_t id = effects[k];
        const fx::EffectNodeSpec* node = find_effect_node(document, id);
        if (!node) continue;  // the caller's list comes from this document
        const bool fixed = is_input_kind(node->kind);
        // The animation is keyed by effect id and aims at the list index, so after a swap each
        // slot slides to its new place. An effect going from index 1 to 3 passes through values
        // such as 2.4, which effect_slot_left turns into an x offset.
        const float position =
            kit::transition(kit::Easing::EaseOutCubic, ctx, gui::id_of("effect-slot", id), theme.reduced_motion, false,
                            kEffectSlotSlideSeconds, static_cast<float>(k))
                .value;
        const gui::Rect rect = slot_rect_at({origin.x + effect_slot_left(position), origin.y});
        const bool placeholder = state.drag_transaction && state.drag_effect == id;

        // A painter of its own for each slot, so the fading of the dragged slot's placeholder does
        // not carry over to the slots after it.
        gui::Painter painter = ui.painter();
        if (placeholder) painter.multiply_opacity(0.35f);
        const std::string_view label =
            catalog.lookup(fixed ? output_effect_slot_label({std::nullopt}) : effect_slot_label(node->kind));
        paint_effect_slot(painter, theme, rect, label, state.selected_slot == id, fixed);

        // Done before the visibility test, since the slot to reveal may be scrolled out of view.
        // The request is cleared only once the selected slot is met, so it scrolls once and
        // otherwise waits.
        if (state.reveal_selection && state.selected_slot == id) {
            ui.scroll_to_rect(rect, gui::Align::Center, std::nullopt);
            state.reveal_selection = false;
        }
        if (ui.is_rect_visible(rect)) {
            gui::Response response = ui.interact(rect, gui::id_of("fixed-effect", id), gui::Sense::click_and_drag());
            output.elements.record(keyed_element_name("effect-preview-node:", id), response);
            if (response.clicked() || response.double_clicked) state.select(id);
            if (editable && !fixed && response.drag_started) {
                // The press origin is preferred because the pointer may have moved by the time the
                // drag is recognised. Pressing 10 right of the centre stores an x offset of 10,
                // and the ghost's centre then stays 10 left of the pointer.
                const std::optional<gui::Pos2> at = response.press_origin ? response.press_origin : pointer;
                const gui::Vec2 offset = at ? *at - rect.center() : gui::Vec2{};
                begin_effect_drag(session, state, id, offset);
            }
            // Tested after the drag may have begun just above, so the popup is already held back
            // in the frame the drag starts.
            if (!fixed && !state.drag_transaction) {
                popup_frame(response, ui, {session, nullptr, !editable}, state, state.palette, *node, output, editable);
            }
            gui::on_hover_text(ui, response, catalog.lookup(fixed ? kSynthInputSlotHover : kMovableSlotHover));
        }
        // A plain rectangle test, independent of the response, so a target is found while another
        // slot is being dragged. Inputs are left out and can never be swapped; if sliding slots
        // overlap, the later one in the list wins.
        if (!fixed && pointer && rect.contains(*pointer)) hovered = EffectDropTarget{id, rect};
    }
    return hovered;
}

// Draws the ghost that follows the pointer and, over another movable slot, the swap hint. It draws
// nothing without a drag or a pointer position.
void effect_chain_drag_overlay(gui::Ui& ui, const sound_design::EditSession& session, EffectPageState& state,
                               std::optional<EffectDropTarget> hovered, PanelOutput& output) {
    if (!state.drag_transaction) return;
    gui::Context& ctx = ui.ctx();
    const std::optional<gui::Pos2> pointer = ctx.input([](const gui::InputState& in) { return in.pointer.latest_pos; });
    if (!pointer) return;
    const kit::Theme theme = kit::theme_for_ui(ui);
    const Catalog catalog = app_catalog(ctx);
    const gui::Id layer_id = gui::id_of("effect-drag-overlay");
    // A foreground layer clipped to the screen instead of the strip, so the ghost stays whole when
    // it is pulled out of the scroll area.
    gui::Painter painter = ctx.painter({gui::Order::Foreground, layer_id}, ctx.screen_rect());
    if (hovered && hovered->effect != state.drag_effect) {
        ui.painter().rect_stroke(grown(hovered->rect, 2.0f), gui::CornerRadius::same(5), {2.0f, theme.accent},
                                 gui::StrokeKind::Outside);
        // On the overlay: below the slots it would fall outside the overview's clip.
        const gui::Pos2 below{hovered->rect.center().x, hovered->rect.max.y + 3.0f};
        if (painter.fonts()) {
            const auto galley = painter.fonts()->layout_text(catalog.lookup("Release to swap"),
                                                             gui::FontId{11.0f, gui::FontFamily::proportional()});
            painter.text({below.x - galley->width() * 0.5f, below.y}, galley, theme.text);
        }
        output.elements.record_rect("effect-swap-target:" + std::to_string(hovered->effect), gui::id_of("swap-target"),
                                    hovered->rect);
    }
    const gui::Rect ghost = centred_slot({pointer->x - state.drag_offset_x, pointer->y - state.drag_offset_y});
    // The ghost's rectangle moved by 2 right and 3 down, then grown by 2: the left edge stays put,
    // the top moves down 1, the right edge moves out 4 and the bottom 5.
    const gui::Rect shadow{{ghost.min.x + 2.0f - 2.0f, ghost.min.y + 3.0f - 2.0f},
                           {ghost.max.x + 2.0f + 2.0f, ghost.max.y + 3.0f + 2.0f}};
    painter.rect_filled(shadow, gui::CornerRadius::same(6), gui::Color32{0, 0, 0, 70});
    // Set after the caption and shadow are painted, so it applies to the ghost alone.
    painter.set_opacity(0.93f);
    // Looked up again by id each frame; if the effect has gone from the document, the ghost keeps
    // a generic label.
    const fx::EffectNodeSpec* node = find_effect_node(*session.current().effects(), state.drag_effect);
    const std::string_view label = catalog.lookup(node ? effect_slot_label(node->kind) : "Effect");
    paint_effect_slot(painter, theme, ghost, label, true, false);
    output.elements.record_rect("effect-drag-overlay", layer_id, ctx.screen_rect());
    output.elements.record_rect("effect-drag-ghost", gui::id_of("effect-drag-ghost"), ghost);
    ctx.request_repaint();
}

// Entry point for the frame. A non-finite wanted height means the default, a negative one means
// zero, and the result never exceeds the space available.
void effect_chain_overview(gui::Ui& ui, const sound_design::EditSession& session, EffectPageState& state, bool editable,
                           PanelOutput& output, float area_height_wanted) {
    gui::Context& ctx = ui.ctx();
    end_stale_effect_drag(ctx, session, state, editable);
    const fx::EffectDocument& document = *session.current().effects();
    const std::vector<std::uint32_t>& order = strip_order(document);
    const kit::Theme theme = kit::theme_for_ui(ui);
    const Catalog catalog = app_catalog(ctx);

    const gui::Rect available = ui.available_rect();
    const float wanted = std::isfinite(area_height_wanted) ? std::max(area_height_wanted, 0.0f) : kEffectOverviewHeight;
    const float area_height = std::min(wanted, std::max(available.height(), 0.0f));
    // A floating bar lies over the chain; a solid one takes its room below it.
    const gui::ScrollStyle& bars = ui.spacing().scroll;
    const float bar_room = bars.floating ? 0.0f : bars.bar_width + bars.bar_inner_margin + bars.bar_outer_margin;
    const float chain_height = std::clamp(area_height - bar_room, 0.0f, kEffectOverviewHeight);

    const auto area_in = [&](gui::Ui& band) {
        return gui::ScrollArea::horizontal()
            .id(gui::id_of("fixed-output-chain"))
            .max_height(area_height)
            .min_scrolled_height(area_height)
            .auto_shrink(false, true)
            .show(band, [&](gui::Ui& inner) {
                // Taken once for the height of this frame. A drag that starts in the strip below
                // therefore gets its lane in the next frame.
                const bool dragging = state.drag_transaction.has_value();
                const float height = effect_strip_body_height(chain_height, dragging);
                const float width = effect_strip_content_width(order.size());
                // The content is at least the chain's height, so the area keeps it (and a solid bar's room below).
                const gui::Rect row = inner.allocate_space({width, std::max(height, chain_height)});
                const gui::Rect body{row.min, {row.min.x + width, row.min.y + height}};
                const gui::Color32 black{0, 0, 0, 255};
                inner.painter().rect_filled(body, gui::CornerRadius::same(6),
                                            kit::mix_opaque(theme.background, black, theme.dark ? 0.18f : 0.03f));
                // A secondary press on the body cancels the drag.
                const bool secondary = ctx.input([&](const gui::InputState& in) {
                    return in.pointer.button_pressed(gui::PointerButton::Secondary) && in.pointer.press_origin &&
                           body.contains(*in.pointer.press_origin);
                });
                // Must come before the strip and the release handling, so that a cancelled drag
                // shows no ghost and cannot drop.
                if (state.drag_transaction && secondary) state.drag_transaction.reset();

                // The drag state is read again because the press above may have ended it; the
                // slots then leave the lane at once, though the body keeps the height already
                // allocated.
                const float top = body.min.y + effect_slot_top_offset(height, state.drag_transaction.has_value());
                const gui::Color32 connector = kit::mix_opaque(theme.border, theme.accent, 0.35f);
                const float mid = top + kEffectSlotHeight * 0.5f;
                // Each line runs from the right edge of slot k to the left edge of slot k + 1, the
                // last one into the end block at index order.size(). They use resting positions
                // and are painted first, so sliding slots pass over them. An empty list draws none
                // and puts the end block first.
                for (std::size_t k = 0; k < order.size(); ++k) {
                    const float from = body.min.x + effect_slot_left(static_cast<float>(k)) + kEffectSlotWidth;
                    const float to = body.min.x + effect_slot_left(static_cast<float>(k + 1));
                    // The wide faint line under the thin one gives the connector a soft glow.
                    inner.painter().line_segment({from, mid}, {to, mid}, {3.0f, scaled_color(connector, 0.14f)});
                    inner.painter().line_segment({from, mid}, {to, mid}, {1.5f, connector});
                }
                const std::optional<EffectDropTarget> hovered =
                    effect_chain_strip(inner, state, session, order, editable, {body.min.x, top}, output);
                const gui::Rect end_block =
                    slot_rect_at({body.min.x + effect_slot_left(static_cast<float>(order.size())), top});
                paint_effect_slot(inner.painter(), theme, end_block, catalog.lookup("Main out"), false, true);
                // Comes before the release handling, which clears the transaction; the other way
                // round, the ghost would be missing from the frame of the drop.
                effect_chain_drag_overlay(inner, session, state, hovered, output);

                const auto [released, pointer] = ctx.input([](const gui::InputState& in) {
                    return std::pair{in.pointer.button_released(gui::PointerButton::Primary), in.pointer.latest_pos};
                });
                if (state.drag_transaction && released) {
                    // The clip rectangle limits drops to the part of the strip in view, so a slot
                    // scrolled out of sight cannot take one. The swap is only queued, so document
                    // and order stay as they are for this frame.
                    exchange_output_effects(session, state, document, output.actions, hovered, inner.clip_rect(),
                                            pointer, true);
                }
            });
    };
    // The area is exactly the overview's height; its content may be taller while dragging.
    const gui::Rect band{available.min, {available.max.x, available.min.y + area_height}};
    const auto area = ui.scope(gui::UiBuilder{.max_rect = band}, area_in);
    state.strip_rect = area.inner_rect;
    output.elements.record_rect("effect-overview-canvas", area.id, area.inner_rect);
    output.elements.record_rect("effect-chain", area.id, area.inner_rect);
}

}  // namespace orrin::vale::workbench
