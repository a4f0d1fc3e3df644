// The editor's request for a sound file to import into the host document:
// the desktop's file chooser, asked through the portal, since the plug-in
// opens no dialog windows of its own inside a host.
#pragma once

#include <atomic>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/plugin/portal/chooser.hpp"
#include "orrin/plugin/portal/options.hpp"

namespace orrin::plugin {

// Title "Import sound" and the one filter "Orrin Vale sounds" of preset and
// patch documents.
Result<FileChooserOptions, FileTypeFilterError> import_sound_options();

// The chosen path, nothing when the dialog was cancelled (by the user or by
// `cancel`), or the failure's text (a filter's or the portal's). Blocks until
// the user answers: the import worker's call.
Result<ChosenFile, std::string> import_sound_request(const std::atomic<bool>& cancel);

}  // namespace orrin::plugin
