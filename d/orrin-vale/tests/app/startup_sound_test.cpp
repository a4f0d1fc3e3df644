// The sound file named on the command line, taken by the first frame as the
// program's start-up request: opened as Open… opens a file, or refused with
// the file's name and the reason while the start sound stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app_frames.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;
namespace gui = ulvar::gui;

// A fresh application whose first frame takes `request`.
struct StartedWith {
    testing::HeadlessApp app;
    AppState state = app.state();
    gui::testing::Harness h{{1440.0f, 900.0f}};
    explicit StartedWith(startup::OpenSound request) {
        // The request has to be in the state before the loop, because the first frame_update takes
        // it.
        state.startup = std::move(request);
        // The checks run after three frames, so the status also has to outlast the frames that
        // follow the opening.
        for (int i = 0; i < 3; ++i) h.run_frame([&](gui::Context& ctx) { frame_update(state, ctx); });
    }
};

TEST(StartupSound, ABadFileKeepsTheStartSoundAndTheStatusNamesItAndWhy) {
    testing::TempFolder folder;
    const fs::path missing = folder.path / "missing.bnpatch";
    const fs::path directory = folder.path / "folder.bnpatch";
    fs::create_directory(directory);
    const fs::path fifo = folder.path / "fifo.bnpatch";
    // Opening a FIFO to read normally blocks until a writer appears, and here none does. The file
    // must be refused without waiting on it, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path empty = folder.path / "empty.bnpatch";
    // Constructing the stream is enough to create the file, which stays at zero bytes.
    std::ofstream(empty).flush();
    const fs::path garbage = folder.path / "garbage.bnpatch";
    std::ofstream(garbage) << "{\"nodes\": [garbage";
    const fs::path huge = folder.path / "huge.bnpatch";
    std::ofstream(huge).flush();
    // truncate only sets the length, so the file reports a gigabyte without that much being
    // written.
    ASSERT_EQ(::truncate(huge.c_str(), std::int64_t{1} << 30), 0);  // 1 GiB, sparse
    // The reference comes from a separate fresh application, which works because each one starts
    // with the same sound.
    const sound_design::SoundDocument start = testing::HeadlessApp().state().edit.current();
    for (const fs::path& path : {missing, directory, fifo, empty, garbage, huge}) {
        SCOPED_TRACE(path.filename().string());
        StartedWith f({path.string(), std::nullopt});
        const std::string prefix = "Could not open " + path.string() + ": ";
        EXPECT_TRUE(f.state.status.starts_with(prefix)) << f.state.status;
        // The status must be longer than the prefix, so a refusal without a reason fails. The
        // wording is left open because it differs by kind of file.
        EXPECT_GT(f.state.status.size(), prefix.size()) << "the reason follows";
        EXPECT_EQ(f.state.edit.current().digest(), start.digest());
        // A refused file must not become the current sound file either.
        EXPECT_FALSE(f.state.sound_file.path);
    }
}

TEST(StartupSoundConcurrent, AGoodFileOpensWithItsLibraryFolder) {
    testing::TempFolder folder;
    const fs::path sound = folder.path / "pad.bnpatch";
    synth::Patch patch = synth::presets::warm_poly();
    // The preset is renamed so that the opened sound can be told from the start sound by its name.
    patch.name = "Startup pad";
    ASSERT_TRUE(service::write_patch_file(sound, patch));
    const std::string library = (folder.path / "library").string();
    fs::create_directory(library);
    StartedWith f({sound.string(), library});
    EXPECT_EQ(f.state.edit.current().patch()->document.name, "Startup pad");
    EXPECT_EQ(f.state.sound_file.path, sound.string());
    EXPECT_EQ(f.state.library.folder(), library);
    // Opening at start-up replaces the start sound without an undo entry, so Undo does not lead
    // back to it.
    EXPECT_TRUE(f.state.edit.undo_history().empty());
    while (f.state.engine.job_starter->active_threads() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace orrin::vale::app
