/*
 * Holds what the text shaper opens fonts from: font data by name, and for each family an ordered
 * list of those names. The order is the fallback order: the first listed font that has a character
 * draws it. A listed name without data is skipped when the family's faces are opened.
 */
#include "orrin/ulvar/gui/text/font.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::ulvar::gui {

AxisTag AxisTag::from(std::string_view tag) {
    bool valid = tag.size() == 4 && tag[0] != ' ';
    bool space_seen = false;
    for (const char c : tag) {
        if (c < ' ' || c > '~' || (space_seen && c != ' ')) valid = false;
        if (c == ' ') space_seen = true;
    }
    check(valid, "Invalid variation axis tag");
    std::uint32_t v = 0;
    // Packed with the first character highest, as FreeType and HarfBuzz do: "wght" becomes
    // 0x77676874.
    for (const char c : tag) v = (v << 8) | static_cast<unsigned char>(c);
    return {v};
}

FontData FontData::from_static(std::span<const std::uint8_t> bytes) {
    FontData d;
    // Only a view: the bytes must outlive this object and its copies.
    d.bytes = bytes;
    return d;
}

FontData FontData::from_owned(std::vector<std::uint8_t> bytes) {
    FontData d;
    d.owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // The view points into the shared vector, so a copy stays valid while it holds `owned`.
    d.bytes = *d.owned;
    return d;
}

FontDefinitions FontDefinitions::defaults() {
    FontDefinitions defs;
    defs.font_data.emplace("dejavu-sans", FontData::from_static(embedded_dejavu_sans()));
    defs.font_data.emplace("dejavu-sans-mono", FontData::from_static(embedded_dejavu_sans_mono()));
    defs.font_data.emplace("noto-symbols-2", FontData::from_static(embedded_noto_symbols_2()));
    defs.families.push_back({FontFamily::proportional(), {"dejavu-sans", "noto-symbols-2"}});
    defs.families.push_back({FontFamily::monospace(), {"dejavu-sans-mono", "noto-symbols-2"}});
    return defs;
}

std::vector<std::string>& FontDefinitions::family(const FontFamily& family) {
    for (auto& [f, names] : families) {
        if (f == family) return names;
    }
    // Adding a family may move the others, so don't keep references from earlier calls.
    families.push_back({family, {}});
    return families.back().second;
}

const std::vector<std::string>* FontDefinitions::find_family(const FontFamily& family) const {
    for (const auto& [f, names] : families) {
        if (f == family) return &names;
    }
    return nullptr;
}

void FontDefinitions::add(std::string name, FontData data, std::span<const FontFamily> to, FontPriority priority) {
    font_data.insert_or_assign(name, std::move(data));
    for (const FontFamily& f : to) {
        auto& names = family(f);
        // Removed first so that adding a name again moves it instead of listing it twice: {a, x}
        // with x at highest becomes {x, a}.
        std::erase(names, name);
        if (priority == FontPriority::Highest) {
            names.insert(names.begin(), name);
        } else {
            names.push_back(name);
        }
    }
}

}  // namespace orrin::ulvar::gui
