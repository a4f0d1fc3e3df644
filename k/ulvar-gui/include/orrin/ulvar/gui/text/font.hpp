// Font records and font families: which bytes draw a family's text, in which
// order of fallback.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orrin::ulvar::gui {

// A family of fonts searched in order for each character.
struct FontFamily {
    enum class Kind : std::uint8_t { Proportional, Monospace, Named };
    Kind kind = Kind::Proportional;
    std::string name;  // of a named family

    static FontFamily proportional() { return {}; }
    static FontFamily monospace() { return {Kind::Monospace, {}}; }
    static FontFamily named(std::string name) { return {Kind::Named, std::move(name)}; }
    friend bool operator==(const FontFamily&, const FontFamily&) = default;
    friend auto operator<=>(const FontFamily&, const FontFamily&) = default;
};

// A size in points and a family.
struct FontId {
    float size = 12.0f;
    FontFamily family;
    friend bool operator==(const FontId&, const FontId&) = default;
};

// Scale and vertical offsets applied to one font within its family.
struct FontTweak {
    float scale = 1.0f;
    float y_offset_factor = 0.0f;  // times the font size
    float y_offset = 0.0f;         // points
    friend bool operator==(const FontTweak&, const FontTweak&) = default;
};

// An OpenType tag: four characters from space to '~', not beginning with a
// space, spaces only at the end.
struct AxisTag {
    std::uint32_t value = 0;
    // Stops the process with "Invalid variation axis tag" on a bad tag.
    static AxisTag from(std::string_view tag);
    friend bool operator==(AxisTag, AxisTag) = default;
};

struct VariationCoord {
    AxisTag tag;
    float value = 0.0f;
    friend bool operator==(const VariationCoord&, const VariationCoord&) = default;
};

// How glyph outlines are fitted to the pixel grid.
enum class Hinting : std::uint8_t { None = 0, Light = 1, Default = 2 };

// One font: its file's bytes (borrowed static bytes or owned and shared), the
// face within the file, tweak, variation coordinates by axis tag (an axis the
// face lacks is skipped) and the hinting.
struct FontData {
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const std::vector<std::uint8_t>> owned;  // keeps `bytes` alive when not static
    std::uint32_t index = 0;
    FontTweak tweak;
    std::vector<VariationCoord> coords;
    Hinting hinting = Hinting::Default;

    static FontData from_static(std::span<const std::uint8_t> bytes);
    static FontData from_owned(std::vector<std::uint8_t> bytes);
    bool static_bytes() const { return !owned; }
    friend bool operator==(const FontData& a, const FontData& b) {
        return a.bytes.data() == b.bytes.data() && a.bytes.size() == b.bytes.size() && a.index == b.index &&
               a.tweak == b.tweak && a.coords == b.coords && a.hinting == b.hinting;
    }
};

enum class FontPriority : std::uint8_t {
    Highest,  // before every font the family has
    Lowest,   // after them
};

// Fonts by name and the search order of each family.
struct FontDefinitions {
    std::map<std::string, FontData> font_data;
    std::vector<std::pair<FontFamily, std::vector<std::string>>> families;

    // The core's fonts: proportional "dejavu-sans", "noto-symbols-2";
    // monospace "dejavu-sans-mono", "noto-symbols-2".
    static FontDefinitions defaults();

    // The family's font names; an absent family is created empty.
    std::vector<std::string>& family(const FontFamily& family);
    const std::vector<std::string>* find_family(const FontFamily& family) const;
    // Registers the font under `name` (replacing one of that name) and puts
    // it in each family at the priority's end.
    void add(std::string name, FontData data, std::span<const FontFamily> families, FontPriority priority);
    friend bool operator==(const FontDefinitions&, const FontDefinitions&) = default;
};

// The family name of each face in a font file or collection, by face index;
// empty when FreeType cannot open the bytes.
std::vector<std::string> face_family_names(std::span<const std::uint8_t> bytes);

// The fonts compiled into the program.
std::span<const std::uint8_t> embedded_dejavu_sans();
std::span<const std::uint8_t> embedded_dejavu_sans_mono();
std::span<const std::uint8_t> embedded_noto_symbols_2();

}  // namespace orrin::ulvar::gui
