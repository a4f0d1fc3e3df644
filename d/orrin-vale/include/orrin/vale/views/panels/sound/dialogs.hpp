// The shell's modal dialogs and the bodies it hands them. Bodies change no
// state: buttons queue actions or set the flags the dialog's owner reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/preferences.hpp"
#include "orrin/vale/state/sound_metadata_form.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::app {

// The five dialogs, in the order of their table.
enum class AppDialog : std::uint8_t { UnsavedSound, UnsavedDesign, KeepPerformance, Settings, SaveSound };

struct AppDialogSpec {
    std::string_view id;
    std::string_view title;  // an APP_KEYS key, or an English text of APP_TEXTS
    bool title_is_key = false;
    std::string_view close_label;  // English ("Close"), or the kit's "window.close" for the settings
    std::optional<std::string_view> description_key;
    float width = 420.0f;
    std::uint8_t icon = 133;
    ulvar::kit::BadgeKind badge = ulvar::kit::BadgeKind::Warning;
    bool footer = true;
};
const AppDialogSpec& app_dialog_spec(AppDialog dialog) noexcept;

// Shows the dialog through the kit's modal with its body and footer; on
// `closed` queues what the dialog queues (CancelPendingOpen, CancelClose,
// KeepPerformance, nothing for the other two) and answers true. The settings
// dialog records "settings-dialog" with its card every frame it shows.
bool show_app_dialog(ulvar::gui::Context& ctx, AppDialog dialog, std::vector<AppAction>& actions,
                     workbench::NamedElementList& elements, ulvar::kit::DialogContents body,
                     std::optional<ulvar::kit::DialogContents> footer = std::nullopt);

// The save-sound modal over the metadata form, while `save_modal_open` is set.
// Its confirm closes it, drops the selection and queues the save, after a
// rename of the design when the valid title differs from `design_name`;
// Escape, the close button, the scrim and "Cancel" only close it.
void save_sound_modal(ulvar::gui::Context& ctx, SoundMetadataForm& form, bool busy, std::string_view design_name,
                      std::vector<AppAction>& actions, workbench::NamedElementList& elements);

void unsaved_sound_body(ulvar::gui::Ui& ui);
void save_changes_body(ulvar::gui::Ui& ui);

// The name form on the form's title: "Save" (or Enter as the field lets go)
// answers Confirm while the title is not only white space and nothing runs.
enum class SaveSoundAnswer : std::uint8_t { None, Confirm, Cancel };
SaveSoundAnswer save_sound_name_form(ulvar::gui::Ui& ui, SoundMetadataForm& form, bool busy,
                                     workbench::NamedElementList& elements);

// What the performance confirmation reads.
struct PerformanceConfirmation {
    bool recording = false;  // a take is being recorded
    bool finishing = false;  // the take is being finished
    bool file_task_running = false;
    bool session_busy = false;
    bool curve_draft_open = false;
    std::string curve_message{};  // the draft's pending message; empty: none
};
void performance_confirmation_body(ulvar::gui::Ui& ui, const PerformanceConfirmation& input,
                                   std::vector<AppAction>& actions, workbench::NamedElementList& elements);

// The settings panel's state, borrowed by its body while the body is drawn;
// a second borrow meanwhile stops the process.
struct SettingsPanel {
    bool borrowed = false;
};
class SettingsBorrow {
public:
    explicit SettingsBorrow(SettingsPanel& panel);
    ~SettingsBorrow();
    SettingsBorrow(const SettingsBorrow&) = delete;
    SettingsBorrow& operator=(const SettingsBorrow&) = delete;

private:
    SettingsPanel& panel_;
};

// The notice of stored settings that were not taken over, with the button
// "preferences-replace-unreadable" that queues their replacement; nothing
// once they agree.
void replace_saved_settings_button(ulvar::gui::Ui& ui, const PreferenceFields& fields, std::vector<AppAction>& actions,
                                   workbench::NamedElementList& elements);
// The settings dialog's body: the replacement control, the appearance and
// language choices under the kit's "appearance.label", 6 points of space and
// the about section, whose button closes the settings and opens the about sheet.
void settings_panel_body(ulvar::gui::Ui& ui, SettingsPanel& panel, const PreferenceFields& fields, ToolWindows& windows,
                         std::vector<AppAction>& actions, workbench::NamedElementList& elements);

// The document's JSON in a multi-line code field, full width, 28 rows.
void document_editor_body(ulvar::gui::Ui& ui, std::string& text, workbench::NamedElementList& elements);

}  // namespace orrin::vale::app
