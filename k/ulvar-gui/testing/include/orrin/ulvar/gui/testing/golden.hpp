// Golden images: PNG files compared byte for byte. On a mismatch the actual
// image and a difference image are written beside the build; with
// ORRIN_UPDATE_GOLDENS=1 in the environment the golden is rewritten instead.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::ulvar::gui::testing {

// 8-bit RGBA PNG; the bytes are stored as they are (premultiplied).
bool write_png(const std::filesystem::path& path, const Surface& image);
std::optional<Surface> read_png(const std::filesystem::path& path);

// Empty when `actual` equals the golden `dir/name.png`; otherwise what differs
// and where the actual and difference images went (in `out_dir`).
std::string compare_golden(const std::filesystem::path& dir, const std::string& name, const Surface& actual,
                           const std::filesystem::path& out_dir);

}  // namespace orrin::ulvar::gui::testing
