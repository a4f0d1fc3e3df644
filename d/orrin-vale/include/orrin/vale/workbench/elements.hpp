// The frame's named elements: every element drawn is recorded under its name
// (kebab-case, list rows as "prefix:key"), in drawing order, so tests and the
// acceptance harness can find it. One list per frame, cleared when the frame
// begins; its slots and their name buffers are kept, so a frame that records
// what the previous one did allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/id.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"

namespace orrin::vale::workbench {

struct ElementRecord {
    std::string name;
    ulvar::gui::Id id = ulvar::gui::Id::from_raw(1);
    ulvar::gui::Rect rect;
    // Where the element takes the pointer; the core's responses have one
    // rectangle, so this is the element's own unless recorded otherwise.
    ulvar::gui::Rect interact_rect;
    friend bool operator==(const ElementRecord&, const ElementRecord&) = default;
};

class NamedElementList {
public:
    // Empties the list for a new frame, keeping its storage.
    void clear() noexcept { size_ = 0; }

    // Appends a copy of the name with the response's id and rectangle.
    void record(std::string_view name, const ulvar::gui::Response& response);
    // The same, taking the name over.
    void record_owned(std::string name, const ulvar::gui::Response& response);
    // A painted element that takes no input: both rectangles are `rect`.
    void record_rect(std::string_view name, ulvar::gui::Id id, ulvar::gui::Rect rect);
    // The same with its own pointer rectangle.
    void record_rects(std::string_view name, ulvar::gui::Id id, ulvar::gui::Rect rect, ulvar::gui::Rect interact);
    // A copy of another list's entry, both rectangles kept.
    void append(const ElementRecord& entry);

    // The first entry of that name, in recording order.
    const ElementRecord* find(std::string_view name) const noexcept;

    std::span<const ElementRecord> entries() const noexcept { return {slots_.data(), size_}; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

private:
    ElementRecord& next_slot();

    std::vector<ElementRecord> slots_;  // the first size_ are this frame's
    std::size_t size_ = 0;
};

// `prefix` followed by the number (or the text) in a buffer the calling
// thread keeps: an element name recorded every frame without a new string.
// Valid until the next call on the thread.
std::string_view keyed_element_name(std::string_view prefix, std::uint64_t number);
std::string_view keyed_element_name(std::string_view prefix, std::string_view suffix);

// A combo list entry with its row recorded under `name` (`first` for the
// list's first entry, whose row starts at the list's top); true when chosen.
bool recorded_combo_entry(ulvar::gui::ComboList& list, std::string_view text, bool selected, bool first,
                          ulvar::gui::Id combo, std::string_view name, NamedElementList& elements);

}  // namespace orrin::vale::workbench
