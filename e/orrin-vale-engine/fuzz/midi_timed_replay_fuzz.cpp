// The MIDI-timed replay's reader of "create.json", fed arbitrary bytes against
// a valid artifact folder: any input is accepted or refused with a non-empty
// message. What the replay does after the reader depends on the folder's other
// files alone, so the one full replay at start-up (which must pass) stands for
// every input the reader accepts, and each input costs only the reader.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "orrin/service/timed_input/acceptance.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) std::abort();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder as the create writes it (48 kHz, X1), replayed once; its digests.
orrin::service::TimedArtifactDigests make_folder() {
    const fs::path dir = fs::temp_directory_path() / ("orrin-midi-timed-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    if (!orrin::service::midi_timed_acceptance_create(dir.string(), 48000, "X1")) std::abort();
    if (!orrin::service::midi_timed_acceptance_replay(dir.string())) std::abort();
    std::fflush(stdout);  // the replay prints its record
    auto digests = orrin::service::timed_artifact_digests(read_file(dir / "performance.bnproj"),
                                                          read_file(dir / "performance.f32le"),
                                                          read_file(dir / "reference.f32le"));
    fs::remove_all(dir);
    return digests;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orrin::service::TimedArtifactDigests digests = make_folder();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto checked = orrin::service::check_midi_timed_create_record(text, digests);
    if (!checked && checked.error().message().empty()) std::abort();
    return 0;
}
