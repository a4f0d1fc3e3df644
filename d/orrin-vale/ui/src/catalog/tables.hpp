// The catalogs' rows, each table in its own generated-looking source file.
#pragma once

#include <array>
#include <string_view>

#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/ui/catalog.hpp"

namespace orrin::vale::ui::catalog_tables {

extern const std::array<ulvar::kit::CatalogEntry, kAppKeyCount> APP_KEY_ENGLISH;
extern const std::array<ulvar::kit::CatalogEntry, kAppKeyCount> APP_KEY_CHINESE;
extern const ulvar::kit::CatalogEntry APP_TEXT_CHINESE[kAppTextCount];

}  // namespace orrin::vale::ui::catalog_tables
