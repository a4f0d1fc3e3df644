/*
 * Runs preset library operations against a temporary folder, first directly through
 * run_library_job and then on background threads. An operation carries a context with the folder
 * and an identity, and its outcome is either the matching success, which repeats that identity, or
 * a LibraryFailed with a message. Presets are addressed by identity and digest together, so a test
 * passes the entry from the latest listing on to the next operation. The last tests cover polling
 * of held jobs and the preparation of variations.
 */
#include "orrin/service/performance/library_jobs.hpp"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "../standalone/tests/variation_fixtures.hpp"
#include "orrin/sound_design/preset/recipe/saved_variation.hpp"
#include "sound_fixtures.hpp"

namespace orrin::service {
namespace {

namespace fs = std::filesystem;
namespace sdt = sound_design::testing;
using sound_design::Metadata;

// An arbitrary mark: outcomes have to return it unchanged, which lets a caller match a result with
// the library it was queued for.
constexpr std::uint64_t kQueuedUnder = 41;

// Owns a temporary root per test and offers helpers that wrap an operation and unwrap its outcome.
// The library folder lies below the root, so exported files can sit beside it without being
// listed.
class LibraryJobs : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "library-jobs-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so the pattern must be a
        // writable string and holds the real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Just the path is set and no folder is created, so the first operation of a test has to
        // cope with one that doesn't exist yet.
        folder_ = (root_ / "presets").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    // Takes any of the library_op types and puts it into an operation with this test's folder and
    // identity.
    LibraryOperation op(auto work) const {
        return LibraryOperation{LibraryContext{folder_, kQueuedUnder, std::nullopt}, std::move(work)};
    }

    // The change's message and listing; fails the test on any other outcome.
    outcome::LibraryChanged changed(PreparationOutcome result) const {
        if (const auto* failed = std::get_if<outcome::LibraryFailed>(&result)) ADD_FAILURE() << failed->message;
        auto* change = std::get_if<outcome::LibraryChanged>(&result);
        // ASSERT macros can't be used in a function that returns a value, so a wrong outcome ends
        // the test by an exception. The message of a LibraryFailed has been reported just before.
        if (change == nullptr) throw std::runtime_error("not a library change");
        EXPECT_EQ(change->library_identity, kQueuedUnder);
        return std::move(*change);
    }

    static std::string failure(const PreparationOutcome& result) {
        const auto* failed = std::get_if<outcome::LibraryFailed>(&result);
        return failed ? failed->message : "(no failure)";
    }

    static EditTransaction design() {
        // The session is opened once and shared by the tests of this process, while each call
        // begins a transaction of its own.
        static const auto session = sound_design::EditSession::open(
            sdt::small_patch("design", 2), 64, 134'217'728, sound_design::IdentityReservations::fresh(), std::nullopt);
        return session.value().begin("Load");
    }

    fs::path root_;
    std::string folder_;
};

// Follows one preset through its whole life: captured, renamed, trashed, restored, exported,
// imported and loaded. The steps build on each other, as each one needs the identity or the digest
// that an earlier one produced.
TEST_F(LibraryJobs, EachOperationReportsItsMessageAndTheQueuedIdentity) {
    const auto refreshed = changed(run_library_job(op(library_op::Refresh{})));
    EXPECT_EQ(refreshed.message, "Library refreshed");
    // A library folder that was never created reads as empty and not as a failure.
    EXPECT_TRUE(refreshed.listing.entries.empty());

    const auto sound = sdt::sound(sdt::small_patch("pad"));
    const auto captured =
        changed(run_library_job(op(library_op::Capture{Metadata{"Pad", "", {}, false}, sound, std::nullopt})));
    EXPECT_EQ(captured.message, "Captured sound saved in the library");
    ASSERT_EQ(captured.listing.entries.size(), 1u);
    // A copy, since its digest is needed again after the rename, when it serves as the outdated
    // one.
    const infra::PresetEntry entry = captured.listing.entries[0];
    EXPECT_EQ(captured.preset, entry.identity);

    // Saving the metadata rewrites the preset, so its digest changes while it remains the same
    // entry. Later steps have to use the digest from the new listing.
    const auto saved = changed(
        run_library_job(op(library_op::SaveMetadata{entry.identity, entry.digest, Metadata{"Pad 2", "", {}, true}})));
    EXPECT_EQ(saved.message, "Preset metadata saved");
    const infra::PresetEntry renamed = saved.listing.entries.at(0);
    EXPECT_EQ(renamed.metadata.title, "Pad 2");

    // A stale digest is the store's refusal, passed on unchanged.
    EXPECT_EQ(failure(run_library_job(op(library_op::TrashOrRestore{renamed.identity, entry.digest}))),
              "Preset changed on disk; refresh the library before continuing");

    const auto trashed = changed(run_library_job(op(library_op::TrashOrRestore{renamed.identity, renamed.digest})));
    EXPECT_EQ(trashed.message, "Preset moved to trash");
    ASSERT_TRUE(trashed.preset && trashed.preset->in_trash);
    // The same operation moves in either direction, depending on whether the identity lies in the
    // trash. The digest from before the move is still valid, because moving leaves the content as
    // it was.
    const auto restored = changed(run_library_job(op(library_op::TrashOrRestore{*trashed.preset, renamed.digest})));
    EXPECT_EQ(restored.message, "Preset restored from trash");
    // Taken from the restore and used from here on, as the identity in the trash no longer names a
    // file.
    const PresetFileIdentity back = *restored.preset;

    const std::string exported = (root_ / "out.bnpreset").string();
    const PreparationOutcome written = run_library_job(op(library_op::Export{back, renamed.digest, exported}));
    ASSERT_TRUE(std::holds_alternative<outcome::FileWritten>(written)) << failure(written);
    EXPECT_EQ(std::get<outcome::FileWritten>(written).path, exported);
    EXPECT_EQ(std::get<outcome::FileWritten>(written).library_identity, kQueuedUnder);

    const auto imported = changed(run_library_job(op(library_op::Import{exported})));
    EXPECT_EQ(imported.message, "Portable preset imported");
    // The original is still in the library, so importing its export adds a second entry and
    // replaces nothing.
    EXPECT_EQ(imported.listing.entries.size(), 2u);

    PreparationOutcome loaded = run_library_job(op(library_op::Load{back, renamed.digest, design()}));
    ASSERT_TRUE(std::holds_alternative<outcome::PresetLoaded>(loaded)) << failure(loaded);
    EXPECT_EQ(std::get<outcome::PresetLoaded>(loaded).document.metadata().title, "Pad 2");
    EXPECT_EQ(std::get<outcome::PresetLoaded>(loaded).library_identity, kQueuedUnder);

    // A preset captured without a recipe cannot restore a variation.
    EXPECT_EQ(failure(run_library_job(op(library_op::RestoreVariation{back, renamed.digest, design()}))),
              "This preset has no variation recipe");
    // The text is not pinned down here, just that a missing file ends as LibraryFailed.
    EXPECT_NE(failure(run_library_job(op(library_op::Import{(root_ / "missing.bnpreset").string()}))), "(no failure)");
}

// A candidate kept from a fresh batch carries its recipe without a replay
// record; its recipe restores under fresh identities.
TEST_F(LibraryJobs, AKeptCandidateWithoutAReplayRecordRestoresItsRecipe) {
    namespace vt = sound_design::testing;
    // The same session supplies the transaction for the batch and, later, the one for the restore.
    const sound_design::EditSession session = vt::variation_session();
    const auto batch = sound_design::generate_variation_batch(session.begin("Vary"), vt::variation_request(3));
    ASSERT_TRUE(batch);
    const auto applied = sound_design::apply_variation_candidate(*batch, 2);
    ASSERT_TRUE(applied);
    auto recipe = sound_design::build_variation_recipe(*applied);
    ASSERT_TRUE(recipe);
    // The precondition of this test: were a replay record present, the restore would not show that
    // the recipe alone is enough.
    ASSERT_FALSE(recipe->replay);
    const auto captured = changed(run_library_job(
        op(library_op::Capture{Metadata{"Kept", "", {}, false}, applied->document, std::move(*recipe)})));
    ASSERT_EQ(captured.listing.entries.size(), 1u);
    const infra::PresetEntry& entry = captured.listing.entries[0];
    const PreparationOutcome restored =
        run_library_job(op(library_op::RestoreVariation{entry.identity, entry.digest, session.begin("Restore")}));
    ASSERT_TRUE(std::holds_alternative<outcome::Restored>(restored)) << failure(restored);
    // The restored binding still names candidate 2, the one applied above, so the choice survived
    // being saved and read back.
    EXPECT_EQ(std::get<outcome::Restored>(restored).restoration.binding->candidate, 2);
}

// The offline render starts pool threads.
using LibraryJobsConcurrent = LibraryJobs;

TEST_F(LibraryJobsConcurrent, AnAuditionIsWrittenAsAWaveFile) {
    const auto captured = changed(run_library_job(
        op(library_op::Capture{Metadata{"Pad", "", {}, false}, sdt::sound(sdt::small_patch("pad")), std::nullopt})));
    const infra::PresetEntry entry = captured.listing.entries.at(0);
    const std::string wav = (root_ / "preview.wav").string();
    const PreparationOutcome written =
        run_library_job(op(library_op::Audition{entry.identity, entry.digest, wav, 8000}));
    ASSERT_TRUE(std::holds_alternative<outcome::FileWritten>(written)) << failure(written);
    // The product is 256,000 bytes, where 8000 is the rate handed to the job. A file holding a
    // header and little else would fail.
    EXPECT_GT(fs::file_size(wav), 4u * 8000u * 2u * 4u);
    // A rate the scene refuses writes nothing.
    const std::string other = (root_ / "other.wav").string();
    // 7999 lies one below the rate accepted above. The refusal has to come before the file is
    // opened, or an empty one would be left behind.
    EXPECT_NE(failure(run_library_job(op(library_op::Audition{entry.identity, entry.digest, other, 7999}))),
              "(no failure)");
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(LibraryJobsConcurrent, PollingAHeldJobNeverBlocks) {
    const auto starter = JobStarter::create(std::make_shared<WakeListener>());
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // The closure owns the operation and is mutable so that it can move it into run_library_job
    // once the gate opens.
    auto held = spawn_background_job(starter, "library", [gate, operation = op(library_op::Refresh{})]() mutable {
        gate.wait();
        return JobResult<PreparationOutcome>(run_library_job(std::move(operation)));
    });
    // Each poll returns at once while the job is held.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(held.is_finished());
    release.set_value();
    while (!held.is_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto result = std::move(held).join();
    // Two layers are checked: the outer result says whether the job ran to its end, the outcome
    // inside says how the library operation went.
    ASSERT_TRUE(result);
    EXPECT_EQ(changed(std::move(*result)).message, "Library refreshed");

    // The same operation through the ready-made spawn function, which has to give the same outcome
    // as the job built by hand.
    auto spawned = spawn_library_job(starter, op(library_op::Refresh{}));
    while (!spawned.is_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto joined = std::move(spawned).join();
    ASSERT_TRUE(joined);
    EXPECT_EQ(changed(std::move(*joined)).message, "Library refreshed");
    while (starter->active_threads() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(VariationJobsConcurrent, CandidatesArePreparedOffTheGuiThreadOrTheRequestsTextComesBack) {
    namespace vt = sound_design::testing;
    auto starter = JobStarter::create(std::make_shared<WakeListener>());
    const sound_design::EditSession session = vt::variation_session();
    // Takes the handle by value because join consumes it, and polls first, so the join finds the
    // job already finished.
    const auto finished = [](JobHandle<PreparationOutcome> job) {
        while (!job.is_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::move(job).join();
    };
    auto done = finished(spawn_variation_job(starter, session.begin("Vary"), vt::variation_request(4)));
    ASSERT_TRUE(done) << done.error();
    const auto* prepared = std::get_if<outcome::VariationsPrepared>(&*done);
    ASSERT_NE(prepared, nullptr);
    // A request for 4 yields a batch of 4 candidates.
    EXPECT_EQ(prepared->batch.candidates.size(), 4U);

    // A request for no candidates is refused through the job's own error, unlike a failed library
    // operation, which arrives as an outcome inside a successful result.
    auto refused = finished(spawn_variation_job(starter, session.begin("Vary"), vt::variation_request(0)));
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

}  // namespace
}  // namespace orrin::service
