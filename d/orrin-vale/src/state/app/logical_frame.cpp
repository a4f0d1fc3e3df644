#include "orrin/vale/state/frame.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace orrin::vale::app {

bool LogicalFrame::begin_pass(const ulvar::gui::Context& ctx) {
    ++passes_;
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

void LogicalFrame::push_actions(std::vector<AppAction> recorded) {
    for (AppAction& action : recorded) push_action(std::move(action));
}

std::optional<std::vector<AppAction>> LogicalFrame::take_actions(const ulvar::gui::Context& ctx, std::uint64_t stamp) {
    if (taken_ || ctx.will_discard()) return std::nullopt;
    taken_ = true;
    ++takes_;
    total_taken_ += pending_.size();
    std::vector<AppAction> taken = std::exchange(pending_, {});
    for (AppAction& action : taken) {
        if (auto* commit = std::get_if<actions::CommitDesignEdit>(&action); commit != nullptr && commit->merge) {
            commit->merge_key = stamp;
        } else if (auto* list = std::get_if<actions::CommitEditList>(&action);
                   list != nullptr && list->merge_mode == actions::CommitEditList::kMergeByGesture) {
            list->merge_key = stamp;
        }
    }
    // A stable sort by priority, which takes only the values 0, 1 and 2.
    std::vector<AppAction> out;
    out.reserve(taken.size());
    for (std::uint8_t priority = 0; priority <= 2; ++priority) {
        for (AppAction& action : taken) {
            if (action_priority(action) == priority) out.push_back(std::move(action));
        }
    }
    return out;
}

}  // namespace orrin::vale::app
