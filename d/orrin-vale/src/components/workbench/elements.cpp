/*
 * Keeps a list of the interface elements drawn, each with a name, an id, its rectangle and the
 * rectangle that takes input, so that one can be looked up by name afterwards. The recording
 * methods take a slot from one shared source, which reuses existing slots before it adds more. Two
 * helpers build names from a prefix and a suffix or number in a buffer kept per thread, and a
 * third draws a combo entry and records the row it took.
 */
#include "orrin/vale/workbench/elements.hpp"

#include <array>
#include <charconv>
#include <utility>

namespace orrin::vale::workbench {

// A slot below the old high mark still holds its earlier contents, so a caller has to overwrite
// the name, the id and both rectangles.
ElementRecord& NamedElementList::next_slot() {
    if (size_ == slots_.size()) slots_.emplace_back();
    return slots_[size_++];
}

// The view points into one buffer per thread, so the next call on that thread overwrites it. Use
// it at once or copy it, and do not pass an earlier result back in as an argument.
std::string_view keyed_element_name(std::string_view prefix, std::string_view suffix) {
    thread_local std::string name;
    name.assign(prefix);
    name.append(suffix);
    return name;
}

std::string_view keyed_element_name(std::string_view prefix, std::uint64_t number) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so the conversion
    // cannot run out of room. Prefix "graph-node:" with number 7 gives "graph-node:7".
    std::array<char, 20> digits{};
    char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    return keyed_element_name(prefix, std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void NamedElementList::record(std::string_view name, const ulvar::gui::Response& response) {
    ElementRecord& slot = next_slot();
    // Assigning copies the text, which lets callers pass a view of the shared name buffer, and can
    // reuse the storage the slot already has.
    slot.name.assign(name);
    slot.id = response.id;
    slot.rect = response.rect;
    slot.interact_rect = response.rect;
}

void NamedElementList::record_owned(std::string name, const ulvar::gui::Response& response) {
    ElementRecord& slot = next_slot();
    // Takes over the caller's string instead of copying its text.
    slot.name = std::move(name);
    slot.id = response.id;
    slot.rect = response.rect;
    slot.interact_rect = response.rect;
}

void NamedElementList::record_rect(std::string_view name, ulvar::gui::Id id, ulvar::gui::Rect rect) {
    record_rects(name, id, rect, rect);
}

void NamedElementList::record_rects(std::string_view name, ulvar::gui::Id id, ulvar::gui::Rect rect,
                                    ulvar::gui::Rect interact) {
    ElementRecord& slot = next_slot();
    slot.name.assign(name);
    slot.id = id;
    slot.rect = rect;
    slot.interact_rect = interact;
}

void NamedElementList::append(const ElementRecord& entry) {
    ElementRecord& slot = next_slot();
    slot.name.assign(entry.name);
    slot.id = entry.id;
    slot.rect = entry.rect;
    slot.interact_rect = entry.interact_rect;
}

// Linear search that returns the first match, so of two entries with one name the earlier wins.
// The pointer refers to the list's own entry, and a later recording may change or move it.
const ElementRecord* NamedElementList::find(std::string_view name) const noexcept {
    for (const ElementRecord& entry : entries()) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// Draws one combo entry and records its row, worked out from how far the list's used area grew. If
// the area ended at y 40 before the entry and at 62 after it, the row spans 40 to 62, including
// any gap above the text. The first entry has no earlier one to start from, so it starts at the
// top of the area.
bool recorded_combo_entry(ulvar::gui::ComboList& list, std::string_view text, bool selected, bool first,
                          ulvar::gui::Id combo, std::string_view name, NamedElementList& elements) {
    const ulvar::gui::Rect before = list.ui().min_rect();
    const bool chosen = list.entry(text, selected);
    const ulvar::gui::Rect after = list.ui().min_rect();
    const ulvar::gui::Rect row{{after.min.x, first ? after.min.y : before.max.y}, after.max};
    elements.record_rect(name, ulvar::gui::child_id(combo, name), row);
    return chosen;
}

}  // namespace orrin::vale::workbench
