// The kit's state in the context's memory: the ids it keeps records under, the
// one-byte flags, and the small input and focus queries widgets share. Each
// operation takes the context's lock once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/id.hpp"
#include "orrin/ulvar/gui/input.hpp"
#include "orrin/ulvar/gui/memory.hpp"

namespace orrin::ulvar::kit {

// Ids made from their text alone.
inline constexpr std::string_view kThemeKey = "ulvar-theme";
inline constexpr std::string_view kLanguageActiveKey = "ulvar.language.active";
inline constexpr std::string_view kLanguageSelectionKey = "ulvar.language.selection";  // persisted, as text
inline constexpr std::string_view kWindowControlsRectKey = "brenik-window-controls-rect";

// Texts joined to a parent id.
inline constexpr std::string_view kMenuNavigationKey = "ulvar-menu-navigation";
inline constexpr std::string_view kRootHeadingKey = "root-heading";  // under C(menu, kMenuNavigationKey)
inline constexpr std::string_view kMenuBarNavigationKey = "ulvar-menu-bar-navigation";
inline constexpr std::string_view kCompleteKey = "complete";  // under C(bar, kMenuBarNavigationKey)
inline constexpr std::string_view kResizeKey = "resize";
inline constexpr std::string_view kFillKey = "fill";
inline constexpr std::string_view kTransitionKey = "ulvar-transition";
inline constexpr std::string_view kCycleKey = "ulvar-cycle";
inline constexpr std::string_view kEntranceKey = "dk-entrance";
inline constexpr std::string_view kHoverKey = "dk-hover";
inline constexpr std::string_view kShakeKey = "dk-shake";
inline constexpr std::string_view kCopyStartKey = "dk-copy-t0";
inline constexpr std::string_view kFooterHeightKey = "dk-footer-h";
inline constexpr std::string_view kModalEnterKey = "ulvar-modal-enter";
inline constexpr std::string_view kScrimArmedKey = "scrim-armed";
inline constexpr std::string_view kRevealSecretKey = "reveal-secret";
inline constexpr std::string_view kFocusKey = "focus";
inline constexpr std::string_view kImeCompositionKey = "ime-composition";

// The id of a kit entry made from its text alone.
inline gui::Id fixed_id(std::string_view text) noexcept { return gui::id_of(text); }
// The id of a kit entry under a parent id.
inline gui::Id state_id(gui::Id parent, std::string_view text) noexcept { return gui::child_id(parent, text); }

// Memory access for kit records: a copy out, or nothing when absent.
template <class T>
std::optional<T> ctx_get_temp(gui::Context& ctx, gui::Id id) {
    return ctx.memory().get_temp<T>(id);
}
// What `read` returns for a kit record read in place, or nothing when absent.
template <class T, class F>
auto ctx_read_temp(gui::Context& ctx, gui::Id id, F&& read) {
    return ctx.memory().read_temp<T>(id, std::forward<F>(read));
}
template <class T>
void ctx_insert_temp(gui::Context& ctx, gui::Id id, T value) {
    ctx.memory().insert_temp<T>(id, std::move(value));
}
template <gui::Persistable T>
void ctx_insert_persisted(gui::Context& ctx, gui::Id id, T value) {
    ctx.memory().insert_persisted<T>(id, std::move(value));
}
template <gui::Persistable T>
std::optional<T> ctx_get_persisted(gui::Context& ctx, gui::Id id) {
    return ctx.memory().get_persisted<T>(id);
}
template <class T>
void ctx_remove(gui::Context& ctx, gui::Id id) {
    ctx.memory().remove<T>(id);
}
// Changes one record (its default when absent) inside one write access.
template <class T, class F>
decltype(auto) ctx_update(gui::Context& ctx, gui::Id id, F&& change) {
    return ctx.memory().update<T>(id, std::forward<F>(change));
}

// A boolean kept as one byte: 0 false, 1 true, 2 never written.
inline constexpr std::uint8_t kFlagUnset = 2;
std::uint8_t ctx_temp_flag_get(gui::Context& ctx, gui::Id id);
void ctx_temp_flag_set(gui::Context& ctx, gui::Id id, bool value);

// Removes this pass's presses of the key (repeats too) held without Ctrl or
// Command; Shift and Alt do not matter. True when any went.
bool ctx_key_pressed(gui::Context& ctx, gui::Key key);
bool ctx_escape_pressed(gui::Context& ctx);
// True while Escape is held; removes nothing.
bool ctx_escape_down(const gui::Context& ctx);
// Focuses the id and cancels a pending Tab or arrow focus move.
void ctx_request_focus(gui::Context& ctx, gui::Id id);

struct ViewportInfo {
    bool maximized = false;
    bool fullscreen = false;
    friend bool operator==(const ViewportInfo&, const ViewportInfo&) = default;
};
ViewportInfo ctx_viewport_info(const gui::Context& ctx);

namespace menu {
// The key query menu code uses; the same as `ctx_key_pressed`.
bool key_pressed(gui::Context& ctx, gui::Key key);
}  // namespace menu

}  // namespace orrin::ulvar::kit
