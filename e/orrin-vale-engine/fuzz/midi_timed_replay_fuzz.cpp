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
#include <vector>

#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/acceptance.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/scene/document/scene.hpp"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
}

// The project, its render as both PCM files; built once per process.
fs::path make_folder() {
    using namespace orrin::synth;
    auto program = compile::compile_patch(presets::warm_poly(), nullptr, nullptr);
    if (!program) std::abort();
    SceneDescription d;
    d.tracks = {SceneTrack{InstrumentSpec{ModularInstrumentSpec{*program}, 4}, std::nullopt, 1.0f}};
    auto scene = SavedScene::capture(48000, std::move(d), {});
    if (!scene) std::abort();
    std::vector<RecordedCommand> commands{{command::Note{0, note_command::NoteOn{60, 0.0f, 0.8f}}, 0, 0},
                                          {command::Note{0, note_command::NoteOff{60}}, 600, 1}};
    TakeMetadata m;
    m.end_frame = 1200;
    m.next_sequence = m.command_count = commands.size();
    m.closed = true;
    auto take = Take::validate(m, std::move(commands));
    if (!take) std::abort();
    auto project = PerformanceProject::create(std::move(*scene), std::move(*take), std::nullopt);
    if (!project) std::abort();
    const auto encoded = project->encode();
    const auto pcm = orrin::service::replay_preview(*project);
    if (!encoded || !pcm) std::abort();
    const fs::path dir = fs::temp_directory_path() / ("orrin-midi-timed-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    write_file(dir / "performance.bnproj", encoded->data(), encoded->size());
    write_file(dir / "performance.f32le", pcm->samples.data(), pcm->samples.size() * sizeof(float));
    write_file(dir / "reference.f32le", pcm->samples.data(), pcm->samples.size() * sizeof(float));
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
