// Any bytes as what stands at "updates.json" when the kit starts: the first
// byte picks a regular file holding the rest, a FIFO, a folder, a link to the
// file, to /dev/zero or to nothing; the second the running version. Loading
// never waits and never reads past its limit; it gives the reader's record
// exactly when the file is regular and reads, and a file that does not read
// is left as it was. A stale pending version is cleared in the file.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "orrin/update/prefs/prefs.hpp"
#include "scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orrin::update;

void require(bool holds) {
    if (!holds) std::abort();
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const fs::path& dir = fuzz::empty_scratch_folder("update-prefs-fuzz");
    const fs::path file = dir / "updates.json";
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::uint8_t kind = data[0] % 6;
    switch (kind) {
        case 0:
        case 3: {
            const fs::path target = kind == 0 ? file : dir / "elsewhere.json";
            std::ofstream(target, std::ios::binary) << bytes;
            if (kind == 3) fs::create_symlink(target, file);
            break;
        }
        case 1: require(mkfifo(file.c_str(), 0600) == 0); break;
        case 2: fs::create_directory(file); break;
        case 4: fs::create_symlink("/dev/zero", file); break;
        default: fs::create_symlink(dir / "missing", file); break;
    }
    constexpr std::string_view kVersions[] = {"0.1.7", "0.1.8", "0.2.0", "0.1.8-rc.1", "not a version", "0.1.8+2"};
    const std::string_view running = kVersions[data[1] % std::size(kVersions)];
    const bool regular = kind == 0 || kind == 3;
    const std::string before = regular ? std::string(bytes) : std::string();

    const auto loaded = load_update_prefs(PrefsLocation{"orrin-vale", file}, running);
    const auto parsed = parse_update_prefs(before);
    if (kind == 5) {
        // A dangling link reads as no file: the defaults, and nothing written.
        require(loaded.has_value() && loaded->prefs == Prefs{} && !loaded->stale);
        return 0;
    }
    if (!regular) {
        require(!loaded.has_value() && !loaded.error().message().empty());
        return 0;
    }
    require(loaded.has_value() == parsed.has_value());
    if (!loaded) {
        require(contents(kind == 0 ? file : dir / "elsewhere.json") == before);
        return 0;
    }
    if (loaded->stale) {
        require(parsed->pending == loaded->stale && !loaded->prefs.pending);
        const auto again = read_update_prefs(file);
        require(again.has_value() && *again == loaded->prefs);
    } else {
        require(loaded->prefs == *parsed);
    }
    return 0;
}
