// The undo and redo histories of an edit session: committed changes as pairs
// of whole documents, so undo and redo only swap shared handles. Bounded after
// every commit by a depth and by a byte budget over the documents' history
// costs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orrin/base/saturating.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/sound_design/session/editing/document.hpp"

namespace orrin::sound_design {

// An empty block compared only by address: the identity of a session or of a
// history entry.
struct IdentityBlock {};
using IdentityToken = dsp::SharedHandle<IdentityBlock>;

IdentityToken new_identity_token();

struct HistoryEntry {
    // Cleared when the entry is sealed; a sealed entry absorbs no later commit.
    std::optional<std::uint64_t> merge_key;
    std::string label;
    SoundDocument before;
    SoundDocument after;
    std::uint64_t total_cost;  // saturating before_cost + after_cost
    std::uint64_t before_cost;
    std::uint64_t after_cost;
    IdentityToken entry_token;  // stays with the entry between the histories

    HistoryEntry(std::optional<std::uint64_t> key, std::string text, SoundDocument from, SoundDocument to);
    // `after` becomes `to`, with its costs.
    void replace_after(SoundDocument to) noexcept;
    void seal() noexcept { merge_key.reset(); }
};

// The undo ring: oldest entry at the front, newest at the back.
class EditHistory {
public:
    void push(HistoryEntry entry) { entries_.push_back(std::move(entry)); }
    HistoryEntry pop_newest();
    void drop_oldest() { entries_.pop_front(); }
    // Releases every entry and the storage.
    void drop() { std::deque<HistoryEntry>().swap(entries_); }

    bool empty() const noexcept { return entries_.empty(); }
    std::size_t size() const noexcept { return entries_.size(); }
    HistoryEntry& newest() noexcept { return entries_.back(); }
    const HistoryEntry& newest() const noexcept { return entries_.back(); }
    const HistoryEntry& operator[](std::size_t i) const noexcept { return entries_[i]; }

private:
    std::deque<HistoryEntry> entries_;
};

// Removes the oldest undo entries (`drop_oldest(undo)`) while there are more
// than `depth`, then while the saturating sum of `cost` over both histories
// exceeds `budget` and an undo entry is left. Serves every history with an
// undo ring and a redo stack.
template <class Undo, class Redo, class Cost, class DropOldest>
void trim_oldest(Undo& undo, const Redo& redo, std::uint64_t depth, std::uint64_t budget, Cost cost,
                 DropOldest drop_oldest) noexcept {
    while (true) {
        if (undo.size() > depth) {
            drop_oldest(undo);
            continue;
        }
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < undo.size(); ++i) total = saturating_add(total, std::invoke(cost, undo[i]));
        for (const auto& e : redo) total = saturating_add(total, std::invoke(cost, e));
        if (total <= budget || undo.empty()) return;
        drop_oldest(undo);
    }
}

// trim_oldest over a session's histories.
void trim_history(EditHistory& undo, const std::vector<HistoryEntry>& redo, std::uint64_t depth,
                  std::uint64_t budget) noexcept;

}  // namespace orrin::sound_design
