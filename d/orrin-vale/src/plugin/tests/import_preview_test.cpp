/*
 * Prepares sounds for import from files and factory numbers, and runs the preparation on a worker
 * whose result is polled into an ImportState. prepare_path covers the direct route, where a sound
 * ends as a prepared result or a message. The worker tests follow a fixed order: open_import,
 * start_worker, poll_import until the worker is gone, then take_candidate or close_import. A
 * baseline is compared along the way, so a result made for one state of the host is not applied to
 * another.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/plugin/view/coordinator/import/factory.hpp"
#include "orrin/plugin/view/coordinator/import/preview.hpp"
#include "orrin/service/editor/session/document_version.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::plugin::coordinator::import {
namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "orrin-import-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        fs::remove_all(path_, ignored);
    }
    fs::path file(const std::string& name, std::string_view bytes) const {
        const fs::path at = path_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when its path is returned.
        std::ofstream(at, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return at;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const Baseline kBaseline{
    .document = {7, 1}, .history = 2, .session = 1, .connection = 1, .sound = {9, 1}, .position = 0};

// Supplies only the two stages these tests reach. The exposure stage ignores the document and
// returns the given counts, so a test can recognise them in the result.
Stages stages_counting(ExposureCounts counts) {
    return Stages{.factory = factory_sound_file,
                  .choose = {},
                  .adopt = {},
                  .exposure = [counts](const sound_design::SoundDocument&) -> Result<ExposureCounts, std::string> {
                      return counts;
                  },
                  .open = {}};
}

Preparation prepare_path(const fs::path& path, const Stages& stages) {
    // There are two layers of result: an empty optional stands for a cancelled preparation, and
    // the value inside holds a sound or a message. Nothing sets cancel here, so the outer layer
    // must be filled.
    const std::atomic<bool> cancel{false};
    auto prepared = prepare_sound(source::Path{path.string()}, stages, kBaseline, cancel);
    EXPECT_TRUE(prepared.has_value());
    return std::move(*prepared);
}

TEST(ImportPreparation, PresetAndPatchFilesPrepareAndEverythingElseGivesAMessage) {
    TempFolder folder;
    const ExposureCounts counts{.exposed = 12, .hidden = 3, .retired = 1, .unused_ids = 40};
    const Stages stages = stages_counting(counts);
    const std::string preset = factory_sound_file(3).value();
    const synth::Patch patch =
        sound_design::current_factory_document(static_cast<sound_design::FactorySound>(5), std::nullopt);

    for (const fs::path& good :
         {folder.file("a.preset", preset), folder.file("b.patch", synth::patch_to_json(patch).value())}) {
        SCOPED_TRACE(good.string());
        const auto prepared = prepare_path(good, stages);
        ASSERT_TRUE(prepared.has_value()) << prepared.error();
        EXPECT_EQ(prepared->counts, counts);
        EXPECT_EQ(prepared->baseline, kBaseline);
    }

    const fs::path huge = folder.path() / "huge.preset";
    { std::ofstream touch(huge); }
    // 200,000,000 bytes is above the limit of 134,217,728 named in the message.
    fs::resize_file(huge, 200ull * 1000 * 1000);  // sparse: nothing is written
    const fs::path fifo = folder.path() / "pipe.preset";
    // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so
    // the preparation has to turn it away without waiting, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = folder.path() / "loop.preset";
    // The link points at itself, so following it can only end in the system's own error, whose
    // text must reach the message.
    fs::create_symlink(loop, loop);
    const struct {
        const char* name;
        fs::path path;
        std::string_view says;
    } refused[] = {
        {"truncated", folder.file("cut.preset", preset.substr(0, preset.size() / 2)), "while parsing"},
        {"200 MB", huge, "larger than 134217728 bytes"},
        {"FIFO", fifo, "not a regular file"},
        {"directory", folder.path(), "not a regular file"},
        {"symlink loop", loop, "Too many levels of symbolic links"},
        {"missing", folder.path() / "absent.preset", "No such file"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto prepared = prepare_path(c.path, stages);
        ASSERT_FALSE(prepared.has_value());
        EXPECT_NE(prepared.error().find(c.says), std::string::npos) << prepared.error();
    }

    // A failing check's text is the result, unchanged.
    Stages refusing = stages;
    refusing.exposure = [](const sound_design::SoundDocument&) -> Result<ExposureCounts, std::string> {
        return fail(std::string("replay does not correspond"));
    };
    // The preset itself is good, so the text can only come from the replaced exposure stage.
    EXPECT_EQ(prepare_path(folder.file("c.preset", preset), refusing).error(), "replay does not correspond");
}

// The header is read first: a document whose header the reader refuses (two
// "version" keys) gets the header reader's text, not a decoder's.
TEST(ImportPreparation, AFileIsRefusedByItsHeaderBeforeItIsDecoded) {
    TempFolder folder;
    const Stages stages = stages_counting({});
    std::string preset = factory_sound_file(3).value();
    const std::size_t open = preset.find('{');
    ASSERT_NE(open, std::string::npos);
    // Both keys go right behind the opening brace, and the rest of the document stays as it was.
    preset.insert(open + 1, "\"version\": 1, \"version\": 1, ");
    // The expected text comes from the header reader itself, so the test does not depend on its
    // wording.
    const auto header = service::editor::read_document_version(preset);
    ASSERT_FALSE(header.has_value());
    const auto prepared = prepare_path(folder.file("twice.preset", preset), stages);
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error(), header.error().message());
}

TEST(ImportPreparation, ACancelledPreparationSendsNothing) {
    TempFolder folder;
    // The flag is set before the work begins. Cancelling gives an empty optional and not a
    // failure, so no message would be shown for it.
    const std::atomic<bool> cancel{true};
    const Stages stages = stages_counting({});
    EXPECT_FALSE(prepare_sound(source::Factory{3}, stages, kBaseline, cancel).has_value());
    const std::atomic<bool> reading{true};
    // Reading a file has the same two layers: value() succeeds, and the optional inside is empty.
    EXPECT_FALSE(read_import_file(folder.file("a", "x").string(), reading).value().has_value());
}

// Polls until the worker ended, as the coordinator's tick would.
void poll_until_idle(ImportState& state, const std::optional<Baseline>& current) {
    // Up to 2000 polls with a pause of 1 ms allow a slow worker about two seconds or more.
    // poll_import is what clears the worker, so waiting without polling would not end. The ASSERT
    // below leaves only this helper; the calling test goes on.
    for (int i = 0; i < 2000 && state.preparation.worker; ++i) {
        poll_import(state, current);
        if (state.preparation.worker) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(state.preparation.worker) << "the worker did not end";
}

ImportContext ready() { return ImportContext{.busy = false, .baseline = kBaseline}; }

// A job that parks until it is cancelled, as the file chooser's wait does.
PreparationJob parked(std::atomic<bool>& started) {
    return [&started](const std::atomic<bool>& cancel) -> std::optional<Preparation> {
        started = true;
        while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Delivered only after the cancel, with a recognisable text, so a test can tell whether a
        // late result was let through.
        return Preparation(fail(std::string("late result")));
    };
}

TEST(ImportPreviewConcurrent, FactorySoundPreparesOnTheNamedWorkerAndApplyClosesTheImport) {
    ImportState state;
    ASSERT_TRUE(open_import(state, ready()));
    const Stages stages = stages_counting({.exposed = 4});
    // Written on the worker and read by the test only after the polling has seen the worker end.
    // The job captures it by reference, so it has to outlive the worker.
    std::string thread_name;
    ASSERT_TRUE(start_worker(state, ready(), [&](const std::atomic<bool>& cancel) {
        // Linux limits a thread name to 16 bytes including the closing zero.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
        return prepare_sound(source::Factory{3}, stages, kBaseline, cancel);
    }));
    EXPECT_TRUE(state.open);
    poll_until_idle(state, kBaseline);
    EXPECT_EQ(thread_name, kWorkerThreadName);
    ASSERT_TRUE(state.candidate) << state.message;
    EXPECT_EQ(state.candidate->counts.exposed, 4u);
    EXPECT_TRUE(state.open);
    EXPECT_TRUE(!state.preparation.worker || state.preparation.worker->ended());

    // Apply refuses while busy and when the host moved on; then takes it.
    EXPECT_EQ(take_candidate(state, ImportContext{.busy = true, .baseline = kBaseline}).error(), kBusy);
    Baseline moved = kBaseline;
    moved.connection = 2;
    EXPECT_EQ(take_candidate(state, ImportContext{.busy = false, .baseline = moved}).error(), kDocumentChanged);
    const auto taken = take_candidate(state, ready());
    ASSERT_TRUE(taken);
    EXPECT_FALSE(state.open);
    EXPECT_EQ(take_candidate(state, ready()).error(), kWaitForSound);
}

TEST(ImportPreviewConcurrent, ASecondChoiceIsBusyAndClosingCancelsTheParkedWorker) {
    ImportState state;
    ASSERT_TRUE(open_import(state, ready()));
    const std::uint64_t opened = state.generation;
    std::atomic<bool> started{false};
    ASSERT_TRUE(start_worker(state, ready(), parked(started)));
    // The address is kept to show that the refused second start did not replace the running
    // worker.
    const PreparationWorker* first = &*state.preparation.worker;
    EXPECT_EQ(start_worker(state, ready(), parked(started)).error(), kBusy);
    EXPECT_EQ(&*state.preparation.worker, first);
    EXPECT_FALSE(state.preparation.worker->ended());
    // The generation moved on with the start: actions made before are stale.
    EXPECT_EQ(check_generation(state, opened).error(), kImportNotOpen);
    EXPECT_TRUE(check_generation(state, state.generation));
    // Opening again while the worker runs is busy.
    EXPECT_EQ(open_import(state, ready()).error(), kBusy);

    // Closing only asks the worker to stop; it is still there until a later poll collects it. Its
    // late result is dropped, so neither a message nor a candidate appears.
    close_import(state);
    EXPECT_FALSE(state.open);
    // Even the newest generation is refused once the import is closed.
    EXPECT_EQ(check_generation(state, state.generation).error(), kImportNotOpen);
    poll_until_idle(state, kBaseline);
    EXPECT_TRUE(state.message.empty());
    EXPECT_FALSE(state.candidate);
    // Nothing left running: a new import opens.
    EXPECT_TRUE(open_import(state, ready()));
}

TEST(ImportPreviewConcurrent, StaleOrLostResultsBecomeMessagesAndTheImportStaysOpen) {
    const Stages stages = stages_counting({});
    auto factory_job = [&](const std::atomic<bool>& cancel) {
        return prepare_sound(source::Factory{3}, stages, kBaseline, cancel);
    };
    Baseline other_sound = kBaseline;
    // Each copy differs from kBaseline in one field. A different sound and a moved history
    // position lead to different messages.
    other_sound.sound = {10, 1};
    Baseline edited = kBaseline;
    edited.position = 1;
    const struct {
        const char* name;
        PreparationJob job;
        // The host's state as the poll sees it, which may have moved on from the one the job was
        // started with.
        std::optional<Baseline> at_poll;
        std::string_view message;
    } cases[] = {
        {"throws", [](const std::atomic<bool>&) -> std::optional<Preparation> { throw std::runtime_error("boom"); },
         kBaseline, kStoppedWithoutResult},
        {"failure text",
         [](const std::atomic<bool>&) -> std::optional<Preparation> {
             return Preparation(fail(std::string("preset: bad")));
         },
         kBaseline, "preset: bad"},
        {"host loaded another sound", factory_job, other_sound, kHostSoundChanged},
        {"history moved", factory_job, edited, kHistoryChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportState state;
        ASSERT_TRUE(open_import(state, ready()));
        ASSERT_TRUE(start_worker(state, ready(), c.job));
        poll_until_idle(state, c.at_poll);
        EXPECT_EQ(state.message, c.message);
        EXPECT_FALSE(state.candidate);
        EXPECT_TRUE(state.open);
        // The generation is still accepted, so the user can choose again in the same import.
        EXPECT_TRUE(check_generation(state, state.generation));
    }

    // A ready preview dropped at the next tick once the host loaded another sound.
    ImportState state;
    ASSERT_TRUE(open_import(state, ready()));
    ASSERT_TRUE(start_worker(state, ready(), factory_job));
    poll_until_idle(state, kBaseline);
    ASSERT_TRUE(state.candidate);
    // The baseline is compared on later polls too, not just when the result arrives, so a preview
    // that was ready can still be withdrawn.
    poll_import(state, other_sound);
    EXPECT_FALSE(state.candidate);
    EXPECT_EQ(state.message, kHostSoundChanged);
    // Choosing again is allowed once the candidate is gone.
    EXPECT_TRUE(start_worker(state, ready(), factory_job));
    close_import(state);
    // The restarted job uses the stages by reference, so it is run to its end while they still
    // exist.
    poll_until_idle(state, kBaseline);
}

TEST(ImportPreview, OpeningNeedsAnIdleCoordinatorAndASound) {
    ImportState state;
    EXPECT_EQ(open_import(state, ImportContext{.busy = true, .baseline = kBaseline}).error(), kBusy);
    EXPECT_EQ(open_import(state, ImportContext{}).error(), kWaitForHostSound);
    // The job is empty in these calls. Each start has to be refused before a worker could try to
    // run it.
    EXPECT_EQ(start_worker(state, ready(), {}).error(), kBusy);  // not open
    ASSERT_TRUE(open_import(state, ready()));
    EXPECT_EQ(open_import(state, ready()).error(), kBusy);
    EXPECT_EQ(start_worker(state, ImportContext{}, {}).error(), kMissingBaseline);
    // A start moves the generation on, and from the largest value it would wrap to 0 and could
    // match an old action. It is refused instead, and no worker is left behind.
    state.generation = UINT64_MAX;
    EXPECT_EQ(start_worker(state, ready(), {}).error(), kIdentitiesExhausted);
    EXPECT_FALSE(state.preparation.worker);
}

}  // namespace
}  // namespace orrin::plugin::coordinator::import
