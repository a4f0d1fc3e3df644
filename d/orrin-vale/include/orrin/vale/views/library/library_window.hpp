// The "My Sounds" window: the folder prompt or the top bar, the list of saved
// sounds and the selected sound's column; the "Save sound" modal is drawn
// first. It writes only the metadata form; every request is an action.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/infra/preset_store/library.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/sound_metadata_form.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::app {

// What the window reads besides the form.
struct LibraryWindowInput {
    std::optional<std::string> folder;
    const infra::PresetLibrary* listing = nullptr;  // none: nothing listed yet
    bool busy = false;                              // a library or design operation runs
    bool batch = false;                             // a variation batch exists
    std::string_view design_name;

    static LibraryWindowInput of(const AppState& state);
};

struct LibraryWindowOutput {
    std::vector<AppAction>& actions;
    workbench::NamedElementList& elements;
};

// "Change folder", a line feed and the path with a folder; else "Change folder".
std::string library_folder_label(ulvar::gui::Context& ctx, const std::optional<std::string>& folder);

// The modal while `save_modal_open`, then the window while `window_open`.
void user_sound_library_window(ulvar::gui::Context& ctx, const LibraryWindowInput& input, SoundMetadataForm& form,
                               LibraryWindowOutput out);
void user_sound_library_window(ulvar::gui::Context& ctx, AppState& state, std::vector<AppAction>& actions);

// The window's body, for hosts that frame it themselves.
void library_window_body(ulvar::gui::Ui& ui, const LibraryWindowInput& input, SoundMetadataForm& form,
                         LibraryWindowOutput out);
void library_sound_list(ulvar::gui::Ui& ui, const LibraryWindowInput& input, SoundMetadataForm& form, float height,
                        LibraryWindowOutput out);
void library_selection_panel(ulvar::gui::Ui& ui, const LibraryWindowInput& input, SoundMetadataForm& form,
                             LibraryWindowOutput out);

}  // namespace orrin::vale::app
