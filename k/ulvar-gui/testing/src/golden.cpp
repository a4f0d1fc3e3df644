#include "orrin/ulvar/gui/testing/golden.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

namespace orrin::ulvar::gui::testing {
bool write_png(const std::filesystem::path& path, const Surface& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

std::optional<Surface> read_png(const std::filesystem::path& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    Surface out(image.width, image.height);
    // The simplified reader would premultiply on its own only for linear
    // formats; 8-bit RGBA keeps the stored bytes.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

std::string compare_golden(const std::filesystem::path& dir, const std::string& name, const Surface& actual,
                           const std::filesystem::path& out_dir) {
    const auto golden_path = dir / (name + ".png");
    const char* update = std::getenv("ORRIN_UPDATE_GOLDENS");
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        return write_png(golden_path, actual) ? "" : "could not write " + golden_path.string();
    }
    const auto golden = read_png(golden_path);
    std::string message;
    if (!golden) {
        message = "no golden " + golden_path.string();
    } else if (golden->width != actual.width || golden->height != actual.height) {
        message = "golden " + name + " is " + std::to_string(golden->width) + "x" + std::to_string(golden->height) +
                  ", actual " + std::to_string(actual.width) + "x" + std::to_string(actual.height);
    } else {
        std::uint64_t differing = 0;
        Surface diff(actual.width, actual.height, Color32{0, 0, 0, 255});
        for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
            if (!(actual.pixels[i] == golden->pixels[i])) {
                ++differing;
                diff.pixels[i] = Color32{255, 0, 255, 255};
            } else {
                const std::uint8_t g = static_cast<std::uint8_t>(actual.pixels[i].a / 4);
                diff.pixels[i] = Color32{g, g, g, 255};
            }
        }
        if (differing == 0) return "";
        message = "golden " + name + ": " + std::to_string(differing) + " pixels differ";
        std::filesystem::create_directories(out_dir);
        write_png(out_dir / (name + ".diff.png"), diff);
    }
    std::filesystem::create_directories(out_dir);
    write_png(out_dir / (name + ".actual.png"), actual);
    return message + "; actual and difference images in " + out_dir.string() +
           " (ORRIN_UPDATE_GOLDENS=1 rewrites the golden)";
}

}  // namespace orrin::ulvar::gui::testing
