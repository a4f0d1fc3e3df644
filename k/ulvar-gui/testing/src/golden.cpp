/*
 * Reads and writes PNG goldens through libpng's simplified API and compares a drawn surface with
 * its stored image. write_png can record a version string in a text chunk, which it splices into
 * the encoded bytes by hand, and png_versions walks the chunks to get it back. compare_golden uses
 * that string to choose between an exact and a slightly tolerant comparison. With
 * ORRIN_UPDATE_GOLDENS=1 it rewrites the golden and compares nothing.
 */
#include "orrin/ulvar/gui/testing/golden.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <png.h>

namespace orrin::ulvar::gui::testing {
namespace {

// Works bit by bit without a table: the mask is all ones when the low bit is set, so the
// polynomial is applied just then. The final inversion is left to the caller.
std::uint32_t crc32(const unsigned char* p, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

void put_be32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

constexpr char kVersionsKeyword[] = "Software";
constexpr std::size_t kAfterHeader = 8 + 25;  // signature, then the IHDR chunk

}  // namespace

// An empty version string takes the direct route to the file; otherwise the image is encoded in
// memory first, so that a chunk can be inserted. False means that encoding or writing failed.
bool write_png(const std::filesystem::path& path, const Surface& image, std::string_view versions) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (versions.empty()) return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size it needs; the second call fills the buffer.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) return false;
    std::vector<unsigned char> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) return false;
    bytes.resize(size);
    // A tEXt chunk after the header records what drew the image.
    std::string data = std::string(kVersionsKeyword) + '\0' + std::string(versions);
    // Reserved whole and filled byte by byte: g++ 12 at -O3 reports the
    // inserts into a vector growing from empty as overflowing (a false
    // stringop-overflow inside libstdc++).
    std::vector<unsigned char> chunk;
    // Length, type, data and CRC. For versions "abc" the data is 8 + 1 + 3 = 12 bytes and the
    // chunk 24.
    chunk.reserve(4 + 4 + data.size() + 4);
    put_be32(chunk, static_cast<std::uint32_t>(data.size()));
    for (const char c : std::string_view("tEXt")) chunk.push_back(static_cast<unsigned char>(c));
    for (const char c : data) chunk.push_back(static_cast<unsigned char>(c));
    // A PNG chunk's CRC covers the type and the data but not the length, hence the 4 bytes
    // skipped.
    put_be32(chunk, crc32(chunk.data() + 4, chunk.size() - 4) ^ 0xFFFFFFFFu);
    bytes.insert(bytes.begin() + kAfterHeader, chunk.begin(), chunk.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Returns an empty string when the file can't be read, is cut short or holds no chunk with the
// keyword.
std::string png_versions(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                     std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        // The loop condition keeps at + 12 within the file, so the subtraction can't wrap, and a
        // length that runs past the end stops the walk.
        if (length > bytes.size() - at - 12) break;
        const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type == "tEXt") {
            const std::string data(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
            const std::string key = std::string(kVersionsKeyword) + '\0';
            if (data.starts_with(key)) return data.substr(key.size());
        }
        at += 12 + length;
    }
    return {};
}

std::optional<Surface> read_png(const std::filesystem::path& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // This call fills in the width and height. The format set after it makes libpng convert the
    // stored pixels to 8-bit RGBA.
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

// Returns an empty string on a pass and a message otherwise. With empty versions the match must be
// exact; a golden that records no versions counts as drawn by other ones.
std::string compare_golden(const std::filesystem::path& dir, const std::string& name, const Surface& actual,
                           const std::filesystem::path& out_dir, std::string_view versions) {
    const auto golden_path = dir / (name + ".png");
    const char* update = std::getenv("ORRIN_UPDATE_GOLDENS");
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        return write_png(golden_path, actual, versions) ? "" : "could not write " + golden_path.string();
    }
    // Drawn by other library versions: small differences pass.
    const bool tolerant = !versions.empty() && png_versions(golden_path) != versions;
    const auto golden = read_png(golden_path);
    std::string message;
    if (!golden) {
        message = "no golden " + golden_path.string();
    } else if (golden->width != actual.width || golden->height != actual.height) {
        message = "golden " + name + " is " + std::to_string(golden->width) + "x" + std::to_string(golden->height) +
                  ", actual " + std::to_string(actual.width) + "x" + std::to_string(actual.height);
    } else {
        std::uint64_t differing = 0;
        int largest = 0;
        Surface diff(actual.width, actual.height, Color32{0, 0, 0, 255});
        for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
            if (!(actual.pixels[i] == golden->pixels[i])) {
                const Color32 a = actual.pixels[i], g = golden->pixels[i];
                largest = std::max(
                    {largest, std::abs(a.r - g.r), std::abs(a.g - g.g), std::abs(a.b - g.b), std::abs(a.a - g.a)});
                ++differing;
                diff.pixels[i] = Color32{255, 0, 255, 255};
            } else {
                // Matching pixels show their alpha as dark grey, at most 255 / 4 = 63, so the
                // magenta ones stand out.
                const std::uint8_t g = static_cast<std::uint8_t>(actual.pixels[i].a / 4);
                diff.pixels[i] = Color32{g, g, g, 255};
            }
        }
        if (differing == 0) return "";
        // No channel may be off by more than 2, and at most one pixel in a thousand may differ: of
        // 240 × 160 = 38400 pixels, 38 pass and 39 fail.
        if (tolerant && largest <= 2 && differing * 1000 <= actual.pixels.size()) return "";
        message = "golden " + name + ": " + std::to_string(differing) + " pixels differ";
        std::filesystem::create_directories(out_dir);
        write_png(out_dir / (name + ".diff.png"), diff);
    }
    // A missing golden and a size mismatch get here too, with just the actual image written.
    std::filesystem::create_directories(out_dir);
    write_png(out_dir / (name + ".actual.png"), actual);
    return message + "; actual and difference images in " + out_dir.string() +
           " (ORRIN_UPDATE_GOLDENS=1 rewrites the golden)";
}

}  // namespace orrin::ulvar::gui::testing
