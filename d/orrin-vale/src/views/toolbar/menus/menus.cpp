/*
 * Draws the application's menus frame by frame and turns clicks into work for the rest of the
 * program. Control runs from a heading through app_menu to a function that lays out that menu's
 * rows, and a row's response is recorded by id in m.elements before its click is tested. A click
 * either appends an AppAction to m.actions for the caller to carry out, or writes straight to
 * m.state, as the window flags and the preview rate do. The keyboard and dialog functions near the
 * end feed the same kind of action queue. Styles, labels and the row record live in thread-local
 * storage, so views into them are short-lived.
 */
#include "orrin/vale/views/toolbar/menus.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "orrin/base/format.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/update/ui/driver.hpp"
#include "orrin/vale/state/shortcuts.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/ui/lookups.hpp"
#include "orrin/vale/workbench/panels/numerics.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
namespace sd = sound_design;

namespace {

// Serves both as the divisor that decides how many columns fit across the screen and as the
// multiplier for the menu's minimum width, so three columns ask for 780.
constexpr float kFactoryColumnWidth = 260.0f;
constexpr std::uint8_t kOtherIcon = 195;

// The cast is unchecked, so the bare icon numbers in this file have to match the kit's KitIcon
// numbering.
kit::KitIcon icon_of(std::uint8_t n) { return static_cast<kit::KitIcon>(n); }

// Ctrl is set in the result whatever the arguments; ctrl(gui::Key::S) gives Ctrl+S and
// ctrl(gui::Key::S, true) gives Ctrl+Shift+S.
gui::KeyboardShortcut ctrl(gui::Key key, bool shift = false) {
    gui::Modifiers m = gui::Modifiers::ctrl_key();
    m.shift = shift;
    return {m, key};
}

// A text field has the keyboard focus: the focused widget keeps an edit state.
bool text_field_focused(gui::Context& ctx) {
    // Without a focused widget the left side is false and the optional is not dereferenced.
    const auto focused = ctx.focused();
    return focused && gui::TextEditState::load(ctx, *focused).has_value();
}

// Closes the context's popups together, so a pick inside a submenu also takes down the menu that
// opened it.
void close_menu(gui::Ui& ui) { gui::popup::close_all(ui.ctx()); }

// The menu style derived from a region's style and the theme, kept while its
// base lives so that an open menu does not copy the style every frame.
std::shared_ptr<const gui::Style> menu_style(const std::shared_ptr<const gui::Style>& base, const kit::Theme& theme) {
    struct Entry {
        // The lookup compares this pointer, not the style's contents; two equal styles at
        // different addresses get separate entries.
        std::shared_ptr<const gui::Style> base;  // held so its address is not reused
        kit::Theme theme;
        std::shared_ptr<const gui::Style> derived;
    };
    // GUI thread only; a menu or two deep in a theme or two.
    thread_local std::array<Entry, 8> cache;
    thread_local std::size_t next = 0;
    for (const Entry& e : cache) {
        if (e.base == base && e.theme == theme) return e.derived;
    }
    // Works on a copy, so the region's own style stays as it was and can go on being shared.
    auto style = std::make_shared<gui::Style>(*base);
    kit::apply_menu_style(*style, theme);
    cache[next] = {base, theme, style};
    // Slots are reused in turn: the ninth distinct pair of base and theme replaces the first. A
    // menu still holding the replaced style keeps it alive through its own shared_ptr.
    next = (next + 1) % cache.size();
    return style;
}

// A text formatted into a buffer kept for the thread: steady frames format
// their ids and labels without allocating. Valid until the next call.
template <class... Args>
std::string_view formatted(fmt::format_string<Args...> format, Args&&... args) {
    // Each combination of argument types instantiates its own buffer, so a result is overwritten
    // by the next call with the same types on this thread. Clearing keeps the capacity, which is
    // what spares later frames the allocation.
    thread_local std::string buffer;
    buffer.clear();
    fmt::format_to(std::back_inserter(buffer), format, std::forward<Args>(args)...);
    return buffer;
}

// A menu or submenu through the kit's menu routine, with the application's
// two rules: a menu opened by a press is drawn above any other popup, and a
// menu opened by hovering is measured in a discarded sizing pass first.
template <class F>
kit::MenuBarMenuResponse app_menu(gui::Ui& ui, std::string_view label, F&& items) {
    return kit::menu_bar_menu(
        ui, label, [&](gui::Ui& inner, const kit::MenuIds& ids, const kit::HoverSwitch& hs, const kit::Theme& theme) {
            gui::Context& ctx = inner.ctx();
            // The heading's response comes from the previous pass, because the menu body needs to
            // know how it was opened while this one is still being built.
            const auto heading = gui::previous_response(ctx, gui::Id::from_raw(ids.heading));
            if (heading && (heading->clicked() || heading->pointer_down_on)) {
                gui::menu::move_to_top(ctx, gui::Id::from_raw(ids.menu));
            }
            // Asks for a discard only during the sizing pass of a hover switch, and only if none
            // is pending, so the first visible frame already uses measured sizes.
            if (hs.switch_stage == kit::kSwitchNow && inner.is_sizing_pass() && !ctx.will_discard()) {
                ctx.request_discard(std::string(kit::kMeasureHoveredMenuReason));
            }
            // Style and width go in before menu_content, since the rows are laid out under them.
            // The width is the one stored for this menu id, or the kit minimum while none is
            // stored.
            inner.set_style(menu_style(inner.style_ptr(), theme));
            inner.set_min_width(kit::menu::width(ctx, ids.menu).value_or(kit::kMenuMinWidth));
            kit::menu_content(inner, ids, [&](gui::Ui& rows) { items(rows); });
        });
}

// The ids compared here must stay in step with those passed by file_menu_items and
// edit_menu_items. A renamed id would still draw, but with the fallback icon.
std::uint8_t command_icon(std::string_view id) {
    if (id == "open") return 50;
    if (id == "save" || id == "save-as") return 65;
    if (id == "undo") return 77;
    if (id == "redo") return 78;
    return kOtherIcon;
}

// Looks the id up in a small table by linear search. A new window_menu_item call needs an entry
// here, or its row gets kOtherIcon.
std::uint8_t window_icon(std::string_view id) {
    static constexpr std::pair<std::string_view, std::uint8_t> kIcons[] = {
        {"connections-open", 166}, {"sources-open", 162},      {"tuning-open", 126},
        {"modulation-open", 100},  {"variations-open", 114},   {"voice-performance-open", 123},
        {"musical-open", 124},     {"performances-open", 107}, {"midi-open", 127},
        {"signals-open", 177}};
    for (const auto& [name, icon] : kIcons) {
        if (name == id) return icon;
    }
    return kOtherIcon;
}

// Draws one row and records its response under id, clicked or not and enabled or not; acting on
// the click is left to the caller. The id is not shown to the user.
gui::Response row(gui::Ui& ui, MenuContext& m, std::string_view id, std::string_view label, std::uint8_t icon,
                  bool enabled = true, bool destructive = false, bool ticked = false,
                  std::optional<gui::KeyboardShortcut> shortcut = std::nullopt) {
    // One row record kept for the thread, its label buffer reused.
    thread_local kit::MenuItem item;
    // The record outlives the call, so each field has to be written again here. One left out would
    // carry over from the row drawn before, for instance a tick or a shortcut. The label is
    // copied, so the caller's view need not outlive the call.
    item.label.assign(label);
    item.icon = icon_of(icon);
    item.enabled = enabled;
    item.destructive = destructive;
    item.ticked = ticked;
    item.shortcut = shortcut;
    const gui::Response r = kit::menu_item(ui, item);
    m.elements.record(id, r);
    return r;
}

// `menu_bar_file_edit`: a command row whose click queues its action.
void command_entry(gui::Ui& ui, MenuContext& m, std::string_view id, std::string_view key, bool enabled,
                   AppAction action, gui::KeyboardShortcut shortcut) {
    // The icon is derived from the id. This function acts on the click alone; key presses are
    // queued separately through global_shortcuts.
    const gui::Response r =
        row(ui, m, id, ui::app_key_text(ui.ctx(), key), command_icon(id), enabled, false, false, shortcut);
    if (r.clicked()) {
        // The action was built by the caller for this pass and is moved into the queue; without a
        // click it is simply dropped.
        m.actions.push_back(std::move(action));
        close_menu(ui);
    }
}

// `window_menu_item`: shows a tool window; never hides one.
void window_menu_item(gui::Ui& ui, MenuContext& m, std::string_view id, std::string_view key, bool& flag) {
    // Both the recorded name and the icon follow from id, while the visible text comes from key.
    // Picking a window that is already open leaves the flag true and just closes the menu.
    if (row(ui, m, id, ui::app_key_text(ui.ctx(), key), window_icon(id)).clicked()) {
        flag = true;
        close_menu(ui);
    }
}

// Takes a plain function pointer, so a menu is added by naming its item function. The heading's
// response is recorded under id after the menu has been run.
void heading(gui::Ui& ui, MenuContext& m, std::string_view key, std::string_view id,
             void (*items)(gui::Ui&, MenuContext&)) {
    const auto r = app_menu(ui, ui::app_key_text(ui.ctx(), key), [&](gui::Ui& rows) { items(rows, m); });
    m.elements.record(id, r.response);
}

void preview_rate_menu_items(gui::Ui& ui, MenuContext& m) {
    for (const std::uint32_t rate : kPreviewRates) {
        // Both texts in stack buffers: the id outgrows a short string's own room.
        std::array<char, 32> id{};
        std::array<char, 24> label{};
        // format_to_n writes no terminator, so the length is taken from the returned end pointer.
        // The widest 32-bit rate has 10 digits, giving 23 characters for the id and 13 for the
        // label, so neither array cuts its text short.
        const auto id_end = fmt::format_to_n(id.data(), id.size(), "preview-rate:{}", rate).out;
        const auto label_end = fmt::format_to_n(label.data(), label.size(), "{} Hz", rate).out;
        const gui::Response r = row(ui, m, std::string_view(id.data(), static_cast<std::size_t>(id_end - id.data())),
                                    std::string_view(label.data(), static_cast<std::size_t>(label_end - label.data())),
                                    kOtherIcon, true, false, m.state.preview_rate == rate);
        if (r.clicked()) {
            // The rate is set directly in the state rather than queued, so code that runs later in
            // the same frame already sees the new value.
            m.state.preview_rate = rate;
            close_menu(ui);
        }
    }
}

// Lays the factory sounds out in side-by-side columns, filled top to bottom and then left to
// right. factory_columns decides the shape from the space available; this function places one
// child ui per column and then claims the area used.
void factory_library_menu_items(gui::Ui& ui, MenuContext& m) {
    gui::Context& ctx = ui.ctx();
    const gui::Rect screen = ctx.screen_rect();
    // Height from the menu's top edge down to its own bottom or the screen's, whichever comes
    // first, and never below zero.
    const float available = std::max(0.0f, std::min(ui.max_rect().max.y, screen.max.y) - ui.max_rect().min.y);
    // One row's height plus the gap below it, so dividing the height by it counts whole rows.
    const float pitch = ui.spacing().interact_size.y + ui.spacing().item_spacing.y;
    const FactoryColumns cols = factory_columns(available, gui::Vec2{screen.width(), screen.height()}, pitch);
    ui.set_max_width(std::max(cols.min_width, ui.max_rect().width()));
    ui.set_min_width(cols.min_width);
    const float gap = ui.spacing().item_spacing.x;
    // The gaps come out of the width before it is shared. With two columns, a width of 520 and a
    // gap of 8, each column is 256 wide and the second starts 264 to the right, ending exactly at
    // 520.
    const float width = (std::max(ui.available_width(), cols.min_width) - gap * static_cast<float>(cols.columns - 1)) /
                        static_cast<float>(cols.columns);
    const gui::Pos2 origin = ui.available_rect().min;
    float bottom = origin.y;
    for (std::uint32_t c = 0; c < cols.columns; ++c) {
        const float x = origin.x + static_cast<float>(c) * (width + gap);
        // Reaches to the bottom of the screen but stays at least one unit high, so a menu starting
        // below the screen edge does not produce an inverted rectangle.
        const gui::Rect column{{x, origin.y}, {x + width, std::max(screen.max.y, origin.y + 1.0f)}};
        ui.scope(gui::UiBuilder{.max_rect = column, .layout = gui::Layout::top_down_justified()}, [&](gui::Ui& col) {
            // Column c takes a consecutive run of indices. With 14 rows per column, column 1
            // covers 14 to 27; the upper bound is cut at kCount, so the last column may be short
            // or empty.
            for (std::uint32_t i = c * cols.rows_per_column;
                 i < std::min<std::uint32_t>((c + 1) * cols.rows_per_column, ui::BuiltinPreset::kCount); ++i) {
                // One index reads both tables, so BuiltinPreset::all() and FACTORY_SOUNDS must
                // keep the same order and length. Otherwise a row would show one sound's colour
                // and load another.
                const ui::BuiltinPreset preset = ui::BuiltinPreset::all()[i];
                const ui::FactorySound& sound = ui::FACTORY_SOUNDS[i];
                // Uses the kit's row directly instead of row(), because these rows pass a colour
                // of their own; recording the response therefore has to be done here as well.
                const gui::Response r = kit::menu_row(col, icon_of(static_cast<std::uint8_t>(sound.icon)), sound.colour,
                                                      ui::app_text(ctx, ui::BuiltinPreset::display_name(preset)), true);
                m.elements.record(formatted("factory:{}", ui::BuiltinPreset::id(preset)), r);
                if (r.clicked()) {
                    m.actions.emplace_back(actions::LoadFactorySound{preset.index()});
                    close_menu(ui);
                }
            }
            // Columns can differ in height, so the deepest one sets the bottom of the claimed
            // area.
            bottom = std::max(bottom, col.min_rect().max.y);
        });
    }
    ui.allocate_rect({origin, {origin.x + cols.min_width, bottom}}, gui::Sense::hover());
}

void control_response_menu_items(gui::Ui& ui, MenuContext& m) {
    // Compared as a byte with the value column of the table below, which is also what the edit
    // stores; the tick and the edit therefore agree on the numbering.
    const auto current = static_cast<std::uint8_t>(m.state.edit.current().patch()->document.control_precision);
    const struct {
        std::uint8_t value;
        std::string_view label, help, id;
    } rows[] = {{1, "design.accurate", "design.accurate_help", "control-response:accurate"},
                {0, "design.original", "design.original_help", "control-response:original"}};
    for (const auto& r : rows) {
        gui::Response resp =
            row(ui, m, r.id, ui::app_key_text(ui.ctx(), r.label), kOtherIcon, true, false, current == r.value);
        gui::on_hover_text(ui, resp, ui::app_key_text(ui.ctx(), r.help));
        if (!resp.clicked()) continue;
        // Picking the choice already in force queues no edit but still closes the menu.
        if (current != r.value) {
            m.actions.emplace_back(
                actions::CommitDesignEdit{"Control response",
                                          {sd::edits::SelectPrecision{sd::edits::PrecisionChoice::Control, r.value}},
                                          false,
                                          0});
        }
        close_menu(ui);
    }
}

// The Design menu's signal path entry: the workbench's submenu over the four
// precision bytes; a pick is one design edit.
void signal_path_menu_item(gui::Ui& ui, MenuContext& m, bool enabled) {
    const synth::Patch& patch = m.state.edit.current().patch()->document;
    const workbench::SignalPathState current = workbench::signal_path_state(
        patch.signal_precision, patch.parameter_precision, patch.target_precision, patch.mapping_precision);
    // Declared out here because the pick is made two lambdas down. It stays empty on a pass
    // without a pick, and the edit is queued only after both scopes have ended.
    std::optional<sd::SoundEdit> picked;
    // The enabled state wraps the submenu's heading as well as its contents, so a disabled entry
    // is drawn and recorded like an enabled one.
    ui.add_enabled_ui(enabled, [&](gui::Ui& in) {
        const auto r = app_menu(in, ui::app_text(in.ctx(), "Signal path"), [&](gui::Ui& rows) {
            picked = workbench::signal_path_menu_items(rows, current, m.elements);
        });
        m.elements.record("signal-path", r.response);
    });
    if (!picked) return;
    m.actions.emplace_back(actions::CommitDesignEdit{"Signal path", {std::move(*picked)}, false, 0});
    close_menu(ui);
}

}  // namespace

// Picks a column count and a row count that hold all the sounds. If there were 40 sounds, a usable
// height of 300 and a pitch of 20 fit 15 rows, which calls for 3 columns; a screen 1000 wide
// allows (1000 - 48) / 260, rounded down to 3. The result is 3 columns of 14 rows with a minimum
// width of 780.
FactoryColumns factory_columns(float available_height, gui::Vec2 screen, float row_pitch) {
    constexpr std::uint32_t kSounds = ui::BuiltinPreset::kCount;
    // The screen-based limit does not fall below 120, but a smaller available height still wins: a
    // screen 800 high caps the menu at 700, one 200 high at 120.
    const float usable = std::min(available_height, std::max(screen.y - 100.0f, 120.0f));
    // A zero, negative or non-finite pitch would spoil the division below, so 1 stands in for it.
    const float pitch = std::isfinite(row_pitch) && row_pitch > 0.0f ? row_pitch : 1.0f;
    const float fit = std::isfinite(usable) ? std::floor(usable / pitch) : 1.0f;
    // The clamp comes before the cast because converting an out-of-range float to an unsigned
    // integer is undefined. Its lower bound of 1 also keeps rows from being a zero divisor.
    const auto rows = static_cast<std::uint32_t>(std::clamp(fit, 1.0f, static_cast<float>(kSounds)));
    const float across = std::isfinite(screen.x) ? std::floor((screen.x - 48.0f) / kFactoryColumnWidth) : 1.0f;
    const auto columns_fit = static_cast<std::uint32_t>(std::clamp(across, 1.0f, 3.0f));
    // The rounded-up division gives the columns needed for the height, and the screen width has
    // the last word. On a narrow screen the result can be one column with more rows than fit.
    const std::uint32_t n = std::max<std::uint32_t>(1, std::min((kSounds + rows - 1) / rows, columns_fit));
    // Rows are recomputed from the final column count, rounded up, so columns times rows always
    // covers kSounds.
    return {n, (kSounds + n - 1) / n, kFactoryColumnWidth * static_cast<float>(n)};
}

void render_quality_menu(gui::Ui& ui, MenuContext& m) {
    const auto current = static_cast<std::uint8_t>(m.state.edit.current().patch()->document.quality);
    static constexpr std::string_view kLabels[] = {"X1", "X2", "X4"};
    // q is at once the label index and the stored enum value, so kLabels must follow the order of
    // RenderQuality: 0 is X1, 1 is X2 and 2 is X4.
    for (std::uint8_t q = 0; q < 3; ++q) {
        const gui::Response r =
            row(ui, m, formatted("render-quality:{}", kLabels[q]), kLabels[q], kOtherIcon, true, false, current == q);
        if (r.clicked() && current != q) {
            m.actions.emplace_back(actions::CommitDesignEdit{
                "Render quality", {sd::edits::SetQuality{static_cast<synth::RenderQuality>(q)}}, false, 0});
            close_menu(ui);
        }
    }
}

void file_menu_items(gui::Ui& ui, MenuContext& m) {
    gui::Context& ctx = ui.ctx();
    command_entry(ui, m, "open", "file.open", true, actions::OpenSound{}, ctrl(gui::Key::O));
    command_entry(ui, m, "save", "file.save", true, actions::SaveSound{}, ctrl(gui::Key::S));
    command_entry(ui, m, "save-as", "file.save_as", true, actions::SaveSoundAs{}, ctrl(gui::Key::S, true));
    kit::menu_separator(ui);
    gui::label(ui, ui::app_key_text(ctx, "file.preview_export"));
    // The submenu's heading shows the rate in force. Its text sits in the shared formatting
    // buffer, which preview_rate_menu_items leaves alone by using stack arrays.
    const auto rate = app_menu(ui, formatted("{} Hz", m.state.preview_rate),
                               [&](gui::Ui& rows) { preview_rate_menu_items(rows, m); });
    m.elements.record("preview-rate", rate.response);
    // Disabled while a preview is running, so this row cannot queue a second export on top of it.
    const gui::Response r =
        row(ui, m, "export-preview", ui::app_key_text(ctx, "file.export_preview"), 61, !m.view.preview_running);
    if (r.clicked()) {
        m.actions.emplace_back(actions::ExportPreview{});
        close_menu(ui);
    }
}

void edit_menu_items(gui::Ui& ui, MenuContext& m) {
    // Undo and redo are enabled by the same history tests that global_shortcuts passes on, which
    // keeps the menu and the keys in agreement.
    command_entry(ui, m, "undo", "edit.undo", !m.state.edit.undo_history().empty(), actions::Undo{}, ctrl(gui::Key::Z));
    command_entry(ui, m, "redo", "edit.redo", !m.state.edit.redo_history().empty(), actions::Redo{},
                  ctrl(gui::Key::Z, true));
    kit::menu_separator(ui);
    if (row(ui, m, "settings-open", ui::app_key_text(ui.ctx(), "settings.open"), kOtherIcon, true, false, false,
            ctrl(gui::Key::Comma))
            .clicked()) {
        // Opens through the same flag as settings_shortcut, so no action is queued.
        m.state.windows.settings_open = true;
        close_menu(ui);
    }
}

void sound_menu_items(gui::Ui& ui, MenuContext& m) {
    gui::Context& ctx = ui.ctx();
    const bool job_running = m.state.background_job.has_value();
    if (row(ui, m, "new-sound", ui::app_key_text(ctx, "sound.create"), 74).clicked()) {
        m.actions.emplace_back(actions::NewSound{});
        close_menu(ui);
    }
    if (row(ui, m, "sound-save-preset", ui::app_text(ctx, "Save sound…"), 65, !job_running).clicked()) {
        // Saving needs a library folder. Without one the click asks for a folder instead and
        // leaves the save dialog closed.
        if (!m.state.library.folder()) {
            m.actions.emplace_back(actions::ChooseLibraryFolder{});
        } else {
            // The dialog's fields are reset with the current sound's name before it opens, so
            // entries from an earlier save do not reappear.
            m.state.panels.sound_metadata.reset_with_name(m.state.edit.current().patch()->document.name);
            m.state.panels.sound_metadata.save_modal_open = true;
        }
        close_menu(ui);
    }
    // Import needs a folder, no background job and no unsaved metadata. Export and delete also
    // need a selected entry outside the trash, so with a trashed entry selected the import row can
    // still be enabled.
    const bool import_ok = m.state.library.folder().has_value() && !job_running && !m.library.metadata_dirty;
    const bool entry_ok = import_ok && m.library.entry_selected && !m.library.entry_in_trash;
    // Built afresh on each call, so the enabled values follow the current state. The rows are
    // const, which is why the click copies the action rather than moving it.
    const struct {
        std::string_view id, label;
        std::uint8_t icon;
        bool enabled, destructive;
        AppAction action;
    } library_rows[] = {
        {"sound-import-preset", "Import preset…", 63, import_ok, false, actions::ImportPreset{}},
        {"sound-export-preset", "Export preset…", 64, entry_ok, false, actions::ExportPreset{}},
        {"sound-delete-preset", "Delete this sound", 81, entry_ok, true, actions::MoveLibrarySound{}},
    };
    for (const auto& r : library_rows) {
        if (row(ui, m, r.id, ui::app_text(ctx, r.label), r.icon, r.enabled, r.destructive).clicked()) {
            m.actions.push_back(r.action);
            close_menu(ui);
        }
    }
    kit::menu_separator(ui);
    const auto factory = app_menu(ui, ui::app_key_text(ctx, "sound.factory_library"),
                                  [&](gui::Ui& rows) { factory_library_menu_items(rows, m); });
    m.elements.record("factory-library", factory.response);
}

void design_menu_items(gui::Ui& ui, MenuContext& m) {
    gui::Context& ctx = ui.ctx();
    ToolWindows& w = m.state.windows;
    window_menu_item(ui, m, "connections-open", "design.connections", w.connections_open);
    window_menu_item(ui, m, "sources-open", "design.sources", w.sources_open);
    window_menu_item(ui, m, "tuning-open", "design.tuning", w.tuning_open);
    window_menu_item(ui, m, "modulation-open", "design.modulations", w.modulations_open);
    window_menu_item(ui, m, "variations-open", "design.variations", w.variations_open);
    kit::menu_separator(ui);
    const auto control = app_menu(ui, ui::app_key_text(ctx, "design.control_response"),
                                  [&](gui::Ui& rows) { control_response_menu_items(rows, m); });
    m.elements.record("control-response", control.response);
    // Greyed out while a background job is running; the control response and quality submenus
    // beside it do not depend on the job.
    signal_path_menu_item(ui, m, !m.state.background_job.has_value());
    app_menu(ui, ui::app_key_text(ctx, "design.render_quality"), [&](gui::Ui& rows) { render_quality_menu(rows, m); });
}

void perform_menu_items(gui::Ui& ui, MenuContext& m) {
    ToolWindows& w = m.state.windows;
    window_menu_item(ui, m, "voice-performance-open", "perform.voice", w.voice_performance_open);
    // The id, text key and flag are independent names: here musical-open is the recorded id and
    // the icon lookup, while the flag raised is clock_open.
    window_menu_item(ui, m, "musical-open", "perform.clock", w.clock_open);
    window_menu_item(ui, m, "performances-open", "perform.performances", w.performances_open);
    window_menu_item(ui, m, "midi-open", "midi.title", w.midi_open);
}

void view_menu_items(gui::Ui& ui, MenuContext& m) {
    gui::Context& ctx = ui.ctx();
    if (row(ui, m, "graph-open", ui::app_key_text(ctx, "view.graph"), 30).clicked()) {
        // Canvas and effects focus are optional pointers, so each is tested. The click asks the
        // canvas to fit its view and takes the focus off the effects.
        if (m.canvas) m.canvas->fit_request = true;
        if (m.effects_focus) *m.effects_focus = false;
        close_menu(ui);
    }
    window_menu_item(ui, m, "signals-open", "view.signals", m.state.windows.signals_open);
    kit::menu_separator(ui);
    if (row(ui, m, "document-open", ui::app_key_text(ctx, "view.document"), 156).clicked()) {
        m.state.windows.document_open = true;
        // Showing the window is not enough: the refresh is queued with it so that its text is
        // brought up to date for the sound as it is now.
        m.actions.emplace_back(actions::RefreshDocumentText{});
        close_menu(ui);
    }
}

void help_menu_items(gui::Ui& ui, MenuContext& m) {
    // The update kit's entry first; it draws nothing until the kit's first frame has run.
    if (update::open_update_dialog(ui)) close_menu(ui);
    // Must run before the next row is added, while min_rect still covers the update entry alone. A
    // height of zero means nothing was drawn, and then no element is recorded.
    if (ui.min_rect().height() > 0) m.elements.record_rect("update-open", gui::id_of("update-open"), ui.min_rect());
    if (row(ui, m, "about-open", ui::app_key_text(ui.ctx(), "about.open"), 132).clicked()) {
        m.state.windows.about_open = true;
        close_menu(ui);
    }
}

void menu_bar_file(gui::Ui& ui, MenuContext& m) { heading(ui, m, "menu.file", "menu-file", file_menu_items); }
void menu_bar_edit(gui::Ui& ui, MenuContext& m) { heading(ui, m, "menu.edit", "menu-edit", edit_menu_items); }
void menu_bar_sound(gui::Ui& ui, MenuContext& m) { heading(ui, m, "menu.sound", "menu-sound", sound_menu_items); }
void menu_bar_design_perform_view(gui::Ui& ui, MenuContext& m) {
    heading(ui, m, "menu.design", "menu-design", design_menu_items);
    heading(ui, m, "menu.perform", "menu-perform", perform_menu_items);
    heading(ui, m, "menu.view", "menu-view", view_menu_items);
}
void menu_bar_help(gui::Ui& ui, MenuContext& m) { heading(ui, m, "menu.help", "menu-help", help_menu_items); }

// The call order is the order of the headings in the bar.
void menu_bar_headings(gui::Ui& ui, MenuContext& m) {
    menu_bar_file(ui, m);
    menu_bar_edit(ui, m);
    menu_bar_sound(ui, m);
    menu_bar_design_perform_view(ui, m);
    menu_bar_help(ui, m);
}

void settings_shortcut(gui::Ui& ui, AppState& state) {
    // Tested before the shortcut is consumed, so the key press stays available to the text field.
    if (text_field_focused(ui.ctx())) return;
    if (workbench::consume_settings_shortcut(ui.ctx())) state.windows.settings_open = true;
}

void global_shortcuts(gui::Ui& ui, const FrameView& view, AppState& state, std::vector<AppAction>& actions) {
    const ToolWindows& w = state.windows;
    // While one of these windows or prompts is up, neither file nor history shortcuts are queued
    // from here.
    if (w.settings_open || w.about_open || w.document_open || view.close_guard || view.pending_open) return;
    gui::Context& ctx = ui.ctx();
    // Runs ahead of the focus test, so file shortcuts are still looked for while the user is
    // typing. History shortcuts come after it and are left to the focused text field.
    queue_file_shortcuts(ctx, actions);
    if (text_field_focused(ctx)) return;
    queue_history_shortcuts(ctx, actions, !state.edit.undo_history().empty(), !state.edit.redo_history().empty());
}

// Draws and records the button on each call, and returns true only on a call that queued the
// action, so a caller can close its dialog on that result.
bool dialog_action_button(gui::Ui& ui, std::vector<AppAction>& actions, workbench::NamedElementList& elements,
                          std::string_view label, std::string_view id, std::uint8_t icon, std::uint8_t variant,
                          bool enabled, AppAction action) {
    const gui::Response r = ui.add_enabled_ui(enabled, [&](gui::Ui& in) {
        return kit::flat_button(in, kit::FlatButtonOptions{.label = label,
                                                           .leading_icon = icon_of(icon),
                                                           .variant = static_cast<kit::ControlVariant>(variant)});
    });
    elements.record(id, r);
    if (!r.clicked()) return false;
    actions.push_back(std::move(action));
    return true;
}

void curve_confirm_buttons(gui::Ui& ui, std::vector<AppAction>& actions, workbench::NamedElementList& elements) {
    gui::Context& ctx = ui.ctx();
    // Inside this lambda row is the child ui and hides the function of the same name. The buttons'
    // results are ignored because the queued action is all that is needed.
    ui.horizontal([&](gui::Ui& row) {
        dialog_action_button(row, actions, elements, ui::app_text(ctx, "Apply curve"), "performance-confirm-apply", 131,
                             0, true, actions::ApplyCurveDraft{});
        dialog_action_button(row, actions, elements, ui::app_text(ctx, "Discard curve changes"),
                             "performance-confirm-draft-discard", static_cast<std::uint8_t>(kit::kKitIconCount), 3,
                             true, actions::DiscardCurveDraft{});
    });
}

}  // namespace orrin::vale::app
