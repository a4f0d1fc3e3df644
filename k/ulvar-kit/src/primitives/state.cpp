/*
 * Thin wrappers over gui::Context for temporary flags, keys, focus and viewport state, so callers
 * need not touch its memory or input directly.
 */
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

// Three-valued: an id never stored reads as kFlagUnset, which lets a caller tell it from a stored
// false (0).
std::uint8_t ctx_temp_flag_get(gui::Context& ctx, gui::Id id) {
    return ctx.memory().get_temp<std::uint8_t>(id).value_or(kFlagUnset);
}

void ctx_temp_flag_set(gui::Context& ctx, gui::Id id, bool value) {
    ctx.memory().insert_temp<std::uint8_t>(id, value ? 1 : 0);
}

// Consumes the press, unlike ctx_escape_down, which merely reads the key's state.
bool ctx_key_pressed(gui::Context& ctx, gui::Key key) { return ctx.consume_key(gui::Modifiers::none(), key); }

bool ctx_escape_pressed(gui::Context& ctx) { return ctx_key_pressed(ctx, gui::Key::Escape); }

bool ctx_escape_down(const gui::Context& ctx) { return ctx.key_down(gui::Key::Escape); }

void ctx_request_focus(gui::Context& ctx, gui::Id id) { ctx.request_focus(id); }

ViewportInfo ctx_viewport_info(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return ViewportInfo{in.maximized, in.fullscreen}; });
}

namespace menu {
bool key_pressed(gui::Context& ctx, gui::Key key) { return ctx_key_pressed(ctx, key); }
}  // namespace menu

}  // namespace orrin::ulvar::kit
