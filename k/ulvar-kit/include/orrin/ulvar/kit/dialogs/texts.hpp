// The texts of the kit's dialogs, one record per interface language, read by
// row number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/ulvar/gui/context.hpp"

namespace orrin::ulvar::kit {

inline constexpr std::size_t kDialogTextCount = 69;

// Row numbers of the texts the kit's own dialogs read.
namespace dialog_text {
inline constexpr std::size_t kClose = 0;
inline constexpr std::size_t kCopied = 6;
inline constexpr std::size_t kOpenFolder = 11;
inline constexpr std::size_t kAbout = 14;
inline constexpr std::size_t kBuild = 16;
inline constexpr std::size_t kPlatform = 17;
inline constexpr std::size_t kDirectRelease = 18;
inline constexpr std::size_t kCopyInfo = 19;
inline constexpr std::size_t kNotices = 20;
inline constexpr std::size_t kShortcuts = 21;
inline constexpr std::size_t kWebsite = 22;
inline constexpr std::size_t kPrivacyPolicy = 23;
inline constexpr std::size_t kMakerLine = 24;
}  // namespace dialog_text

struct DialogTexts {
    std::array<std::string_view, kDialogTextCount> rows{};
    std::string_view operator[](std::size_t row) const { return rows[row]; }
};

// The record of a language byte (10 and unknown bytes give English).
const DialogTexts& dialog_texts_for(std::uint8_t language);
// The record of the kit's active language.
const DialogTexts& dialog_texts(gui::Context& ctx);

}  // namespace orrin::ulvar::kit
