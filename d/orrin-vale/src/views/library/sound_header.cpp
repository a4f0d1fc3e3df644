#include "orrin/vale/app/sound_header.hpp"

#include <utility>
#include <vector>

namespace orrin::vale::app {

actions::CommitDesignEdit sound_header_rename(std::string name, std::uint64_t rename_counter) {
    return {"Rename design", {sound_design::edits::Rename{std::move(name)}}, true, rename_counter};
}

std::optional<AppAction> sound_header_save(SoundMetadataForm& form, bool library_folder, std::string_view design_name) {
    if (!library_folder) return AppAction(actions::SaveSound{});
    form.reset_with_name(std::string(design_name));
    form.save_modal_open = true;
    return std::nullopt;
}

}  // namespace orrin::vale::app
