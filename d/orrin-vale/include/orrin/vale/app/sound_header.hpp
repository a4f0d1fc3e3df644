// What the sound header records: the rename edits grouped between focus
// losses, and the Save button's choice between the file save and the modal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/vale/app/action.hpp"
#include "orrin/vale/app/sound_metadata_form.hpp"

namespace orrin::vale::app {

// One keystroke's rename, keyed by the counter the focus loss advances.
actions::CommitDesignEdit sound_header_rename(std::string name, std::uint64_t rename_counter);

// Without a folder the file save; with one the form is reset to the design's
// name and the modal opens, recording nothing.
std::optional<AppAction> sound_header_save(SoundMetadataForm& form, bool library_folder, std::string_view design_name);

}  // namespace orrin::vale::app
