/*
 * Writes sound files to a scratch folder and reads them back, covering which files are accepted,
 * how their format is chosen and what a save leaves on disk. Loading tells a full preset from a
 * bare patch by the JSON itself, while saving chooses between them by a flag and by the document
 * that the state already holds. The sound's digest is the common check that a round trip changed
 * nothing. The last test interrupts saves and looks at the files left in the folder.
 */
#include "orrin/service/performance/sound_files.hpp"

#include <sys/stat.h>

#include <string>

#include "orrin/base/files/temporary.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/testing/killed_writes.hpp"
#include "performance_fixture.hpp"
#include "sound_fixtures.hpp"

namespace orrin::service {
namespace {

using namespace performance_test;
using SoundFiles = ScratchFolder;
namespace sdt = sound_design::testing;

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Resizing sets the length without writing the content, so files beyond the limits are quick to
// make. The empty write comes first because resize_file needs an existing file.
void make_sparse(const fs::path& path, std::uintmax_t size) {
    write_bytes(path, {});
    fs::resize_file(path, size);
}

TEST_F(SoundFiles, OnlyRegularFilesWithinTheirLimitsAreRead) {
    const auto folder = load_sound_file(dir_, std::nullopt);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind(), SoundFileError::Kind::Io);
    EXPECT_EQ(folder.error().message(), "Choose a regular sound file");

    // Without a writer, a blocking open would never return.
    const fs::path fifo = dir_ / "pipe.bnpreset";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(load_sound_file(fifo, std::nullopt).error().message(), "Choose a regular sound file");

    const auto missing = load_sound_file(dir_ / "missing", std::nullopt);
    EXPECT_EQ(missing.error().kind(), SoundFileError::Kind::Io);

    const fs::path big = dir_ / "big.bnpreset";
    make_sparse(big, kMaxSoundFileBytes + 1);
    const auto too_large = load_sound_file(big, std::nullopt);
    EXPECT_EQ(too_large.error().kind(), SoundFileError::Kind::TooLarge);
    EXPECT_EQ(too_large.error().message(), "sound file exceeds its supported size limit");

    // Patch files have a limit of their own, apart from the one for sound files above, so both
    // sides of it are tried with the same path.
    make_sparse(big, kMaxPatchFileBytes + 1);
    EXPECT_EQ(read_patch_file(big).error().kind(), SoundFileError::Kind::TooLarge);
    make_sparse(big, kMaxPatchFileBytes);  // at the limit it is read, then refused as JSON
    EXPECT_EQ(read_patch_file(big).error().kind(), SoundFileError::Kind::Patch);
}

TEST_F(SoundFiles, TheVersionMemberChoosesPresetOrBarePatch) {
    const fs::path path = dir_ / "sound.json";
    // The kind shows how far loading got. A version that is no unsigned number, a list or broken
    // JSON stops at Json. Version 1 selects the preset reader, which then misses the rest, and an
    // object without a version is read as a bare patch and fails as a design.
    struct Case {
        std::string text;
        SoundFileError::Kind kind;
    };
    // clang-format off
    const Case refused[] = {
        {R"({"version": "1"})", SoundFileError::Kind::Json},
        {R"({"version": -1})", SoundFileError::Kind::Json},
        {R"([1, 2])", SoundFileError::Kind::Json},
        {R"({"version": 1)", SoundFileError::Kind::Json},
        {R"({"version": 1})", SoundFileError::Kind::Preset},
        {R"({"name": "no nodes"})", SoundFileError::Kind::Design},
    };
    // clang-format on
    for (const Case& c : refused) {
        write_bytes(path, text_bytes(c.text));
        const auto loaded = load_sound_file(path, std::nullopt);
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_EQ(loaded.error().kind(), c.kind) << c.text << ": " << loaded.error().message();
    }

    const std::string bare = synth::patch_to_json(sdt::small_patch("bare")).value();
    write_bytes(path, text_bytes(bare));
    const auto loaded = load_sound_file(path, std::nullopt);
    ASSERT_TRUE(loaded) << loaded.error().message();
    // A bare patch brings no preset document and no custom effects, so its digest equals that of a
    // sound built from the patch alone.
    EXPECT_FALSE(loaded->document);
    EXPECT_FALSE(loaded->sound.custom_effects());
    EXPECT_EQ(loaded->sound.digest(), sdt::sound(sdt::small_patch("bare")).digest());
}

TEST_F(SoundFiles, SavesWritePatchOrPresetAndKeepTheDigest) {
    SoundFileState state;
    const SoundDocument sound = sdt::sound(sdt::small_patch("lead"), sdt::echo_effects());

    // No document and no flag: the patch alone.
    const fs::path patch_path = dir_ / "lead.json";
    // The sound has echo effects, but this format stores only the patch, so only the patch is read
    // back.
    ASSERT_TRUE(save_sound_file(state, patch_path, SoundToSave{sound, false}));
    EXPECT_EQ(state.path, patch_path.string());
    EXPECT_FALSE(state.document);
    const auto patch = read_patch_file(patch_path);
    ASSERT_TRUE(patch) << patch.error().message();
    EXPECT_EQ(patch->name, "lead");

    // The flag makes a preset titled after the patch, kept by the state.
    const fs::path preset_path = dir_ / "lead.bnpreset";
    ASSERT_TRUE(save_sound_file(state, preset_path, SoundToSave{sound, true}));
    ASSERT_TRUE(state.document);
    EXPECT_EQ(state.document->metadata().title, "lead");
    struct stat info {};
    ASSERT_EQ(::stat(preset_path.c_str(), &info), 0);
    // The mask removes the file type bits; what is left must be read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto first = open_sound_file(preset_path, std::nullopt);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->path, preset_path.string());
    ASSERT_TRUE(first->loaded.document);
    EXPECT_EQ(first->loaded.sound.digest(), sound.digest());

    // The state now holds the opened document, so the save writes a preset even with the flag off.
    // Equal bytes show that the metadata was carried over along with the sound.
    SoundFileState reopened{first->path, first->loaded.document};
    const fs::path again = dir_ / "again.bnpreset";
    ASSERT_TRUE(save_sound_file(reopened, again, SoundToSave{first->loaded.sound, false}));
    const auto second = load_compiled_sound_file(again);
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_EQ(second->digest(), sound.digest());
    EXPECT_EQ(read_bytes(again), read_bytes(preset_path));

    // A failed save leaves the state and writes nothing.
    const SoundFileState before = state;
    // The parent folder does not exist, so the save fails. The exact list of names below also
    // shows that no partial file was left by any save.
    EXPECT_FALSE(save_sound_file(state, dir_ / "missing" / "x.bnpreset", SoundToSave{sound, true}));
    EXPECT_EQ(state.path, before.path);
    EXPECT_EQ(names(), (std::vector<std::string>{"again.bnpreset", "lead.bnpreset", "lead.json"}));
}

// Saves killed at random moments leave the folder showing the sound file
// alone, and the next save removes their temporaries.
TEST_F(SoundFiles, KilledSavesLeaveOnlyTheSoundFile) {
    const SoundDocument sound = sdt::sound(sdt::small_patch("lead"), sdt::echo_effects());
    const fs::path path = dir_ / "lead.bnpreset";
    // Each save starts from an empty state, so it depends on nothing that an interrupted one might
    // have left in memory.
    const auto saved = [&] {
        SoundFileState state;
        return save_sound_file(state, path, SoundToSave{sound, true}).has_value();
    };
    // A file counts as a temporary if its name can be traced back to a target, so the test does
    // not need to know the naming scheme.
    const auto temporaries = [&] {
        return orrin::testing::names_in(
            dir_, [](const std::string& name) { return files::temporary_target(name).has_value(); });
    };
    int left = 0;
    orrin::testing::kill_writes_at_random(50, 5, std::chrono::milliseconds(4), saved, [&](int kill) {
        // A kill may come before the first save is complete, so an empty folder is allowed as well
        // as one visible file.
        EXPECT_TRUE(orrin::testing::visible_names(dir_).size() <= 1 && !fs::exists(dir_ / "lead.json"))
            << "kill " << kill;
        // This must be counted before the next save, which removes the temporaries.
        left += temporaries().empty() ? 0 : 1;
        ASSERT_TRUE(saved()) << "kill " << kill;
        EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "kill " << kill;
        EXPECT_EQ(orrin::testing::visible_names(dir_), std::vector<std::string>{"lead.bnpreset"});
    });
    // If no kill had left a temporary behind, the cleanup checks above would have passed without
    // testing anything.
    EXPECT_GT(left, 0) << "no kill met a write in progress";
    EXPECT_TRUE(load_sound_file(path, std::nullopt));
}

}  // namespace
}  // namespace orrin::service
