// The application's file and history shortcuts as actions.
#pragma once

#include <vector>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/vale/state/action.hpp"

namespace orrin::vale::app {

// Command+Shift+S, Command+S and Command+O queue save as, save and open.
void queue_file_shortcuts(ulvar::gui::Context& ctx, std::vector<AppAction>& actions);
// Command+Shift+Z queues redo when the history can redo; without it,
// Command+Z queues undo when it can undo. A shortcut with nothing to do is
// consumed all the same.
void queue_history_shortcuts(ulvar::gui::Context& ctx, std::vector<AppAction>& actions, bool can_undo, bool can_redo);

}  // namespace orrin::vale::app
