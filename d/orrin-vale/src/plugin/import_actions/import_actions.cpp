#include "orrin/plugin/import_actions/import_actions.hpp"

#include <utility>

#include "orrin/plugin/portal/chooser.hpp"
#include "orrin/plugin/portal/options.hpp"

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
    if (!locked) return fail(std::string(kViewLockPoisoned));
    return port.commit_import(*pending);
}

std::vector<std::string> carry_out_import_actions(std::vector<ImportAction>& actions, SoundImportDialog& dialog,
                                                  ImportActionPort& port) {
    std::vector<std::string> failures;
    std::vector<ImportAction> taken = std::exchange(actions, {});
    for (ImportAction& one : taken) {
        Status<std::string> done = carry_out_import_action(std::move(one), dialog, port);
        if (!done) failures.push_back(std::move(done).error());
    }
    return failures;
}

Result<std::optional<std::string>, std::string> choose_sound_file(const std::atomic<bool>& cancel) {
    FileChooserOptions options;
    options.set_title("Import sound");
    auto filter = FileTypeFilter::create("Orrin Vale sounds", {"bnpreset", "bnpatch"});
    if (!filter) return fail(filter.error().message());
    options.add_filter(std::move(*filter));
    auto chosen = PortalFileChooser::open_file(options, cancel);
    if (!chosen) return fail(chosen.error().message());
    return std::move(*chosen);
}

}  // namespace orrin::plugin
