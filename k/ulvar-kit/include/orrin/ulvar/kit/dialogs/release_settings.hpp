// Values a release fills in: the maker's line at the foot of the information
// dialog and the three addresses its links open. Kept in this one table.
#pragma once

#include <span>
#include <string_view>

namespace orrin::ulvar::kit {

struct ProductPage {
    std::string_view product_id;
    std::string_view url;
};

struct ReleaseSettings {
    std::string_view maker_home;      // when no product page is kept
    std::string_view privacy_policy;  // the maker's privacy page
    std::span<const ProductPage> product_pages;
};

// The maker's line, row 24 of every language's dialog texts.
inline constexpr std::string_view kMakerLine = "Orrin Vale";

// The kit's values, to be set before a release; the addresses use a reserved
// domain until then.
extern const ReleaseSettings kReleaseSettings;

// The web page kept for the product, else the maker's home page.
std::string_view product_page(const ReleaseSettings& settings, std::string_view product_id);

}  // namespace orrin::ulvar::kit
