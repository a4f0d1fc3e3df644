// Carrying out the sound import dialog's actions after the frame, on the
// host's UI thread. The view coordinator does the work; this handler only
// decides what runs under the view lock and what the dialog loses first.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/plugin/panels/sound_import/dialog.hpp"

namespace orrin::plugin {

using panels::sound_import::ImportAction;
using panels::sound_import::SoundImportDialog;

inline constexpr std::string_view kViewLockPoisoned = "view lock poisoned";

// What the handler needs of the view and its coordinator.
class ImportActionPort {
public:
    virtual ~ImportActionPort() = default;
    // Runs `body` under the view lock; false, without running it, when the
    // lock is poisoned.
    virtual bool with_view_lock(FunctionRef<void()> body) = 0;
    // Commits the prepared candidate with the chosen targets and the
    // expose-later choice; the failure text is the coordinator's.
    virtual Status<std::string> commit_import(const panels::sound_import::import_action::Apply& pending) = 0;
    // ChooseFile, OpenPath, ChooseFactory and Cancel; the coordinator's import
    // worker asks the file chooser for ChooseFile (import_sound_request).
    virtual Status<std::string> handle_import_action(const ImportAction& action) = 0;
};

// One action. Apply runs under the view lock: the dialog's sub-panels reset,
// the pending choice taken out of the action, then the commit.
Status<std::string> carry_out_import_action(ImportAction action, SoundImportDialog& dialog, ImportActionPort& port);

// The frame's actions in order; every failure, in order (the view shows them
// as status messages).
std::vector<std::string> carry_out_import_actions(std::vector<ImportAction>& actions, SoundImportDialog& dialog,
                                                  ImportActionPort& port);

}  // namespace orrin::plugin
