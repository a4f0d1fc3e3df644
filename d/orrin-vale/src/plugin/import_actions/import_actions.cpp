/*
 * Carries out the import dialog's queued actions: an Apply resets the panels under the view lock
 * and is then committed, while others go straight to the port.
 */
#include "orrin/plugin/import_actions/import_actions.hpp"

#include <utility>

namespace orrin::plugin {

namespace action = panels::sound_import::import_action;

Status<std::string> carry_out_import_action(ImportAction action, SoundImportDialog& dialog, ImportActionPort& port) {
    auto* apply = std::get_if<action::Apply>(&action);
    if (apply == nullptr) return port.handle_import_action(action);
    std::optional<action::Apply> pending;
    const bool locked = port.with_view_lock([&] {
        panels::sound_import::reset_sound_import_panels(dialog);
        pending = std::move(*apply);
    });
    // Without the lock pending may be empty, so this return must precede the dereference.
    if (!locked) return fail(std::string(kViewLockPoisoned));
    return port.commit_import(*pending);
}

std::vector<std::string> carry_out_import_actions(std::vector<ImportAction>& actions, SoundImportDialog& dialog,
                                                  ImportActionPort& port) {
    std::vector<std::string> failures;
    // Emptying the caller's list first lets actions queued meanwhile wait there without disturbing
    // this loop.
    std::vector<ImportAction> taken = std::exchange(actions, {});
    for (ImportAction& one : taken) {
        Status<std::string> done = carry_out_import_action(std::move(one), dialog, port);
        if (!done) failures.push_back(std::move(done).error());
    }
    return failures;
}

}  // namespace orrin::plugin
