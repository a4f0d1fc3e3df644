/*
 * Holds the text rules the sound list uses to filter saved sounds and to decide which row is the
 * current one.
 */
#include "orrin/vale/views/library/sound_rail.hpp"

#include <algorithm>

#include "orrin/base/unicode/case.hpp"
#include "orrin/base/white_space.hpp"

namespace orrin::vale::app {

std::string rail_query(std::string_view search) { return unicode::lower_case(trim_white_space(search)); }

// Expects a query already passed through rail_query, since only the title is lower-cased here;
// search_text is compared as stored. Trashed entries fail even with an empty query.
bool rail_user_sound_matches(const infra::PresetEntry& entry, std::string_view query) {
    if (entry.identity.in_trash) return false;
    if (query.empty()) return true;
    return unicode::lower_case(entry.metadata.title).find(query) != std::string::npos ||
           entry.search_text.find(query) != std::string::npos;
}

// Folds only the bytes A to Z, so "Bass" equals "BASS", but accented letters must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

bool rail_current_user_row(const SoundMetadataForm& form, const infra::PresetEntry& entry,
                           std::string_view design_name) {
    return form.selection == entry.identity.file_name && form.selection_kind == library_entry_kind(entry) &&
           equal_ignoring_ascii_case(entry.metadata.title, design_name);
}

}  // namespace orrin::vale::app
