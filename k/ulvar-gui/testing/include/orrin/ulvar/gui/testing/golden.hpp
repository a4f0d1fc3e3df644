// Golden images: PNG files compared byte for byte. On a mismatch the actual
// image and a difference image are written beside the build; with
// ORRIN_UPDATE_GOLDENS=1 in the environment the golden is rewritten instead.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::ulvar::gui::testing {

// 8-bit RGBA PNG; the bytes are stored as they are (premultiplied). Versions,
// when given, are recorded in a text chunk.
bool write_png(const std::filesystem::path& path, const Surface& image, std::string_view versions = {});
std::optional<Surface> read_png(const std::filesystem::path& path);
// The versions a PNG records; empty when it records none.
std::string png_versions(const std::filesystem::path& path);

// Empty when `actual` equals the golden `dir/name.png`; otherwise what differs
// and where the actual and difference images went (in `out_dir`). With
// `versions` (of the libraries that drew it) the golden records them, and a
// golden drawn by other versions passes when at most 0.1 % of its pixels
// differ, each channel by at most 2.
std::string compare_golden(const std::filesystem::path& dir, const std::string& name, const Surface& actual,
                           const std::filesystem::path& out_dir, std::string_view versions = {});

}  // namespace orrin::ulvar::gui::testing
