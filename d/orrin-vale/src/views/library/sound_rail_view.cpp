/*
 * Draws the side list of sounds: a total, a search field, category chips, then the saved and
 * factory sounds that pass the filters. Each frame the filters are read after the search field and
 * chips have run, the matching rows are collected, and the rows are drawn inside a scroll area.
 * Rows don't load or delete anything themselves; they queue actions, or open the form's window
 * when it holds unsaved changes and a saved sound is clicked. The rail state keeps the search text
 * and category between frames, and the form tells which saved sound is selected.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "orrin/base/unicode/case.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/search_field.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/library/sound_rail.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

constexpr float kRailRow = 27.0f;
// One past the last real category, 5, so it can't equal a factory sound's own category. The chip
// list and the label switch also rely on this value.
constexpr std::uint8_t kAll = 6;
// Poly 0, Bass 1, Lead 2, Pad 3, Motion 4, FX 5, by the factory sounds' index.
constexpr std::array<std::uint8_t, 28> kFactoryCategories{0, 0, 3, 1, 0, 0, 3, 3, 3, 3, 0, 3, 2, 2,
                                                          4, 4, 5, 5, 4, 4, 4, 4, 4, 2, 0, 2, 3, 4};

// A key of the worded catalog; the fallback when the catalog answers the key itself.
std::string_view catalog_or(gui::Context& ctx, std::string_view key, std::string_view fallback) {
    const std::string_view text = ui::app_text(ctx, key);
    // An answer identical to the key means the catalog has no wording for it, and showing the key
    // would put text such as "browser.category.fx" on a chip.
    return text == key ? fallback : text;
}

// The wrap width is kept at 24 or more, so a very narrow rail can't produce a zero or negative
// width for the layout.
std::shared_ptr<const gui::Galley> rail_label(gui::Ui& ui, std::string_view text, float size, float wrap) {
    return ui.ctx().fonts().layout_text(text, gui::FontId{size, {}}, std::max(wrap, 24.0f));
}

// The current row's tint wins over the hover fill, so hovering the current row doesn't change its
// background. The label wraps at the row width less both margins: a 200 wide row with 28 and 10
// wraps at 162.
void paint_row(gui::Ui& ui, gui::Rect rect, bool current, bool hovered, std::string_view label, float right_margin,
               float wrap_less) {
    const kit::Theme theme = kit::theme_for_ui(ui);
    if (current) {
        ui.painter().rect_filled(rect, gui::CornerRadius::same(6), theme.accent_tint);
    } else if (hovered) {
        ui.painter().rect_filled(rect, gui::CornerRadius::same(6), gui::linear_multiply(theme.secondary, 0.75f));
    }
    auto galley = rail_label(ui, label, 11.6f, rect.width() - right_margin - wrap_less);
    // The height is read before the galley is moved into the paint call; afterwards the pointer
    // would be empty.
    const float h = galley->size().y;
    ui.painter().text({rect.min.x + 8.0f, rect.center().y - 0.5f * h}, std::move(galley),
                      current ? theme.accent_strong : theme.text);
}

// A heading's worded template filled with its count, in a buffer kept for
// the next frame's heading; valid until the next call.
std::string_view counted(gui::Context& ctx, std::string_view english, std::size_t count) {
    thread_local std::string text;
    const std::string number = std::to_string(count);
    const kit::MessageArg args[]{{"count", number}};
    kit::catalog_format::format_message_into(text, ui::app_text(ctx, english), args);
    return text;
}

void section_heading(gui::Ui& ui, std::string_view text) {
    ui.add_space(2.0f);
    gui::label(ui, text, gui::LabelOptions{.size = 9.5f, .color = kit::theme_for_ui(ui).muted});
    ui.add_space(3.0f);
}

// A click changes the category after the clicked chip has been painted, so that chip gets its
// selected look on the next frame. The list below already uses the new category in this frame,
// because the chips run before the matching.
void category_chips(gui::Ui& ui, SoundRailState& rail) {
    const kit::Theme theme = kit::theme_for_ui(ui);
    ui.horizontal_wrapped([&](gui::Ui& row) {
        row.set_item_spacing({3.0f, 3.0f});
        // Puts the "All" chip first, then the categories in numeric order.
        for (const std::uint8_t c : {std::uint8_t{6}, std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2},
                                     std::uint8_t{3}, std::uint8_t{4}, std::uint8_t{5}}) {
            const std::string label = browser_category_label(row.ctx(), c);
            auto galley = row.ctx().fonts().layout_no_wrap(label, gui::FontId{9.5f, {}});
            // Leaves 12 of padding around the text but never goes below 28: text 10 wide gives a
            // chip of 28, and text 30 wide gives 42.
            const gui::Vec2 size{std::max(galley->size().x + 12.0f, 28.0f), 19.0f};
            const gui::Response r = row.allocate_exact_size(size, gui::Sense::click_and_focus());
            const bool selected = rail.category == c;
            gui::Color32 fill = r.hovered ? theme.secondary : theme.background;
            gui::Color32 outline = gui::linear_multiply(theme.border, 0.8f);
            gui::Color32 text = theme.muted;
            if (selected) {
                fill = gui::linear_multiply(theme.accent, theme.dark ? 0.24f : 0.16f);
                outline = theme.accent;
                text = theme.dark ? gui::Color32::rgb(255, 255, 255) : theme.accent_strong;
            }
            row.painter().rect_filled(r.rect, gui::CornerRadius::same(9), fill);
            row.painter().rect_stroke(r.rect, gui::CornerRadius::same(9), gui::Stroke{1.0f, outline},
                                      gui::StrokeKind::Inside);
            // The size is copied out first because the order in which call arguments are evaluated
            // is not fixed, and the galley is moved in the same call.
            const gui::Vec2 extent = galley->size();
            row.painter().text({r.rect.center().x - 0.5f * extent.x, r.rect.center().y - 0.5f * extent.y},
                               std::move(galley), text);
            if (r.hovered) row.ctx().set_cursor(gui::CursorIcon::PointingHand);
            if (r.clicked()) rail.category = c;
        }
    });
}

// Handles one saved sound with two separate click areas, the row and its delete button. Both are
// keyed by file name, so their ids stay with the sound when filtering moves it to another place.
void user_sound_row(gui::Ui& ui, const SoundRailInput& input, const infra::PresetEntry& entry, SoundMetadataForm& form,
                    SoundRailOutput out) {
    const kit::Theme theme = kit::theme_for_ui(ui);
    const gui::Rect rect = ui.allocate_space({ui.available_width(), kRailRow});
    // A long library keeps its rows' space; only the rows in view are laid out and can be reached.
    if (!ui.is_rect_visible(rect)) return;
    // While the rail is busy the delete button is neither drawn nor clickable, and the label gets
    // the room back through a right margin of 8 in place of 28.
    const bool deletable = !input.busy;
    const float right_margin = deletable ? 28.0f : 8.0f;
    const std::uint8_t kind = library_entry_kind(entry);
    gui::Rect row_area = rect;
    std::optional<gui::Response> del;
    if (deletable) {
        const gui::Rect button{{rect.max.x - 2.0f - 22.0f, rect.center().y - 11.0f},
                               {rect.max.x - 2.0f, rect.center().y + 11.0f}};
        // The row's click area stops where the button starts, so that a click on delete doesn't
        // also load the sound. For a row from 0 to 200 the button spans 176 to 198 and the row
        // area ends at 176. The floor of 40 keeps some of a very narrow row clickable.
        row_area.max.x = std::max(button.min.x, rect.min.x + 40.0f);
        del =
            ui.interact(button, gui::id_of("ov-user-delete", entry.identity.file_name), gui::Sense::click_and_focus());
    }
    gui::Response r =
        ui.interact(row_area, gui::id_of("ov-user-row", entry.identity.file_name), gui::Sense::click_and_focus());
    out.elements.record(workbench::keyed_element_name("browser-user:", entry.identity.file_name), r);
    std::string label = entry.metadata.favorite ? "\u2605 " : "";
    label += entry.metadata.title;
    // The full rectangle is painted, not the shortened click area, so the highlight also runs
    // behind the delete button.
    paint_row(ui, rect, rail_current_user_row(form, entry, input.design_name), r.hovered, label, right_margin, 10.0f);
    if (r.hovered) {
        ui.ctx().set_cursor(gui::CursorIcon::PointingHand);
        gui::on_hover_text(ui, r, entry.metadata.title);
    }
    if (del) {
        if (del->hovered) {
            ui.painter().rect_filled(del->rect, gui::CornerRadius::same(5), gui::linear_multiply(theme.danger, 0.18f));
        }
        kit::paint_icon(static_cast<kit::KitIcon>(81), ui.painter(),
                        gui::Rect{{del->rect.min.x + 4.5f, del->rect.min.y + 4.5f},
                                  {del->rect.max.x - 4.5f, del->rect.max.y - 4.5f}},
                        theme.muted);
        gui::on_hover_text(ui, *del, ui::app_text(ui.ctx(), "Delete"));
        out.elements.record(workbench::keyed_element_name("browser-delete:", entry.identity.file_name), *del);
        if (del->clicked()) {
            // The move action names no entry, so the selection is queued ahead of it. Swapping the
            // two would leave the move without this row's sound selected first.
            out.actions.emplace_back(actions::SelectLibraryEntry{entry.identity.file_name, kind});
            out.actions.emplace_back(actions::MoveLibrarySound{});
        }
    }
    if (r.clicked()) {
        // Unsaved form changes stop the load: the window flag is raised and nothing is queued, so
        // the selection stays as it was. Otherwise the entry is selected first and applied second,
        // as the apply action carries no file name either.
        if (form.dirty) {
            form.window_open = true;
        } else {
            out.actions.emplace_back(actions::SelectLibraryEntry{entry.identity.file_name, kind});
            out.actions.emplace_back(actions::ApplyLibrarySound{});
        }
    }
}

void factory_sound_row(gui::Ui& ui, std::uint8_t index, std::string_view design_name, SoundRailOutput out) {
    const gui::Rect rect = ui.allocate_space({ui.available_width(), kRailRow});
    if (!ui.is_rect_visible(rect)) return;
    const std::string_view name = factory_sound_name(index);
    gui::Response r =
        ui.interact(rect, gui::id_of("ov-factory-row", std::uint64_t{index}), gui::Sense::click_and_focus());
    out.elements.record(workbench::keyed_element_name("browser-factory:", index), r);
    const std::string_view shown = ui::app_text(ui.ctx(), name);
    // The untranslated name is compared with the design name, while the translated one is
    // displayed. Comparing the shown text would lose the highlight in other languages.
    paint_row(ui, rect, equal_ignoring_ascii_case(name, design_name), r.hovered, shown, 0.0f, 20.0f);
    if (r.hovered) {
        ui.ctx().set_cursor(gui::CursorIcon::PointingHand);
        gui::on_hover_text(ui, r, shown);
    }
    if (r.clicked()) out.actions.emplace_back(actions::LoadFactorySound{index});
}

}  // namespace

std::string browser_category_label(gui::Context& ctx, std::uint8_t category) {
    switch (category) {
        case 0: return std::string(ui::app_text(ctx, "Poly"));
        case 1: return std::string(catalog_or(ctx, "browser.category.bass", "Bass"));
        case 2: return std::string(ui::app_text(ctx, "Lead"));
        case 3: return std::string(ui::app_text(ctx, "Pad"));
        case 4: return std::string(ui::app_text(ctx, "Motion"));
        case 5: return std::string(catalog_or(ctx, "browser.category.fx", "FX"));
        default: return std::string(ui::app_text(ctx, "All"));
    }
}

// An index past the table falls back to category 0 instead of reading out of bounds. Index 16
// gives 5, and index 28 gives 0.
std::uint8_t factory_sound_category(std::uint8_t index) {
    return index < kFactoryCategories.size() ? kFactoryCategories[index] : 0;
}

// The category and the query must both pass. The query may match the sound's name or its category
// label in the current language, so "bass" under "All" also finds bass sounds without that word in
// their names, given an English catalog. The query must already be lower case.
bool rail_factory_sound_matches(gui::Context& ctx, std::uint8_t index, std::string_view query, std::uint8_t category) {
    const std::uint8_t own = factory_sound_category(index);
    if (category != kAll && category != own) return false;
    if (query.empty()) return true;
    return unicode::lower_case(factory_sound_name(index)).find(query) != std::string::npos ||
           unicode::lower_case(browser_category_label(ctx, own)).find(query) != std::string::npos;
}

void sound_browser_rail(gui::Ui& ui, const SoundRailInput& input, SoundRailState& rail, SoundMetadataForm& form,
                        SoundRailOutput out) {
    gui::Context& ctx = ui.ctx();
    const kit::Theme theme = kit::theme_for_ui(ui);
    // Stands in for a missing listing, so a null pointer shows as an empty library. It must
    // outlive the reference below, which may bind to it.
    const std::vector<infra::PresetEntry> none;
    const std::vector<infra::PresetEntry>& entries = input.listing != nullptr ? input.listing->entries : none;
    gui::Frame frame;
    frame.inner_margin = gui::Margin::same(10.0f);
    frame.show(ui, [&](gui::Ui& body) {
        body.set_item_spacing({body.spacing().item_spacing.x, 7.0f});
        // The header total ignores the search and category: 5 saved sounds outside the trash show
        // as 33 with the 28 factory sounds. The section headings count only what matches.
        const auto untrashed = static_cast<std::size_t>(
            std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.identity.in_trash; }));
        body.horizontal([&](gui::Ui& row) {
            gui::label(row, unicode::upper_case(ui::app_text(ctx, "Sounds")), gui::LabelOptions{.size = 10.0f});
            row.with_layout(gui::Layout::right_to_left(), [&](gui::Ui& right) {
                gui::label(right, std::to_string(untrashed + 28),
                           gui::LabelOptions{.size = 10.0f, .color = gui::linear_multiply(theme.text, 0.8f)});
            });
        });
        const kit::SearchFieldResponse search =
            kit::search_field(body, kit::SearchFieldOptions{.width = std::max(body.available_width(), 72.0f),
                                                            .id_salt = gui::id_of("ov-browser-search").value(),
                                                            .text = rail.search,
                                                            .placeholder = ui::app_text(ctx, "Find a sound"),
                                                            .clear_label = ui::app_text(ctx, "Clear search")});
        out.elements.record("ov-browser-search", search.response);
        category_chips(body, rail);

        const std::string query = rail_query(rail.search);
        // Holds pointers into the listing rather than copies of the entries, so the listing must
        // not change until the rows are drawn. The category isn't applied here; it narrows only
        // the factory sounds.
        std::vector<const infra::PresetEntry*> users;
        for (const auto& e : entries) {
            if (rail_user_sound_matches(e, query)) users.push_back(&e);
        }
        // A fixed buffer with room for every factory index, filled from the front. If only 3 and
        // 17 match, the first two slots hold them and the span below has length 2, leaving the
        // unused zeros out of sight.
        std::array<std::uint8_t, kFactoryCategories.size()> matching{};
        std::size_t matches = 0;
        for (std::uint8_t i = 0; i < matching.size(); ++i) {
            if (rail_factory_sound_matches(ctx, i, query, rail.category)) matching[matches++] = i;
        }
        const std::span<const std::uint8_t> factory(matching.data(), matches);
        // The "none yet" hint is for a library without usable sounds and with no filter set. When
        // a filter hides all saved sounds, the whole section is left out instead.
        const bool none_yet = untrashed == 0 && query.empty() && rail.category == kAll;
        const auto scroll =
            gui::ScrollArea::vertical().id(gui::id_of("ov-browser-sounds-list")).show(body, [&](gui::Ui& list) {
                list.set_item_spacing({list.spacing().item_spacing.x, 2.0f});
                list.set_min_width(list.available_width());
                if (!users.empty() || none_yet) {
                    if (users.empty()) {
                        section_heading(list, ui::app_text(ctx, "YOURS"));
                        gui::label(list, ui::app_text(ctx, "none yet"), gui::LabelOptions{.size = 11.0f});
                    } else {
                        // The heading text lives in the shared buffer of counted, so it is drawn
                        // at once, before the factory heading reuses that buffer.
                        section_heading(list, counted(ctx, "YOURS ({count})", users.size()));
                        for (const auto* e : users) user_sound_row(list, input, *e, form, out);
                    }
                }
                if (!factory.empty()) {
                    section_heading(list, counted(ctx, "FACTORY ({count})", factory.size()));
                    for (const std::uint8_t i : factory) factory_sound_row(list, i, input.design_name, out);
                }
                // Can't appear together with "none yet": that hint needs an empty query and "All",
                // and then every factory sound matches.
                if (users.empty() && factory.empty()) gui::label(list, ui::app_text(ctx, "No matching sounds"));
            });
        out.elements.record_rect("ov-browser-sounds-list", gui::id_of("ov-browser-sounds-list"), scroll.inner_rect);
    });
}

}  // namespace orrin::vale::app
