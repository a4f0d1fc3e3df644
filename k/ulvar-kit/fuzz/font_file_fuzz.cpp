// Any file is accepted as a font or refused, never a crash; whatever bytes
// come, opening them as a face and shaping a fixed text is safe.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace gui = orrin::ulvar::gui;
namespace kit = orrin::ulvar::kit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kNames[] = {"font.otf", "font.otf.br", "font.ttc", "font", "font.br.otf", "f.br"};
    // In memory where there is such a folder: rewriting a file on a disk file
    // system waits for the disk, far longer than the reader takes.
    static const std::filesystem::path folder =
        (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path()) /
        ("orrin-font-file-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    if (size == 0) return 0;
    const std::filesystem::path path = folder / kNames[data[0] % std::size(kNames)];
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    const auto loaded = kit::load_font_file(path);
    if (loaded) {
        orrin::check(loaded->size() >= 12, "a short file was accepted");
    }
    // The bytes as read (or as decoded) opened as a face and shaped.
    std::vector<std::uint8_t> bytes = loaded ? *loaded : std::vector<std::uint8_t>(data + 1, data + size);
    (void)gui::face_family_names(bytes);
    gui::FontDefinitions defs;
    gui::FontData font = gui::FontData::from_owned(std::move(bytes));
    font.index = data[0] >> 6;
    font.coords = {{gui::AxisTag::from("wght"), 600.0f}};
    defs.font_data.emplace("fuzzed", std::move(font));
    defs.families.push_back({gui::FontFamily::proportional(), {"fuzzed"}});
    // One font set for the process: a new one per input would start FreeType
    // and an atlas each time; new definitions start its faces and glyphs over.
    static gui::Fonts fonts{gui::FontDefinitions{}};
    fonts.set_definitions(std::move(defs));
    const auto galley =
        fonts.layout_no_wrap("Menu settings 0123 Звук 设置 \u2026", {14.0f, gui::FontFamily::proportional()});
    orrin::check(galley->rect.finite(), "a galley's rectangle is not finite");
    return 0;
}
