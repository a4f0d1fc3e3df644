// The small UI facts the application and the workbench keep in the GUI's
// memory, and the questions they ask of the frame's input, focus and window.
// Each operation takes the context's lock once; none may run inside another
// context operation. Only the three f32 sizes are persisted; every other entry
// is temporary. A read of an absent entry, or of one stored under the same id
// with another type, finds nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/id.hpp"
#include "orrin/ulvar/gui/input.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/vale/ui/menu_records.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

// Root ids.
using ui::kInterfaceLanguageKey;                                                            // Language, temporary
inline constexpr std::string_view kAudioLiveKey = "orrin-vale-audio-live";                  // bool
inline constexpr std::string_view kMonitorHeightKey = "workspace-monitor-height-v3";        // f32, persisted
inline constexpr std::string_view kObservationWidthKey = "workspace-observation-width-v2";  // f32, persisted
inline constexpr std::string_view kLeftBrowserWidthKey = "ov-left-browser-width";           // f32, persisted
// Under a parent's id.
inline constexpr std::string_view kScopeProgressKey = "scope-progress";            // of the output scope
inline constexpr std::string_view kPrimaryCaptureKey = "primary-pointer-capture";  // of the piano keyboard
using ulvar::kit::kCompleteKey;                                                    // of the menu bar's navigation id
using ulvar::kit::kRootHeadingKey;                                                 // of a menu's navigation id

// The interface language (10 when none is stored) and its setter.
using ui::interface_language;
using ui::set_interface_language;
// The menus' records.
using ui::ctx_scroll_is_zero;
using ui::menu_bar_navigation_clear;
using ui::menu_bar_navigation_get;
using ui::menu_bar_navigation_update;
using ui::menu_navigation_get;
using ulvar::kit::menu_root_heading_get;
using ulvar::kit::menu_root_heading_put;

// ---- Memory ----

bool audio_live_flag(gui::Context& ctx);
void set_audio_live_flag(gui::Context& ctx, bool live);

// A persisted f32 (the two workspace sizes and the browser width).
std::optional<float> memory_f32_get(gui::Context& ctx, gui::Id id);
void memory_f32_set(gui::Context& ctx, gui::Id id, float value);

// Drops the number field's edit state (of type T) under the id, if any.
template <class T>
void memory_clear_entry(gui::Context& ctx, gui::Id id) {
    ctx.memory().remove<T>(id);
}

// Temporary booleans: the piano's primary capture, the inspector filter.
bool memory_flag_get(gui::Context& ctx, gui::Id id);
void memory_flag_set(gui::Context& ctx, gui::Id id, bool value);

// The output scope's progress: how long its key has not changed.
struct ProgressKey {
    std::uint64_t words[3] = {0, 0, 0};
    std::uint32_t tail = 0;
    friend bool operator==(const ProgressKey&, const ProgressKey&) = default;
};
struct ScopeProgress {
    std::optional<ProgressKey> key;
    double since = 0.0;  // input time, seconds, when the key was first seen
    friend bool operator==(const ScopeProgress&, const ScopeProgress&) = default;
};
std::optional<ScopeProgress> scope_progress_get(gui::Context& ctx, gui::Id scope);
// Stores the key with its first-seen time: kept while the stored key is equal
// (two absent keys are), the frame's input time otherwise. Returns that time.
double scope_progress_update(gui::Context& ctx, gui::Id scope, std::optional<ProgressKey> key);

// ---- Input of the current frame ----

bool escape_pressed_this_frame(const gui::Context& ctx);
// The window not focused, a focus loss this frame, Escape, or a secondary press.
bool drag_cancelled(const gui::Context& ctx);
// The opposite (the automation plot).
bool drag_may_continue(const gui::Context& ctx);

struct KeyboardRecord {
    bool primary_held = false;
    bool primary_pressed = false;
    bool window_focused = false;
    bool pointer_left = false;
    bool escape_pressed = false;
    friend bool operator==(const KeyboardRecord&, const KeyboardRecord&) = default;
};
KeyboardRecord keyboard_record(const gui::Context& ctx);

// ---- Focus and window ----

bool window_maximized(const gui::Context& ctx);

// ---- Shortcuts ----

// Which of the file shortcuts were taken: Command+Shift+S, then Command+S,
// then Command+O, each at most once.
struct FileShortcuts {
    bool save_as = false;
    bool save = false;
    bool open = false;
    friend bool operator==(const FileShortcuts&, const FileShortcuts&) = default;
};
FileShortcuts consume_file_shortcuts(gui::Context& ctx);

// Command+Shift+Z, and only without it Command+Z.
enum class HistoryShortcut : std::uint8_t { None, Redo, Undo };
HistoryShortcut consume_history_shortcut(gui::Context& ctx);

// Command+Comma.
bool consume_settings_shortcut(gui::Context& ctx);

// With no Alt, Ctrl or Command held: the first of Up, Right, Down, Left,
// Page Up, Page Down, Home, End pressed, consumed, as its step (±0.01, ±0.002
// with Shift, ±0.05, −10, +10); none otherwise.
std::optional<double> keyboard_nudge(gui::Context& ctx);

}  // namespace orrin::vale::workbench
