/*
 * Holds the built-in release links and looks up a product's page by its id, falling back to the
 * maker's home page.
 */
#include "orrin/ulvar/kit/dialogs/release_settings.hpp"

#include <array>

namespace orrin::ulvar::kit {

namespace {
constexpr std::array<ProductPage, 1> kProductPages{{{"orrin-vale", "https://orrin-vale.invalid/"}}};
}  // namespace

const ReleaseSettings kReleaseSettings{
    .maker_home = "https://orrin-vale.invalid/",
    .privacy_policy = "https://orrin-vale.invalid/privacy",
    .product_pages = kProductPages,
};

// Ids are compared exactly, including case, and the first match wins. An unknown or empty id that
// matches no entry yields maker_home.
std::string_view product_page(const ReleaseSettings& settings, std::string_view product_id) {
    for (const ProductPage& page : settings.product_pages) {
        if (page.product_id == product_id) return page.url;
    }
    return settings.maker_home;
}

}  // namespace orrin::ulvar::kit
