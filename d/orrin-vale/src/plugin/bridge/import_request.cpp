/*
 * Asks the user for one sound file through the desktop portal's file chooser, offering the
 * bnpreset and bnpatch extensions.
 */
#include "orrin/plugin/bridge/import_request.hpp"

#include <utility>

namespace orrin::plugin {

Result<FileChooserOptions, FileTypeFilterError> import_sound_options() {
    ORRIN_ASSIGN_OR_RETURN(FileTypeFilter filter, FileTypeFilter::create("Orrin Vale sounds", {"bnpreset", "bnpatch"}));
    FileChooserOptions options;
    options.set_title("Import sound");
    options.add_filter(std::move(filter));
    return options;
}

// A failed filter and a failed chooser both come back as text. `cancel` is handed on to the
// chooser for another thread to set.
Result<ChosenFile, std::string> import_sound_request(const std::atomic<bool>& cancel) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const FileChooserOptions options, import_sound_options(), error_message);
    ORRIN_ASSIGN_OR_RETURN_WITH(ChosenFile chosen, PortalFileChooser::open_file(options, cancel), error_message);
    return chosen;
}

}  // namespace orrin::plugin
