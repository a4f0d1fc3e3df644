// The kit's fonts: the embedded variable face at three weights, fallbacks for
// the emphasis and button families, and a CJK fallback font searched beside
// the program and among the system fonts, loaded once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/context.hpp"

namespace orrin::ulvar::kit {

inline constexpr std::string_view kEmphasisFamily = "ulvar-emphasis";
inline constexpr std::string_view kButtonFamily = "ulvar-button";

// The embedded face with "wght" = weight and "opsz" = 14.
gui::FontData font_instance(float weight);
// Registers the kit's fonts and families, points both styles' Button and
// Heading entries at them, then adds the CJK font. Once per context.
void install_fonts(gui::Context& ctx);
// Adds "ulvar-cjk" at the end of the four families when one was found.
void install_cjk_font(gui::Context& ctx);
// The same, with the CJK bytes given.
void install_cjk_font(gui::Context& ctx, std::span<const std::uint8_t> data);

// The CJK font, searched on the first call; empty when none was found.
std::span<const std::uint8_t> cjk_font_data();

// A font file larger than this is refused unread (the largest CJK collection
// is about a third of it).
inline constexpr std::size_t kMaxFontFileBytes = std::size_t{64} << 20;

// Why a font file was not taken.
class FontFileRefusal {
public:
    enum class Kind : std::uint8_t {
        Missing,
        Unreadable,   // the system's text in detail()
        NotRegular,   // a FIFO, a device, a folder: never waited on
        TooLarge,     // above kMaxFontFileBytes
        NotDecoded,   // a ".br" file that is no Brotli data within the decode limit
        NoSignature,  // fewer than 12 bytes, or no font signature
    };
    explicit FontFileRefusal(Kind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}
    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }
    std::string message() const;

private:
    Kind kind_;
    std::string detail_;
};

// A regular file of at most kMaxFontFileBytes, read whole without blocking;
// a ".br" file Brotli-decoded (at most 64 MiB). Accepted only with at least 12
// bytes that begin with a font signature.
Result<std::vector<std::uint8_t>, FontFileRefusal> read_font_file(const std::filesystem::path& path);
// The same, without the reason.
std::optional<std::vector<std::uint8_t>> load_font_file(const std::filesystem::path& path);

// The files searched for the CJK font, in order: for each base folder, it and
// up to five ancestors, each with four relative folders and two names.
std::vector<std::filesystem::path> cjk_candidates(std::span<const std::filesystem::path> base_folders);
// The first candidate, then system file, that loads; a candidate in a folder
// others may write (world-writable, or owned by neither root nor the caller)
// is skipped. `skipped` hears of each file that is there but refused.
std::vector<std::uint8_t> find_cjk_font(
    std::span<const std::filesystem::path> base_folders, std::span<const std::filesystem::path> system_files,
    FunctionRef<void(const std::filesystem::path&, const FontFileRefusal&)> skipped);
// The folder of the program file holding the kit's code, then the running
// executable's when it differs.
std::vector<std::filesystem::path> cjk_base_folders();
inline constexpr std::string_view kCjkSystemFiles[] = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                                       "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc"};

// A font of the size in the family of the style's override font, else of its
// Heading entry, else of its Body entry, else proportional.
gui::FontId text_style_font(const gui::Style& style, float size);

}  // namespace orrin::ulvar::kit
