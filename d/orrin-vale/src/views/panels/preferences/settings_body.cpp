/*
 * Lays out the body of the settings dialog: a warning with a replace button when the saved
 * settings disagree, then the appearance and language choices, then the version with a button to
 * the about sheet. Choices are written straight through the preference fields as soon as a control
 * reports a change, so there is no apply step; only replacing the saved settings goes through the
 * action queue. A borrow guard marks the panel as in use for the whole call, so drawing it again
 * from inside itself trips a check.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/segmented_control.hpp"
#include "orrin/ulvar/kit/components/select.hpp"
#include "orrin/ulvar/kit/components/settings_row.hpp"
#include "orrin/ulvar/kit/components/settings_section.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/panels/preferences/preference_sheets.hpp"
#include "orrin/vale/views/panels/sound/dialogs.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

// A settings row's label (and hint) beside its control, the label column
// taking what the control leaves.
template <class F>
void settings_choice_row(gui::Ui& ui, std::string_view label, std::optional<std::string_view> hint, F&& control) {
    const kit::Theme theme = kit::theme_for_ui(ui);
    ui.horizontal([&](gui::Ui& row) {
        const float width = std::max(row.available_width() * 0.45f, 40.0f);
        kit::settings_row::show(row, {theme.text, theme.muted}, kit::kNoIcon, label, hint, width);
        control(row);
    });
}

}  // namespace

// The check comes before the flag is set, so a second borrow of the same panel is caught while the
// first is still alive. Borrows must therefore not be nested or held from one frame to the next.
SettingsBorrow::SettingsBorrow(SettingsPanel& panel) : panel_(panel) {
    check(!panel_.borrowed, "the settings panel's state is already borrowed");
    panel_.borrowed = true;
}

// Clearing the flag in the destructor releases the panel on every way out of the borrowing scope,
// early returns included.
SettingsBorrow::~SettingsBorrow() { panel_.borrowed = false; }

// Draws nothing while the saved settings agree, so the element name recorded below exists only
// when there is something to replace.
void replace_saved_settings_button(gui::Ui& ui, const PreferenceFields& fields, std::vector<AppAction>& actions,
                                   workbench::NamedElementList& elements) {
    if (fields.settings_outcome == SettingsOutcome::InAgreement) return;
    gui::Context& ctx = ui.ctx();
    gui::label(ui, ui::app_text(ctx, settings_outcome_text(fields.settings_outcome)),
               gui::LabelOptions{.color = kit::theme_for_ui(ui).warning, .wrap = gui::LabelWrap::Wrap});
    const gui::Response r = kit::flat_button(
        ui, kit::FlatButtonOptions{.label = ui::app_text(ctx, "Replace saved settings with current choices")});
    elements.record("preferences-replace-unreadable", r);
    if (r.clicked()) actions.emplace_back(actions::ReplaceUnreadableSettings{});
}

void settings_panel_body(gui::Ui& ui, SettingsPanel& panel, const PreferenceFields& fields, ToolWindows& windows,
                         std::vector<AppAction>& actions, workbench::NamedElementList& elements) {
    // Must stay a named local: an unnamed temporary would end at once and leave the rest of the
    // body without the borrow.
    const SettingsBorrow borrow(panel);
    gui::Context& ctx = ui.ctx();
    const kit::Catalog kit_texts = kit::kit_catalog(ctx);
    replace_saved_settings_button(ui, fields, actions, elements);

    kit::settings_section(ui, kit::SettingsSection{.title = kit_texts.lookup("appearance.label")});
    ui.vertical([&](gui::Ui& rows) {
        // The style is copied before its spacing is changed, and the copy is set on this group
        // alone. The sections outside keep their own spacing.
        auto style = std::make_shared<gui::Style>(rows.style());
        style->spacing.item_spacing.y = 8.0f;
        rows.set_style(std::move(style));
        settings_choice_row(rows, ui::app_key_text(ctx, "settings.appearance"), std::nullopt, [&](gui::Ui& row) {
            const std::array<kit::Segment, 3> segments{{{kit_texts.lookup("appearance.system")},
                                                        {kit_texts.lookup("appearance.light")},
                                                        {kit_texts.lookup("appearance.dark")}}};
            // The segment index and the enum value are cast into each other, so the segments must
            // stand in the numeric order of kit::Appearance. Reordering either one alone would
            // make a click select a different theme than its label says.
            std::size_t chosen = static_cast<std::size_t>(fields.theme_options.appearance);
            const gui::Response r = kit::segmented_control(
                row,
                kit::SegmentedControlOptions{.width = std::max(std::min(row.available_width(), 280.0f), 0.0f),
                                             .id_salt = gui::id_of("orrin-vale-appearance").value()},
                chosen, segments);
            elements.record("preferences-theme", r);
            // Assigned through a const PreferenceFields, so this depends on theme_options not
            // being a plain value member; the language below works the same way.
            if (r.changed) fields.theme_options.appearance = static_cast<kit::Appearance>(chosen);
        });
        // The divider between the two rows.
        const gui::Rect line = rows.allocate_space({rows.available_width(), 1.0f});
        rows.painter().rect_filled(line, {}, kit::theme_for_ui(rows).border);
        settings_choice_row(rows, kit_texts.lookup("language.label"), ui::app_key_text(ctx, "settings.language_hint"),
                            [&](gui::Ui& row) {
                                // Each language is written in its own name and not looked up in
                                // the catalog, so the entries read the same whatever language is
                                // active.
                                static constexpr std::array<kit::SelectOption, 2> kLanguages{
                                    {{.label = "English"}, {.label = "简体中文"}}};
                                // Every language other than Simplified Chinese shows as the first
                                // entry, and index 1 stands for Chinese both here and in the
                                // write-back below.
                                std::size_t chosen = fields.language == kit::Language::ChineseSimplified ? 1 : 0;
                                const gui::Response r = kit::select::show(
                                    row,
                                    kit::SelectOptions{.width = std::clamp(row.available_width(), 72.0f, 220.0f),
                                                       .id_salt = gui::id_of("orrin-vale-language").value()},
                                    chosen, kLanguages);
                                elements.record("preferences-language", r);
                                // Another language only the kit speaks stays until a choice is made.
                                if (r.changed) {
                                    fields.language =
                                        chosen == 1 ? kit::Language::ChineseSimplified : kit::Language::English;
                                }
                            });
    });
    ui.add_space(6.0f);

    kit::settings_section(ui, kit::SettingsSection{.title = ui::app_key_text(ctx, "about.title")});
    const std::array<kit::MessageArg, 1> args{{{"version", kAppVersion}}};
    const std::string version = kit::catalog_format::format_message(ui::app_key_text(ctx, "about.version"), args);
    const kit::Theme theme = kit::theme_for_ui(ui);
    kit::settings_row::show(ui, {theme.text, theme.muted}, kit::KitIcon::Package, version, std::nullopt,
                            ui.available_width());
    const gui::Response about =
        kit::flat_button(ui, kit::FlatButtonOptions{.label = ui::app_key_text(ctx, "about.open")});
    elements.record("preferences-about", about);
    // The two flags are switched together so that the about sheet takes the place of the settings.
    // preference_sheets tests the about flag after drawing this body, so the sheet appears in the
    // same frame.
    if (about.clicked()) {
        windows.settings_open = false;
        windows.about_open = true;
    }
}

}  // namespace orrin::vale::app
