// Replays a valid MIDI-timed artifact folder whose "create.json" is arbitrary
// bytes. Any input either replays or fails with a non-empty message, and a
// failed replay leaves no "replay.json" behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "orrin/service/timed_input/acceptance.hpp"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
}

// A folder as the create writes it (48 kHz, X1); built once per process.
fs::path make_folder() {
    const fs::path dir = fs::temp_directory_path() / ("orrin-midi-timed-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    if (!orrin::service::midi_timed_acceptance_create(dir.string(), 48000, "X1")) std::abort();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir = make_folder();
    write_file(dir / "create.json", data, size);
    fs::remove(dir / "replay.json");
    // A replay that passes prints its record.
    std::fflush(stdout);
    const auto result = orrin::service::midi_timed_acceptance_replay(dir.string());
    if (!result) {
        if (result.error().message().empty()) std::abort();
        if (fs::exists(dir / "replay.json")) std::abort();
    }
    return 0;
}
