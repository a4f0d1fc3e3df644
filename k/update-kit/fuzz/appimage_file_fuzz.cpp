// Any bytes as the file the AppImage test meets, and as the environment the
// start-up test reads. The first byte picks a regular file of the rest, a
// FIFO, a folder, a link to the file or an empty file; open_appimage opens
// exactly a regular file with the ELF and AppImage type 2 magics, at its
// start, and refuses anything else with a text, never waiting on a FIFO.
// Then NUL-separated APPIMAGE, APPDIR and executable texts (some pointing at
// the fuzzed file) go through stage_appimage_from: an identity comes only for
// an absolute APPIMAGE of that file, with an APPDIR that canonicalises and an
// executable inside its usr/bin (component by component).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "orrin/update/release/appimage.hpp"
#include "scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orrin::update;

void require(bool holds) {
    if (!holds) std::abort();
}

// Only the fuzzed file is ever opened: any other APPIMAGE text has no metadata.
std::string g_file;
std::optional<struct stat> fuzzed_metadata(const std::string& path) {
    if (path != g_file) return std::nullopt;
    return appimage_metadata(path);
}

std::string_view take(std::string_view& text) {
    const std::size_t end = text.find('\0');
    const std::string_view piece = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const fs::path& dir = fuzz::empty_scratch_folder("appimage-fuzz");
    const fs::path appdir = dir / "AppDir";
    fs::create_directories(appdir / "usr" / "bin");
    const fs::path file = dir / "Orrin_Vale.AppImage";
    g_file = file.string();

    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t cut = std::min<std::size_t>(data[1] * 4, rest.size());
    const std::string bytes(rest.substr(0, cut));
    rest.remove_prefix(cut);
    const std::uint8_t kind = data[0] % 5;
    switch (kind) {
        case 0: std::ofstream(file, std::ios::binary) << bytes; break;
        case 1: require(mkfifo(file.c_str(), 0600) == 0); break;
        case 2: fs::create_directory(file); break;
        case 3:
            std::ofstream(dir / "target", std::ios::binary) << bytes;
            fs::create_symlink(dir / "target", file);
            break;
        default: std::ofstream(file, std::ios::binary).flush(); break;
    }
    const bool magic = kind == 0 && bytes.size() >= 11 &&
                       std::memcmp(bytes.data(),
                                   "\x7f"
                                   "ELF",
                                   4) == 0 &&
                       bytes[8] == 'A' && bytes[9] == 'I' && bytes[10] == 2;
    const auto opened = open_appimage(file);
    require(opened.has_value() == magic);
    if (opened) {
        require(lseek(opened->get(), 0, SEEK_CUR) == 0);
        const int flags = fcntl(opened->get(), F_GETFL);
        require(flags >= 0 && (flags & O_NONBLOCK) == 0);
    } else {
        require(!opened.error().message().empty());
    }

    // The environment: each text, or a code byte for a path the test made.
    const auto text_of = [&](std::string_view piece) -> std::string {
        if (piece.size() == 1 && piece[0] >= 1 && piece[0] <= 8) {
            const std::string choices[] = {g_file,
                                           appdir.string(),
                                           (appdir / "usr/bin/orrin-vale").string(),
                                           "Orrin_Vale.AppImage",
                                           (appdir / "usr").string(),
                                           (appdir / "usr/bin/../../x").string(),
                                           appdir.string() + "/",
                                           "/"};
            return choices[piece[0] - 1];
        }
        return std::string(piece);
    };
    const std::string appimage = text_of(take(rest));
    const std::string appdir_text = text_of(take(rest));
    const std::string executable = text_of(take(rest));
    const bool set_appimage = (data[1] & 1) == 0;
    const bool set_appdir = (data[1] & 2) == 0;
    const auto identity =
        stage_appimage_from(set_appimage ? appimage.c_str() : nullptr, set_appdir ? appdir_text.c_str() : nullptr,
                            executable.empty() ? std::nullopt : std::optional<fs::path>(executable), fuzzed_metadata);
    if (identity) {
        require(set_appimage && set_appdir && magic && identity->path == g_file && appimage.starts_with('/'));
        struct stat st {};
        require(stat(g_file.c_str(), &st) == 0 && identity->same_file(identity_of(g_file, st)));
        std::error_code error;
        const fs::path bin = fs::canonical(appdir_text, error) / "usr" / "bin";
        require(!error);
        const fs::path exe = executable;
        auto part = exe.begin();
        for (const fs::path& component : bin) {
            if (component.empty()) continue;
            require(part != exe.end() && *part == component);
            ++part;
        }
    }
    return 0;
}
