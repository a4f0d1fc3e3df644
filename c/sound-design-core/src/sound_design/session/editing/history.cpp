/*
 * Builds undo and redo entries that cache the history cost of their two documents, and trims old
 * undo entries against a depth and a cost budget.
 */
#include "orrin/sound_design/session/editing/history.hpp"

#include "orrin/base/saturating.hpp"

namespace orrin::sound_design {

IdentityToken new_identity_token() { return IdentityToken(std::nullopt, IdentityBlock{}); }

// The costs are read from the members because the parameters have been moved from, so before and
// after must be declared ahead of the cost fields.
HistoryEntry::HistoryEntry(std::optional<std::uint64_t> key, std::string text, SoundDocument from, SoundDocument to)
    : merge_key(key),
      label(std::move(text)),
      before(std::move(from)),
      after(std::move(to)),
      total_cost(saturating_add(before.history_cost(), after.history_cost())),
      before_cost(before.history_cost()),
      after_cost(after.history_cost()),
      entry_token(new_identity_token()) {}

// The cached before_cost still holds, so only the new document is measured; the entry token is
// kept.
void HistoryEntry::replace_after(SoundDocument to) noexcept {
    after = std::move(to);
    after_cost = after.history_cost();
    total_cost = saturating_add(before_cost, after_cost);
}

// The history must not be empty, since back() needs an entry to move from.
HistoryEntry EditHistory::pop_newest() {
    HistoryEntry entry = std::move(entries_.back());
    entries_.pop_back();
    return entry;
}

void trim_history(EditHistory& undo, const std::vector<HistoryEntry>& redo, std::uint64_t depth,
                  std::uint64_t budget) noexcept {
    trim_oldest(undo, redo, depth, budget, &HistoryEntry::total_cost, [](EditHistory& h) { h.drop_oldest(); });
}

}  // namespace orrin::sound_design
