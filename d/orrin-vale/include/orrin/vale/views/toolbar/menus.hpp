// The menu bar's seven menus with their submenus, the main window's keyboard
// shortcuts and the curve confirmation row. Menus change nothing themselves
// but the window flags and the preview rate: every other choice is queued as
// an action for after the pass.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/frame.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/panels/numerics.hpp"

namespace orrin::vale::app {

inline constexpr std::uint32_t kPreviewRates[] = {8000, 44100, 48000, 88200, 96000, 192000, 384000};
inline constexpr std::string_view kMeasureSignalPathReason = workbench::kMeasureSignalPathReason;

// What the sound metadata form tells the Sound menu.
struct LibraryMenuState {
    bool metadata_dirty = false;  // the form has unsaved edits
    bool entry_selected = false;  // the form holds a selected library entry
    bool entry_in_trash = false;  // ... which is in the library's trash
};

// What a heading reads and writes besides the state: the frame's actions and
// named elements, the graph canvas and the effects focus ("graph-open").
struct MenuContext {
    const FrameView& view;
    AppState& state;
    std::vector<AppAction>& actions;
    workbench::NamedElementList& elements;
    LibraryMenuState library{};
    workbench::GraphCanvasState* canvas = nullptr;
    bool* effects_focus = nullptr;
};

// The headings, in bar order; each records its element id ("menu-file", ...).
void menu_bar_file(ulvar::gui::Ui& ui, MenuContext& menu);
void menu_bar_edit(ulvar::gui::Ui& ui, MenuContext& menu);
void menu_bar_sound(ulvar::gui::Ui& ui, MenuContext& menu);
void menu_bar_design_perform_view(ulvar::gui::Ui& ui, MenuContext& menu);
void menu_bar_help(ulvar::gui::Ui& ui, MenuContext& menu);
// All seven in a row, as the bar's frame calls them.
void menu_bar_headings(ulvar::gui::Ui& ui, MenuContext& menu);

// The menus' items, drawn into an open menu.
void file_menu_items(ulvar::gui::Ui& ui, MenuContext& menu);
void edit_menu_items(ulvar::gui::Ui& ui, MenuContext& menu);
void sound_menu_items(ulvar::gui::Ui& ui, MenuContext& menu);
void design_menu_items(ulvar::gui::Ui& ui, MenuContext& menu);
void perform_menu_items(ulvar::gui::Ui& ui, MenuContext& menu);
void view_menu_items(ulvar::gui::Ui& ui, MenuContext& menu);
void help_menu_items(ulvar::gui::Ui& ui, MenuContext& menu);

// The same item functions under the names the bar's frame calls them by.
inline void file_menu(ulvar::gui::Ui& ui, MenuContext& menu) { file_menu_items(ui, menu); }
inline void edit_menu(ulvar::gui::Ui& ui, MenuContext& menu) { edit_menu_items(ui, menu); }
inline void sound_menu(ulvar::gui::Ui& ui, MenuContext& menu) { sound_menu_items(ui, menu); }
inline void design_menu(ulvar::gui::Ui& ui, MenuContext& menu) { design_menu_items(ui, menu); }
inline void perform_menu(ulvar::gui::Ui& ui, MenuContext& menu) { perform_menu_items(ui, menu); }
inline void view_menu(ulvar::gui::Ui& ui, MenuContext& menu) { view_menu_items(ui, menu); }
inline void help_menu(ulvar::gui::Ui& ui, MenuContext& menu) { help_menu_items(ui, menu); }
// The Design menu's render-quality submenu entries.
void render_quality_menu(ulvar::gui::Ui& ui, MenuContext& menu);

// The factory library's columns for the popup's available height, the screen
// (the window) and the menu style's row pitch.
struct FactoryColumns {
    std::uint32_t columns = 1;
    std::uint32_t rows_per_column = 28;
    float min_width = 260.0f;
};
FactoryColumns factory_columns(float available_height, ulvar::gui::Vec2 screen, float row_pitch);

// Unless a text field has keyboard focus, Ctrl+Comma opens the settings.
void settings_shortcut(ulvar::gui::Ui& ui, AppState& state);
// The file shortcuts (also in a text field) and, outside one, undo and redo;
// none while a dialog or the settings are open.
void global_shortcuts(ulvar::gui::Ui& ui, const FrameView& view, AppState& state, std::vector<AppAction>& actions);

// "Apply curve" and "Discard curve changes" side by side.
void curve_confirm_buttons(ulvar::gui::Ui& ui, std::vector<AppAction>& actions, workbench::NamedElementList& elements);

// A flat dialog button that queues its action when clicked.
bool dialog_action_button(ulvar::gui::Ui& ui, std::vector<AppAction>& actions, workbench::NamedElementList& elements,
                          std::string_view label, std::string_view id, std::uint8_t icon, std::uint8_t variant,
                          bool enabled, AppAction action);

}  // namespace orrin::vale::app
