// What the sound header records: the rename edits grouped between focus
// losses, and the Save button's choice between the file save and the modal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/sound_metadata_form.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::app {

// One keystroke's rename, keyed by the counter the focus loss advances.
actions::CommitDesignEdit sound_header_rename(std::string name, std::uint64_t rename_counter);

// Without a folder the file save; with one the form is reset to the design's
// name and the modal opens, recording nothing.
std::optional<AppAction> sound_header_save(SoundMetadataForm& form, bool library_folder, std::string_view design_name);

struct SoundHeaderInput {
    std::string_view design_name;
    bool unsaved = false;  // the document digest differs from the one saved or loaded
    bool library_folder = false;
};

struct SoundHeaderOutput {
    std::vector<AppAction>& actions;
    workbench::NamedElementList& elements;
};

// The name field "patch-name" (its focus loss advances `rename_counter`), the
// unsaved dot (recorded as "sound-unsaved"), the divider and "sound-save".
void sound_header(ulvar::gui::Ui& ui, const SoundHeaderInput& input, SoundMetadataForm& form,
                  std::uint64_t& rename_counter, SoundHeaderOutput out);

// The unsaved-sound dialog's "document-save", "document-discard" and
// "document-cancel".
void unsaved_sound_buttons(ulvar::gui::Ui& ui, SoundHeaderOutput out);
// The close guard's Save, "Discard and close" and "Keep editing", without ids.
void close_guard_buttons(ulvar::gui::Ui& ui, std::vector<AppAction>& actions);

}  // namespace orrin::vale::app
