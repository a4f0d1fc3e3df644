/*
 * Turns file and history shortcuts into actions appended to the caller's list, without carrying
 * them out.
 */
#include "orrin/vale/state/shortcuts.hpp"

#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::app {

void queue_file_shortcuts(ulvar::gui::Context& ctx, std::vector<AppAction>& actions) {
    const workbench::FileShortcuts taken = workbench::consume_file_shortcuts(ctx);
    // One call can queue several actions, in the order save as, save, open.
    if (taken.save_as) actions.emplace_back(actions::SaveSoundAs{});
    if (taken.save) actions.emplace_back(actions::SaveSound{});
    if (taken.open) actions.emplace_back(actions::OpenSound{});
}

void queue_history_shortcuts(ulvar::gui::Context& ctx, std::vector<AppAction>& actions, bool can_undo, bool can_redo) {
    // The shortcut is consumed before can_undo and can_redo are tested, so a press that cannot
    // apply queues nothing.
    switch (workbench::consume_history_shortcut(ctx)) {
        case workbench::HistoryShortcut::Redo:
            if (can_redo) actions.emplace_back(actions::Redo{});
            break;
        case workbench::HistoryShortcut::Undo:
            if (can_undo) actions.emplace_back(actions::Undo{});
            break;
        case workbench::HistoryShortcut::None: break;
    }
}

}  // namespace orrin::vale::app
