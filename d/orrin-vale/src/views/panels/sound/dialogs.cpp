/*
 * Shows the application's modal dialogs and draws the contents of several of them. A fixed table
 * gives each dialog its title, labels, width and badge, and show_app_dialog turns a row of it into
 * a modal and reports when the user closes it. Bodies draw inside that call and either push
 * actions directly or, as the save form does, return an answer for the caller to act on. Closing
 * an unsaved-work dialog pushes the action that calls off the pending step.
 */
#include "orrin/vale/views/panels/sound/dialogs.hpp"

#include <array>
#include <memory>
#include <string>

#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/toolbar/menus.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

constexpr auto kStopIcon = static_cast<std::uint8_t>(kit::KitIcon::Stop);
constexpr std::uint8_t kSaveIcon = 65;
// The icon count serves as the value for a button without an icon, because the button helper takes
// a plain number and not an optional.
constexpr auto kNoButtonIcon = static_cast<std::uint8_t>(kit::kKitIconCount);

// Rows are looked up by the numeric value of AppDialog, so their order must follow the enum. The
// first flag says whether the title is a catalog key or English text to translate; the last says
// whether the dialog accepts a footer.
constexpr std::array<AppDialogSpec, 5> kDialogs = {{
    {"unsaved-sound", "sound.save_changes", true, "Close", std::nullopt, 420.0f, 133, kit::BadgeKind::Warning, true},
    {"unsaved-design", "dialog.unsaved_title", true, "Close", std::nullopt, 420.0f, 133, kit::BadgeKind::Warning, true},
    {"keep-performance", "Keep your performance", false, "Close", std::nullopt, 440.0f, 133, kit::BadgeKind::Warning,
     false},
    {"orrin-vale-settings", "settings.title", true, "window.close", "settings.language_hint", 520.0f, 195,
     kit::BadgeKind::Accent, true},
    {"orrin-vale-save-sound-modal", "Save sound", false, "Close", std::nullopt, 380.0f, 65, kit::BadgeKind::Accent,
     false},
}};

// Changes a copy of the style and installs that on this Ui, so that others using the former style
// keep their spacing.
void set_item_spacing(gui::Ui& ui, gui::Vec2 spacing) {
    auto style = std::make_shared<gui::Style>(ui.style());
    style->spacing.item_spacing = spacing;
    ui.set_style(std::move(style));
}

void wrapped(gui::Ui& ui, std::string_view text) {
    gui::label(ui, text, gui::LabelOptions{.wrap = gui::LabelWrap::Wrap});
}

}  // namespace

// The index is not checked, so a new AppDialog value needs its row in the table first.
const AppDialogSpec& app_dialog_spec(AppDialog dialog) noexcept { return kDialogs[static_cast<std::size_t>(dialog)]; }

// Returns true in the frame in which the dialog is closed. Settings and SaveSound push nothing on
// closing, so their callers must use that result to drop their own open flag.
bool show_app_dialog(gui::Context& ctx, AppDialog dialog, std::vector<AppAction>& actions,
                     workbench::NamedElementList& elements, kit::DialogContents body,
                     std::optional<kit::DialogContents> footer) {
    const AppDialogSpec& spec = app_dialog_spec(dialog);
    const std::string_view title =
        spec.title_is_key ? ui::app_key_text(ctx, spec.title) : ui::app_text(ctx, spec.title);
    // The settings dialog names a key in the kit's catalog, while the others carry English text
    // for the app's. The string is a local so that it outlives the show call below.
    const std::string close = dialog == AppDialog::Settings
                                  ? std::string(kit::kit_catalog(ctx).lookup(spec.close_label))
                                  : std::string(ui::app_text(ctx, spec.close_label));
    std::optional<std::string_view> description;
    if (spec.description_key) description = ui::app_key_text(ctx, *spec.description_key);
    const kit::ModalOptions options{.id = gui::id_of(spec.id),
                                    .title = title,
                                    .close_label = close,
                                    .description = description,
                                    .width = spec.width,
                                    .icon = static_cast<kit::KitIcon>(spec.icon),
                                    .badge_kind = spec.badge,
                                    .show_close = true,
                                    .dismiss_on_scrim = true,
                                    .close_on_escape = true,
                                    .startup = false};
    // A footer is passed on only if the table allows one: given for KeepPerformance it would be
    // dropped.
    const kit::ModalResponse r = kit::modal::show(ctx, options, body, spec.footer ? footer : std::nullopt);
    if (dialog == AppDialog::Settings) elements.record_rect("settings-dialog", options.id, r.rect);
    if (!r.closed) return false;
    // Closing by the button, the scrim or Escape ends up here alike and counts as staying with the
    // current work.
    switch (dialog) {
        case AppDialog::UnsavedSound: actions.emplace_back(actions::CancelPendingOpen{}); break;
        case AppDialog::UnsavedDesign: actions.emplace_back(actions::CancelClose{}); break;
        case AppDialog::KeepPerformance: actions.emplace_back(actions::KeepPerformance{}); break;
        case AppDialog::Settings:
        case AppDialog::SaveSound: break;
    }
    return true;
}

// Draws nothing unless the form's flag is set. The answer is written by the body while the modal
// is being shown, so it can be read only after show_app_dialog returns.
void save_sound_modal(gui::Context& ctx, SoundMetadataForm& form, bool busy, std::string_view design_name,
                      std::vector<AppAction>& actions, workbench::NamedElementList& elements) {
    if (!form.save_modal_open) return;
    SaveSoundAnswer answer = SaveSoundAnswer::None;
    const bool closed = show_app_dialog(ctx, AppDialog::SaveSound, actions, elements,
                                        [&](gui::Ui& ui) { answer = save_sound_name_form(ui, form, busy, elements); });
    // If the dialog is closed in the same frame as a confirm, the close wins and nothing is saved.
    if (answer == SaveSoundAnswer::Confirm && !closed) {
        form.save_modal_open = false;
        // Lets go of the selected library entry and marks it as not loaded, so the form no longer
        // refers to the earlier selection.
        form.selection.reset();
        form.selection_loaded = false;
        // The sound takes the name it is saved under, so that the header and
        // the rail's current row show it; a title the save refuses names nothing.
        if (auto metadata = form.to_metadata(); metadata && metadata->title != design_name) {
            // Queued ahead of the save. With a design named "Pad" and the title "Pad 2", the list
            // gets the rename and then the save; with the title "Pad" it gets the save alone.
            actions.emplace_back(actions::CommitDesignEdit{
                std::string(kRenameDesignLabel), {sound_design::edits::Rename{metadata->title}}, false, 0});
        }
        actions.emplace_back(actions::SaveCurrentSoundToLibrary{});
    } else if (closed || answer == SaveSoundAnswer::Cancel) {
        form.save_modal_open = false;
    }
}

void unsaved_sound_body(gui::Ui& ui) { wrapped(ui, ui::app_key_text(ui.ctx(), "dialog.unsaved_body")); }

void save_changes_body(gui::Ui& ui) { wrapped(ui, ui::app_key_text(ui.ctx(), "sound.save_changes")); }

// Edits form.title in place and returns None in frames without a decision. Closing the modal and
// saving are left to the caller.
SaveSoundAnswer save_sound_name_form(gui::Ui& ui, SoundMetadataForm& form, bool busy,
                                     workbench::NamedElementList& elements) {
    gui::Context& ctx = ui.ctx();
    SaveSoundAnswer answer = SaveSoundAnswer::None;
    set_item_spacing(ui, {ui.spacing().item_spacing.x, 10.0f});
    gui::label(ui, ui::app_text(ctx, "Save current sound to Yours in the left sidebar."),
               gui::LabelOptions{.size = 11.5f, .color = kit::theme_for_ui(ui).muted, .wrap = gui::LabelWrap::Wrap});
    const gui::TextEditOutput field = gui::text_edit(ui, form.title,
                                                     gui::TextEditOptions{.id = gui::id_of("save-sound-name"),
                                                                          .hint = ui::app_text(ctx, "Sound name"),
                                                                          .desired_width = ui.available_width()});
    elements.record("save-sound-name", field.response);
    // This press is read from the context's input, not from the field, so it says nothing about
    // where the focus was. The focus tests below tie it to the name.
    const bool enter = ctx.input([](const gui::InputState& in) { return in.count_presses(gui::Key::Enter) > 0; });
    // The core's single-line field keeps its focus on Enter: the form lets go
    // of it, so that Enter ends the typing as the focus loss does.
    bool lost_focus = field.response.lost_focus;
    if (enter && field.response.has_focus) {
        ctx.surrender_focus(field.response.id);
        lost_focus = true;
    }
    // One condition guards both ways of confirming, so Enter cannot save what the disabled button
    // would refuse.
    const bool can_confirm = save_sound_modal_can_confirm(form.title, busy);
    // Needs the focus loss and Enter in the same frame. Clicking elsewhere ends the typing without
    // saving, and Enter with the focus already elsewhere does nothing here.
    if (lost_focus && enter && can_confirm) answer = SaveSoundAnswer::Confirm;
    ui.horizontal([&](gui::Ui& row) {
        set_item_spacing(row, {8.0f, row.spacing().item_spacing.y});
        const gui::Response save = row.add_enabled_ui(can_confirm, [&](gui::Ui& in) {
            return kit::flat_button(in, kit::FlatButtonOptions{.label = ui::app_text(ctx, "Save"),
                                                               .leading_icon = static_cast<kit::KitIcon>(kSaveIcon),
                                                               .variant = kit::ControlVariant::Primary});
        });
        elements.record("save-sound-confirm", save);
        if (save.clicked() && can_confirm) answer = SaveSoundAnswer::Confirm;
        const gui::Response cancel =
            kit::flat_button(row, kit::FlatButtonOptions{.label = ui::app_text(ctx, "Cancel")});
        elements.record("save-sound-cancel", cancel);
        // Checked last, so a cancel replaces a confirm given in the same frame.
        if (cancel.clicked()) answer = SaveSoundAnswer::Cancel;
    });
    return answer;
}

// The first matching state decides what is shown: recording, then waiting, then an open curve
// draft, then the save question. With a recording running and a curve draft open, only the
// recording text and its button appear, so the draft is not asked about until the recording and
// any waiting are over.
void performance_confirmation_body(gui::Ui& ui, const PerformanceConfirmation& in, std::vector<AppAction>& actions,
                                   workbench::NamedElementList& elements) {
    gui::Context& ctx = ui.ctx();
    const auto text = [&](std::string_view english) { return ui::app_text(ctx, english); };
    if (in.recording) {
        wrapped(ui, text("Finish recording before closing. You can then save or discard the performance."));
        // Disabled once finishing has begun, so the stop is not requested a second time while the
        // recording winds down.
        dialog_action_button(ui, actions, elements, text("Finish recording"), "performance-confirm-finish", kStopIcon,
                             3, !in.finishing, actions::StopAudio{});
    } else if (in.finishing || in.file_task_running || in.session_busy) {
        wrapped(ui, text("Waiting for the audio session or file task to finish…"));
    } else if (in.curve_draft_open) {
        wrapped(ui, text("Apply the curve changes before continuing, or discard this draft."));
        if (!in.curve_message.empty()) {
            gui::label(ui, in.curve_message,
                       gui::LabelOptions{.color = ui.style().visuals.warn_fg_color, .wrap = gui::LabelWrap::Wrap});
        }
        curve_confirm_buttons(ui, actions, elements);
    } else {
        wrapped(ui, text("Save this performance before continuing, or discard it."));
        ui.horizontal([&](gui::Ui& row) {
            dialog_action_button(row, actions, elements, text("Save and continue"), "performance-confirm-save",
                                 kSaveIcon, 0, true, actions::SavePerformance{});
            dialog_action_button(row, actions, elements, text("Discard and continue"), "performance-confirm-discard",
                                 kNoButtonIcon, 3, true, actions::DiscardPerformanceAndContinue{});
        });
    }
    // Offered in every state, even while waiting. It pushes the same action as closing the dialog,
    // so both ways of backing out are handled alike.
    dialog_action_button(ui, actions, elements, text("Keep working"), "performance-confirm-cancel", kNoButtonIcon, 1,
                         true, actions::KeepPerformance{});
}

// Edits the caller's string directly. There is no draft or confirm step here, so the text has
// already changed when this returns.
void document_editor_body(gui::Ui& ui, std::string& text, workbench::NamedElementList& elements) {
    const gui::TextEditOutput out = gui::multiline_text_edit(
        ui, text,
        gui::MultilineEditOptions{
            .id = gui::id_of("document-text"), .desired_width = ui.available_width(), .rows = 28, .code = true});
    elements.record("document-text", out.response);
}

}  // namespace orrin::vale::app
