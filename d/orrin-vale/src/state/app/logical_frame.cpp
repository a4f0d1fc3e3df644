/*
 * Collects user actions over the passes of one logical frame and hands them out once, sorted by
 * priority. Repeated passes add to the same queue, where equal actions are kept only once, and
 * anything pushed after the handover is dropped until a fresh frame begins.
 */
#include "orrin/vale/state/frame.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace orrin::vale::app {

bool LogicalFrame::begin_pass(const ulvar::gui::Context& ctx) {
    ++passes_;
    // Until a view has been committed, every pass counts as a new frame.
    const bool fresh = ctx.pass_index() == 0 || !committed_view_.has_value();
    if (fresh) {
        pending_.clear();
        taken_ = false;
        ++logical_frames_;
    }
    return fresh;
}

void LogicalFrame::push_action(AppAction action) {
    if (taken_) return;
    if (std::find(pending_.begin(), pending_.end(), action) != pending_.end()) return;
    pending_.push_back(std::move(action));
}

void LogicalFrame::push_actions(std::vector<AppAction>& recorded) {
    for (AppAction& action : recorded) push_action(std::move(action));
    recorded.clear();
}

std::vector<AppAction>& LogicalFrame::recording() noexcept {
    recorded_.clear();
    return recorded_;
}

std::vector<AppAction>* LogicalFrame::take_actions(const ulvar::gui::Context& ctx, std::uint64_t stamp) {
    // A pass that will be discarded keeps its actions queued for the next one.
    if (taken_ || ctx.will_discard()) return nullptr;
    taken_ = true;
    ++takes_;
    total_taken_ += pending_.size();
    for (AppAction& action : pending_) {
        if (auto* commit = std::get_if<actions::CommitDesignEdit>(&action); commit != nullptr && commit->merge) {
            // Stamping happens after duplicates are removed, so the stamp cannot make equal
            // actions differ.
            commit->merge_key = stamp;
        } else if (auto* list = std::get_if<actions::CommitEditList>(&action);
                   list != nullptr && list->merge_mode == actions::CommitEditList::kMergeByGesture) {
            list->merge_key = stamp;
        }
    }
    // A stable sort by priority, which takes only the values 0, 1 and 2.
    taken_list_.clear();
    taken_list_.reserve(pending_.size());
    for (std::uint8_t priority = 0; priority <= 2; ++priority) {
        for (AppAction& action : pending_) {
            // A moved-from variant still holds the same alternative, so an action already taken
            // keeps its priority and is not picked again. Close, edit, open comes out as edit,
            // open, close.
            if (action_priority(action) == priority) taken_list_.push_back(std::move(action));
        }
    }
    pending_.clear();
    // The list is reused, so the pointer's contents last only until the next successful take.
    return &taken_list_;
}

}  // namespace orrin::vale::app
