// The kit's own texts in the ten interface languages: an English table and
// nine translations with the same keys in the same order.
#pragma once

#include <span>

#include "orrin/ulvar/kit/i18n/catalog_language.hpp"

namespace orrin::ulvar::kit {

inline constexpr std::size_t kKitTextCount = 121;

// A catalog without its active language.
struct TableSet {
    std::span<const CatalogEntry> english;
    std::span<const LanguageTable> languages;
    Catalog with_active(Language active) const { return Catalog{english, languages, active}; }
};

extern const TableSet KIT_CATALOG;

// The counted messages of the kit.
inline constexpr PluralKey kSearchResultKey{"search.result.other", "search.result.one", std::nullopt, std::nullopt};
inline constexpr PluralKey kCommandCountKey{"command.count.other", "command.count.one", "command.count.few",
                                            "command.count.many"};

}  // namespace orrin::ulvar::kit
