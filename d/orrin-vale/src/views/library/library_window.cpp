/*
 * Draws the window for the user's saved sounds: a folder prompt until a folder is chosen, then a
 * search bar above a list on the left and the selected sound's details on the right. Each frame
 * works from a LibraryWindowInput snapshot of the app state. Typing and toggles write straight
 * into SoundMetadataForm, while everything that touches the library is queued as an AppAction to
 * be carried out elsewhere. A click in the list therefore does not alter the selection during the
 * frame, and both columns agree on it. Any edit to the metadata raises form.dirty, which holds
 * back export and delete.
 */
#include "orrin/vale/views/library/library_window.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/panels/sound/dialogs.hpp"
#include "orrin/vale/views/toolbar/menus.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

constexpr std::string_view kStar = "\u2605 ";
// One past the last real icon, used to mean "no icon". The cast to eight bits needs the icon count
// to stay below 256.
constexpr std::uint8_t kNoLibraryIcon = static_cast<std::uint8_t>(kit::kKitIconCount);
// Used both as the row height given to show_rows and as the space each row allocates; the two must
// agree or rows drift from their scroll positions.
constexpr float kRowPitch = 28.0f;
constexpr float kRowPaint = 26.0f;

// An unchecked cast: the number has to be below kKitIconCount to name a real icon.
constexpr kit::KitIcon kit_icon(std::uint8_t number) { return static_cast<kit::KitIcon>(number); }

std::string_view text_of(gui::Context& ctx, std::string_view english) { return ui::app_text(ctx, english); }

void library_note(gui::Ui& ui, std::string_view text, float size, gui::Color32 color) {
    gui::label(ui, text, gui::LabelOptions{.size = size, .color = color, .wrap = gui::LabelWrap::Wrap});
}

// The folder buttons: the kit's 24-point icon button, its label the hover text.
void folder_action_button(gui::Ui& ui, LibraryWindowOutput out, std::string_view label, std::string_view id,
                          kit::KitIcon icon, bool enabled, AppAction action) {
    // LibraryWindowOutput is passed by value throughout, but its members refer to the caller's
    // lists, so records and actions still arrive there.
    const gui::Response r = ui.add_enabled_ui(enabled, [&](gui::Ui& in) {
        return kit::button(in, kit::IconButtonOptions{.tooltip = label,
                                                      .icon = icon,
                                                      .badge = kit::BadgeKind::None,
                                                      .variant = kit::ControlVariant::Quiet,
                                                      .size = kit::IconButtonSize::Small});
    });
    out.elements.record(id, r);
    // The enabled flag is tested again beside the click, so a disabled button queues nothing
    // whatever its response says.
    if (enabled && r.clicked()) out.actions.push_back(std::move(action));
}

void favorite_toggle(gui::Ui& ui, gui::Context& ctx, std::string_view key, std::string_view id, bool& value,
                     bool sets_dirty, SoundMetadataForm& form, LibraryWindowOutput out) {
    // Serves two buttons that differ in meaning. "Favorites" in the top bar only narrows the list
    // and leaves the form clean, while "Favorite" beside the title is part of the sound's metadata
    // and so marks the form dirty.
    const std::string label = std::string(kStar) + std::string(text_of(ctx, key));
    const gui::Response r = kit::flat_button(ui, kit::FlatButtonOptions{.label = label, .selected = value});
    out.elements.record(id, r);
    if (!r.clicked()) return;
    value = !value;
    if (sets_dirty) form.dirty = true;
}

void folder_prompt(gui::Ui& ui, const LibraryWindowInput& input, const SoundMetadataForm& form,
                   LibraryWindowOutput out) {
    gui::Context& ctx = ui.ctx();
    const kit::Theme theme = kit::theme_for_ui(ui);
    ui.set_item_spacing({ui.spacing().item_spacing.x, 10.0f});
    const gui::Response cell = ui.allocate_exact_size({32.0f, 32.0f}, gui::Sense::hover());
    kit::paint_icon(kit_icon(50), ui.painter(), cell.rect, theme.accent);
    library_note(ui, text_of(ctx, "Choose your sound folder"), 15.0f, theme.text);
    library_note(
        ui,
        text_of(ctx,
                "Saved sounds live here as portable .bnpreset files and appear automatically under Yours in the left "
                "rail."),
        12.0f, theme.muted);
    ui.add_space(4.0f);
    // The top bar records its folder button under this same id. The two do not meet in one frame,
    // because the window body returns after the prompt.
    dialog_action_button(ui, out.actions, out.elements, text_of(ctx, "Choose folder"), "library-folder", 50, 0,
                         library_controls_react(form, input.busy), actions::ChooseLibraryFolder{});
}

void top_bar(gui::Ui& ui, const LibraryWindowInput& input, SoundMetadataForm& form, LibraryWindowOutput out) {
    gui::Context& ctx = ui.ctx();
    ui.horizontal([&](gui::Ui& row) {
        row.set_item_spacing({6.0f, row.spacing().item_spacing.y});
        // The text lands in form.search before the list is drawn, so a keystroke filters the rows
        // on the same frame.
        const gui::TextEditOutput search = gui::text_edit(
            row, form.search,
            gui::TextEditOptions{
                .id = gui::id_of("library-search"), .hint = text_of(ctx, "Search my sounds"), .desired_width = 210.0f});
        out.elements.record("library-search", search.response);
        favorite_toggle(row, ctx, "Favorites", "library-favorites", form.favorites_only, false, form, out);
        // Laid out from the right edge inwards, so the order on screen is the reverse of the code:
        // folder, refresh, import.
        row.with_layout(gui::Layout::right_to_left(), [&](gui::Ui& right) {
            right.set_item_spacing({4.0f, right.spacing().item_spacing.y});
            const bool react = library_controls_react(form, input.busy);
            folder_action_button(right, out, text_of(ctx, "Import preset"), "library-import", kit_icon(61), react,
                                 actions::ImportPreset{});
            folder_action_button(right, out, text_of(ctx, "Refresh"), "library-refresh", kit_icon(93), react,
                                 actions::RefreshLibrary{});
            folder_action_button(right, out, library_folder_label(ctx, input.folder), "library-folder", kit_icon(50),
                                 react, actions::ChooseLibraryFolder{});
        });
    });
}

void library_sound_row(gui::Ui& ui, const infra::PresetEntry& entry, const SoundMetadataForm& form, bool react,
                       LibraryWindowOutput out) {
    const kit::Theme theme = kit::theme_for_ui(ui);
    const std::string id = library_entry_element_id(entry);
    const std::uint8_t kind = library_entry_kind(entry);
    const gui::Rect slot = ui.allocate_space({ui.available_width(), kRowPitch});
    // The whole 28-point slot takes the pointer, not just the painted part, so there are no dead
    // gaps between rows. While controls are held back the row senses hover only.
    const gui::Response r =
        ui.interact(slot, gui::id_of(id), react ? gui::Sense::click_and_focus() : gui::Sense::hover());
    out.elements.record(id, r);
    // File name and kind are compared together, so a deleted entry and a live one with the same
    // file name are not both shown as selected.
    const bool selected = form.selection == entry.identity.file_name && form.selection_kind == kind;
    // The painted row is 26 high, centred in its 28-point slot.
    const float inset = 0.5f * (kRowPitch - kRowPaint);
    // With a 28-point slot and a 26-point row the inset is 1, so a slot starting at y 100 is
    // painted from 101 to 127.
    const gui::Rect paint{{slot.min.x, slot.min.y + inset}, {slot.max.x, slot.max.y - inset}};
    if (selected) {
        ui.painter().rect_filled(paint, gui::CornerRadius::same(5), theme.accent_tint);
    } else if (react && r.hovered) {
        ui.painter().rect_filled(paint, gui::CornerRadius::same(5), gui::linear_multiply(theme.secondary, 0.75f));
    }
    const gui::Color32 color = selected ? theme.accent_strong : (react ? theme.text : theme.muted);
    // The width leaves 7 points on each side of the text, and at least 24 in a very narrow column.
    auto galley = ui.ctx().fonts().layout_text(library_entry_label(entry), gui::FontId{11.8f, {}},
                                               std::max(paint.width() - 14.0f, 24.0f));
    // The size is read before the galley is moved into the call below; afterwards the pointer
    // would be empty.
    const gui::Vec2 size = galley->size();
    ui.painter().text({paint.min.x + 7.0f, paint.center().y - 0.5f * size.y}, std::move(galley), color);
    if (!react) return;
    if (r.hovered) ui.ctx().set_cursor(gui::CursorIcon::PointingHand);
    if (r.clicked()) {
        // On a double click both actions are queued, selection first. ApplyLibrarySound names no
        // sound itself, so it depends on the selection made just before it.
        out.actions.emplace_back(actions::SelectLibraryEntry{entry.identity.file_name, kind});
        if (r.double_clicked) out.actions.emplace_back(actions::ApplyLibrarySound{});
    }
}

AppAction save_button_action(LibrarySaveButton::Records records) {
    using R = LibrarySaveButton::Records;
    // There is no default case, so compilers that check switches can warn when a new record is
    // left out. The return after the switch covers a value outside the enumeration.
    switch (records) {
        case R::LoadSound: return actions::ApplyLibrarySound{};
        case R::SaveMetadata: return actions::SaveLibraryMetadata{};
        case R::SaveCurrent: return actions::SaveCurrentSoundToLibrary{};
        case R::DiscardEdits: return actions::DiscardLibraryEdits{};
        case R::SaveCandidate: return actions::SaveCandidateToLibrary{};
    }
    return actions::SaveCurrentSoundToLibrary{};
}

void text_field_label(gui::Ui& ui, std::string_view text) { gui::label(ui, text, gui::LabelOptions{.size = 11.0f}); }

void metadata_fields(gui::Ui& ui, SoundMetadataForm& form, LibraryWindowOutput out) {
    gui::Context& ctx = ui.ctx();
    text_field_label(ui, text_of(ctx, "Title"));
    ui.horizontal([&](gui::Ui& row) {
        const gui::TextEditOutput title =
            gui::text_edit(row, form.title,
                           gui::TextEditOptions{.id = gui::id_of("library-title"),
                                                .desired_width = std::max(row.available_width() - 88.0f, 160.0f)});
        out.elements.record("library-title", title.response);
        if (title.response.changed) form.dirty = true;
        favorite_toggle(row, ctx, "Favorite", "library-favorite", form.favorite, true, form, out);
    });
    // Notes and tags differ only in caption, id and target string. The text is edited in place in
    // the form, so the dirty flag is the only sign that it no longer matches what was saved.
    const auto multi_line = [&](std::string_view caption, std::string_view id, std::string& text) {
        ui.add_space(4.0f);
        text_field_label(ui, text_of(ctx, caption));
        const gui::TextEditOutput field =
            gui::multiline_text_edit(ui, text,
                                     gui::MultilineEditOptions{.id = gui::id_of(id),
                                                               .font = gui::FontId{12.0f, {}},
                                                               .desired_width = ui.available_width(),
                                                               .rows = 2});
        out.elements.record(id, field.response);
        if (field.response.changed) form.dirty = true;
    };
    multi_line("Notes (optional)", "library-description", form.notes);
    multi_line("Tags (optional, one per line)", "library-tags", form.tags);
}

}  // namespace

// Collects what the window needs to read, so the drawing code does not depend on AppState. The
// listing is a raw pointer owned by the library, so build this anew for each frame and do not
// store it.
LibraryWindowInput LibraryWindowInput::of(const AppState& state) {
    LibraryWindowInput in;
    if (auto folder = state.library.folder()) in.folder = std::move(*folder);
    in.listing = state.library.listing().get();
    in.busy = state.background_job.has_value();
    in.batch = state.variation_batch.has_value();
    in.design_name = state.edit.current().patch()->document.name;
    return in;
}

std::string library_folder_label(gui::Context& ctx, const std::optional<std::string>& folder) {
    // Becomes the button's hover text: the translated caption, then the current folder on a second
    // line when there is one.
    std::string label(text_of(ctx, "Change folder"));
    if (folder) {
        label += '\n';
        label += *folder;
    }
    return label;
}

void library_sound_list(gui::Ui& ui, const LibraryWindowInput& input, SoundMetadataForm& form, float height,
                        LibraryWindowOutput out) {
    gui::Context& ctx = ui.ctx();
    const kit::Theme theme = kit::theme_for_ui(ui);
    // The query is split once per frame and shared by all entries.
    const std::vector<std::string> terms = library_query_terms(form.search);
    // Holds pointers into the listing, which is enough for one frame. Filtering happens before the
    // rows are laid out, because show_rows needs the final count, and the figure shown above the
    // list counts the matches, not the whole library.
    std::vector<const infra::PresetEntry*> shown;
    if (input.listing != nullptr) {
        for (const infra::PresetEntry& entry : input.listing->entries) {
            if (library_entry_matches(entry, terms, form.favorites_only)) shown.push_back(&entry);
        }
    }
    const bool react = library_controls_react(form, input.busy);
    ui.horizontal([&](gui::Ui& row) {
        const std::string count = std::to_string(shown.size());
        const kit::MessageArg args[]{{"count", count}};
        gui::label(row, ui::app_text_format(ctx, "{count} sounds", args),
                   gui::LabelOptions{.size = 10.5f, .color = theme.muted});
        row.with_layout(gui::Layout::right_to_left(), [&](gui::Ui& right) {
            dialog_action_button(right, out.actions, out.elements, text_of(ctx, "New"), "library-new", 74, 2, react,
                                 actions::NewLibraryEntry{});
        });
    });
    ui.add_space(4.0f);
    gui::Frame frame;
    frame.inner_margin = gui::Margin::same(4.0f);
    frame.corner_radius = gui::CornerRadius::same(6);
    frame.stroke = gui::Stroke{1.0f, theme.border};
    frame.fill = theme.surface;
    // Takes 34 points off for the count line above the frame; the list then gives up 18 more
    // inside it. A height of 400 gives a frame of 366 and a list of 348.
    const float frame_height = std::max(height - 34.0f, 140.0f);
    frame.show(ui, [&](gui::Ui& inner) {
        const float width = std::max(inner.available_width() - 10.0f, 120.0f);
        const float list_height = std::max(frame_height - 18.0f, 100.0f);
        inner.set_min_width(width);
        inner.set_min_height(list_height);
        if (shown.empty()) {
            inner.add_space(28.0f);
            gui::label(inner, text_of(ctx, "No saved sounds yet"),
                       gui::LabelOptions{.size = 12.0f, .color = theme.text});
            inner.add_space(4.0f);
            gui::label(inner, text_of(ctx, "Name your sound on the right and click Save."),
                       gui::LabelOptions{.size = 11.0f, .color = gui::linear_multiply(theme.text, 0.8f)});
            return;
        }
        gui::ScrollArea::vertical()
            .id(gui::id_of("library-list"))
            .max_height(list_height)
            .auto_shrink(false)
            .show_rows(inner, kRowPitch, shown.size(), [&](gui::Ui& rows, std::size_t first, std::size_t end) {
                // Only the rows in view are drawn, from first up to but not including end, so a
                // long library costs no more per frame than a short one at this step.
                for (std::size_t i = first; i < end; ++i) library_sound_row(rows, *shown[i], form, react, out);
            });
    });
    // The listing may be absent, so it is tested before its problems are read. These are drawn
    // outside the frame, after the list.
    if (input.listing != nullptr && !input.listing->problems.empty()) {
        ui.add_space(4.0f);
        const std::string count = std::to_string(input.listing->problems.size());
        const kit::MessageArg args[]{{"count", count}};
        const std::string title = ui::app_text_format(ctx, "{count} files need attention", args);
        gui::CollapsingHeader(title).id(gui::id_of("library-problems")).show(ui, [&](gui::Ui& body) {
            for (const std::string& problem : input.listing->problems) gui::label(body, problem);
        });
    }
}

void library_selection_panel(gui::Ui& ui, const LibraryWindowInput& input, SoundMetadataForm& form,
                             LibraryWindowOutput out) {
    gui::Context& ctx = ui.ctx();
    const kit::Theme theme = kit::theme_for_ui(ui);
    // Null when there is no listing or when the form's selection matches no entry; the panel then
    // offers to save the current sound instead.
    const infra::PresetEntry* entry = input.listing != nullptr ? library_selected_entry(form, *input.listing) : nullptr;
    const bool react = library_controls_react(form, input.busy);
    gui::label(ui, text_of(ctx, entry != nullptr ? "Selected sound" : "Save current sound"),
               gui::LabelOptions{.size = 12.5f});
    ui.add_space(4.0f);
    // A selection kind other than 0 marks a deleted sound. Undo is all it offers: returning here
    // keeps the fields, save buttons and exports off the panel.
    if (entry != nullptr && form.selection_kind != 0) {
        gui::Frame box;
        box.inner_margin = {12.0f, 12.0f, 10.0f, 10.0f};
        box.corner_radius = gui::CornerRadius::same(6);
        box.stroke = gui::Stroke{1.0f, theme.border};
        box.show(ui, [&](gui::Ui& inner) {
            gui::label(inner, text_of(ctx, "This sound was deleted."));
            // Undo and "Delete" queue the same MoveLibrarySound action under the same element id.
            // The action is built empty in both places, so the direction is not part of it. Only
            // one of the two buttons is drawn in any frame.
            dialog_action_button(inner, out.actions, out.elements, text_of(ctx, "Undo delete"), "library-move", 77, 0,
                                 react, actions::MoveLibrarySound{});
        });
        return;
    }
    // Held back by a running job alone, so a form with unsaved edits can still be worked on.
    ui.add_enabled_ui(!input.busy, [&](gui::Ui& fields) { metadata_fields(fields, form, out); });
    ui.add_space(8.0f);
    const LibrarySaveSituation situation{.folder = input.folder.has_value(),
                                         .busy = input.busy,
                                         .entry_selected = entry != nullptr,
                                         .batch = input.batch};
    // The save buttons, then the discard and candidate buttons on a row of
    // their own: the four of a dirty selection are wider than the column.
    const std::vector<LibrarySaveButton> buttons = library_save_buttons(form, situation);
    const auto second_row = [](const LibrarySaveButton& b) {
        return b.records == LibrarySaveButton::Records::DiscardEdits ||
               b.records == LibrarySaveButton::Records::SaveCandidate;
    };
    // Two passes over the same list, each drawing its own group and keeping the list's order.
    // Save, discard, load would come out as save and load on the first row and discard on the
    // second. The second row is left out when it has no buttons, so it adds no gap.
    for (const bool second : {false, true}) {
        if (second && std::none_of(buttons.begin(), buttons.end(), second_row)) continue;
        ui.horizontal([&](gui::Ui& row) {
            row.set_item_spacing({6.0f, row.spacing().item_spacing.y});
            for (const LibrarySaveButton& b : buttons) {
                if (second_row(b) != second) continue;
                // An icon of 0 stands for none and is swapped for the out-of-range marker; passed
                // on as it is, it would name the first icon of the kit.
                dialog_action_button(row, out.actions, out.elements, text_of(ctx, b.label), b.element_id,
                                     b.icon == 0 ? kNoLibraryIcon : static_cast<std::uint8_t>(b.icon), b.variant,
                                     b.enabled, save_button_action(b.records));
            }
        });
    }
    if (entry != nullptr) {
        // Export, recipe and delete are off while the form has unsaved edits or a job is running.
        // The form is read after the fields, so these buttons turn off on the very frame an edit
        // is typed.
        const bool can_load = !form.dirty && !input.busy;
        ui.add_space(6.0f);
        gui::separator(ui);
        ui.horizontal([&](gui::Ui& row) {
            row.set_item_spacing({6.0f, row.spacing().item_spacing.y});
            dialog_action_button(row, out.actions, out.elements, text_of(ctx, "Export preset"), "library-export", 61, 2,
                                 can_load, actions::ExportPreset{});
            dialog_action_button(row, out.actions, out.elements, text_of(ctx, "Export preview"), "library-preview", 61,
                                 2, can_load, actions::ExportLibraryPreview{});
            // Offered only for sounds saved with a recipe; the others have nothing to restore.
            if (entry->has_variation_recipe) {
                dialog_action_button(row, out.actions, out.elements, text_of(ctx, "Restore recipe"), "library-recipe",
                                     114, 2, can_load, actions::RestorePresetRecipe{});
            }
        });
        // "Delete" at the right, on a row of its own: with "Restore recipe" the
        // export row is as wide as the column.
        ui.with_layout(gui::Layout::right_to_left(gui::Align::Min), [&](gui::Ui& right) {
            dialog_action_button(right, out.actions, out.elements, text_of(ctx, "Delete"), "library-move", 81, 3,
                                 can_load, actions::MoveLibrarySound{});
        });
    }
    if (form.dirty) {
        ui.add_space(4.0f);
        gui::label(ui, text_of(ctx, "Save or discard metadata edits before selecting another sound or folder."),
                   gui::LabelOptions{.size = 10.5f, .color = theme.warning, .wrap = gui::LabelWrap::Wrap});
    }
    if (input.busy) {
        ui.add_space(4.0f);
        gui::label(ui, text_of(ctx, "Preparing library operation…"),
                   gui::LabelOptions{.size = 11.0f, .color = theme.muted});
    }
}

void library_window_body(gui::Ui& ui, const LibraryWindowInput& input, SoundMetadataForm& form,
                         LibraryWindowOutput out) {
    ui.set_item_spacing({ui.spacing().item_spacing.x, 8.0f});
    // Without a folder there is nothing to list or save into, so the prompt is the whole body.
    if (!input.folder) {
        ui.add_space(14.0f);
        folder_prompt(ui, input, form, out);
        ui.add_space(10.0f);
        return;
    }
    top_bar(ui, input, form, out);
    gui::separator(ui);
    const gui::Rect left = ui.available_rect();
    const float w = left.width();
    const float h = std::max(left.height(), 260.0f);
    // The list takes 36 percent of the width, from 200 to 260 points, rounded to a whole point. A
    // body 672 wide gives 241.92, so 242 for the list and 416 for the selection.
    const float list_width = std::round(std::clamp(0.36f * w, 200.0f, 260.0f));
    const float selection_width = std::max(w - list_width - 14.0f, 260.0f);
    const gui::Rect list_rect{left.min, {left.min.x + list_width, left.min.y + h}};
    const float selection_x = list_rect.max.x + 12.0f;
    const gui::Rect selection_rect{{selection_x, left.min.y}, {selection_x + selection_width, left.min.y + h}};
    {
        // The two columns use different id salts, so widgets inside them do not share ids although
        // both hang from the same parent.
        gui::Ui column(ui, gui::UiBuilder{.max_rect = list_rect, .layout = gui::Layout::top_down(), .id_salt = 1});
        library_sound_list(column, input, form, h, out);
    }
    {
        gui::Ui column(ui, gui::UiBuilder{.max_rect = selection_rect, .layout = gui::Layout::top_down(), .id_salt = 2});
        library_selection_panel(column, input, form, out);
    }
    const kit::Theme theme = kit::theme_for_ui(ui);
    // The columns stand 12 points apart, so 6 back from the right column is the middle of the gap.
    const float line_x = selection_rect.min.x - 6.0f;
    ui.painter().line_segment({line_x, left.min.y}, {line_x, left.min.y + h},
                              gui::Stroke{1.0f, gui::linear_multiply(theme.border, 0.6f)});
    // The columns were drawn into rectangles worked out by hand, so their joint area is claimed
    // here to let the parent count it as used.
    ui.allocate_rect(gui::Rect{left.min, selection_rect.max}, gui::Sense::hover());
}

void user_sound_library_window(gui::Context& ctx, const LibraryWindowInput& input, SoundMetadataForm& form,
                               LibraryWindowOutput out) {
    // Comes before the test of window_open, so the save dialog can appear while the library window
    // is closed.
    save_sound_modal(ctx, form, input.busy, input.design_name, out.actions, out.elements);
    if (!form.window_open) return;
    // An unnamed, unselected and clean form takes the design's name.
    if (form.title.empty() && !form.selection && !form.dirty) form.reset_with_name(std::string(input.design_name));
    const gui::Rect screen_rect = ctx.screen_rect();
    const gui::Vec2 screen{screen_rect.width(), screen_rect.height()};
    // The margins are taken off the screen, but the result does not fall below the minimum size
    // used with a folder. A 1280 by 800 screen allows 1216 by 704, while 600 by 400 gives 580 by
    // 380.
    const gui::Vec2 max{std::max(screen.x - 64.0f, 580.0f), std::max(screen.y - 96.0f, 380.0f)};
    const bool folder = input.folder.has_value();
    const auto shown = gui::Window(gui::id_of("user-sound-library-window"), text_of(ctx, "My Sounds"))
                           .default_size(folder ? gui::Vec2{700.0f, 440.0f} : gui::Vec2{460.0f, 230.0f})
                           .min_size(folder ? gui::Vec2{580.0f, 380.0f} : gui::Vec2{380.0f, 200.0f})
                           .max_size(max)
                           .open(&form.window_open)
                           .show(ctx, [&](gui::Ui& ui) { library_window_body(ui, input, form, out); });
    // The window may yield no response, so it is tested before being recorded.
    if (shown) out.elements.record("user-sound-library-window", shown->response);
}

void user_sound_library_window(gui::Context& ctx, AppState& state, std::vector<AppAction>& actions) {
    // Joins the app state to the drawing code: the form is edited in place in the state, while the
    // input is a temporary that lives until this call ends.
    user_sound_library_window(ctx, LibraryWindowInput::of(state), state.panels.sound_metadata,
                              {actions, state.elements});
}

}  // namespace orrin::vale::app
