// The sound import through the view coordinator against a real processor and
// controller: the worker prepares, the tick takes its result, Apply sends it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "hosted_pair.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/fx/graph/latency.hpp"
#include "orrin/plugin/view/coordinator/import/actions.hpp"
#include "orrin/plugin/view/coordinator/import/factory.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth_host/runtime/owner/render.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "private_portal_fixture.hpp"
#include "process_threads.hpp"

namespace orrin::plugin::coordinator::import {
namespace {

using editor_fixture::HostedPair;
namespace act = panels::sound_import::import_action;

// Joins a connected processor and controller to a coordinator that the test ticks by hand. The
// coordinator is declared after the pair, so it is destroyed first.
struct ImportDriven {
    HostedPair pair;
    ViewCoordinator c;
    Instant now = Clock::now();

    ImportDriven() { pair.connect(); }
    // Ticks 40 ms apart of the coordinator's clock, with real time for the
    // worker in between, until `done` holds.
    bool until(const std::function<bool()>& done) {
        // At most 400 rounds, which is 16 s on the coordinator's clock and at least 0.8 s of real
        // time for the worker. The condition is tested before each tick, so one that already holds
        // moves no time, and a failed tick ends the wait at once.
        for (int i = 0; i < 400; ++i) {
            if (done()) return true;
            now += std::chrono::milliseconds(40);
            auto t = c.tick(*pair.shared, now);
            c.frame_bookkeeping(now);
            EXPECT_TRUE(t) << (t ? std::string() : t.error());
            if (!t) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Looks once more, since the last tick may have brought the condition about.
        return done();
    }
    // Ticks without any real pause, for checks that expect no further work from the worker.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            now += std::chrono::milliseconds(40);
            auto t = c.tick(*pair.shared, now);
            EXPECT_TRUE(t) << (t ? std::string() : t.error());
            c.frame_bookkeeping(now);
        }
    }
};

TEST(CoordinatorImportConcurrent, FactorySoundThreePreparesAndApplyReachesTheHost) {
    ImportDriven d;
    d.pair.processor.start(256);
    // Opening an import is refused while the coordinator is busy, so each test first waits for a
    // session, an observation and an idle coordinator.
    ASSERT_TRUE(d.until([&] { return d.c.session.has_value() && d.c.observation.has_value() && !d.c.busy(); }));
    ASSERT_TRUE(open_import_action(d.c));
    EXPECT_TRUE(d.c.busy());
    // The open import itself makes the coordinator busy, so it cannot be opened twice.
    EXPECT_EQ(open_import_action(d.c).error(), kBusy);

    // Import actions carry the generation they were made for. Choosing a sound moves it on, so the
    // same action sent again is stale and gets kImportNotOpen, while one with the current
    // generation gets kBusy because a preparation is running.
    const std::uint64_t opened = d.c.import_state.generation;
    ASSERT_TRUE(handle_import_action(d.c, act::ChooseFactory{3, opened}));
    EXPECT_EQ(handle_import_action(d.c, act::ChooseFactory{3, opened}).error(), kImportNotOpen);
    const std::uint64_t preparing = d.c.import_state.generation;
    EXPECT_EQ(handle_import_action(d.c, act::ChooseFactory{4, preparing}).error(), kBusy);
    // Stops on a message as well as on a candidate, so a failed preparation is reported with its
    // text instead of running out the rounds.
    ASSERT_TRUE(d.until([&] { return d.c.import_state.candidate || !d.c.import_state.message.empty(); }));
    ASSERT_TRUE(d.c.import_state.candidate) << d.c.import_state.message;
    EXPECT_GT(d.c.import_state.candidate->counts.exposed + d.c.import_state.candidate->counts.hidden, 0u);

    // A stale Apply is refused without harming the candidate, which the next line applies with the
    // right generation.
    EXPECT_EQ(commit_import(d.c, act::Apply{{}, false, opened}).error(), kImportNotOpen);
    ASSERT_TRUE(commit_import(d.c, act::Apply{{}, false, preparing}));
    EXPECT_EQ(d.c.status, kPreparingForHost);
    EXPECT_FALSE(d.c.import_state.open);
    EXPECT_FALSE(d.c.import_open);
    // Two waits are needed. Right after the commit uncertain is still empty, so waiting only for
    // it to be empty would succeed before the change had gone to the host.
    ASSERT_TRUE(d.until([&] { return d.c.uncertain.has_value(); })) << d.c.status;
    ASSERT_TRUE(d.until([&] { return !d.c.uncertain.has_value(); })) << d.c.status;
    const std::string expected =
        sound_design::current_factory_document(static_cast<sound_design::FactorySound>(3), std::nullopt).name;
    // Read from the processor's own state, so it shows that the sound arrived there and not just
    // in the coordinator.
    EXPECT_EQ(d.pair.processor.owner().state().patch.name, expected) << d.c.status;
}

// Sorted, so that front and back are the least and greatest identity and the rows can be looked up
// by binary search.
std::vector<std::uint32_t> node_ids(const synth::Patch& patch) {
    std::vector<std::uint32_t> ids;
    for (const synth::NodeSpec& node : patch.nodes) ids.push_back(node.id.value);
    std::sort(ids.begin(), ids.end());
    return ids;
}
bool shares_an_id(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    return std::find_first_of(a.begin(), a.end(), b.begin(), b.end()) != a.end();
}

TEST(CoordinatorImportConcurrent, TheWorkerRenumbersTheSoundPastTheSessionsIdentitiesAndOpensItsOwnEditSession) {
    ImportDriven d;
    d.pair.processor.start(256);
    ASSERT_TRUE(d.until([&] { return d.c.session.has_value() && d.c.observation.has_value() && !d.c.busy(); }));
    // Taken before the import opens: the reserved node number marks where identities the session
    // has not given out begin.
    const sound_design::IdentityReservations opened_at = d.c.session->edits().reservations();
    const std::vector<std::uint32_t> hosted = node_ids(d.c.session->edits().current().patch()->document);
    ASSERT_TRUE(open_import_action(d.c));
    ASSERT_TRUE(handle_import_action(d.c, act::ChooseFactory{3, d.c.import_state.generation}));
    ASSERT_TRUE(d.until([&] { return d.c.import_state.candidate || !d.c.import_state.message.empty(); }));
    ASSERT_TRUE(d.c.import_state.candidate) << d.c.import_state.message;
    const Candidate& candidate = *d.c.import_state.candidate;
    ASSERT_TRUE(candidate.adopted);
    ASSERT_TRUE(candidate.edits);

    // As decoded, the file reuses the hosted sound's module identities; the
    // candidate has the same modules under identities the session never gave.
    const synth::Patch& decoded = candidate.document.sound().patch()->document;
    const synth::Patch& adopted = candidate.sound().patch()->document;
    // Needed for the next check to mean anything: without a clash in the decoded file, distinct
    // identities would prove no renumbering.
    ASSERT_TRUE(shares_an_id(node_ids(decoded), hosted));
    const std::vector<std::uint32_t> fresh = node_ids(adopted);
    EXPECT_FALSE(shares_an_id(fresh, hosted));
    // The list is sorted, so testing its least identity covers all the others.
    EXPECT_GE(fresh.front(), opened_at.node);
    ASSERT_EQ(adopted.nodes.size(), decoded.nodes.size());
    // Renumbering keeps the order of the modules, so equal indexes name the same module. The
    // correspondence leads from the decoded identity to the adopted one, and at throws if an entry
    // is missing.
    for (std::size_t i = 0; i < decoded.nodes.size(); ++i) {
        EXPECT_EQ(adopted.nodes[i].kind.code(), decoded.nodes[i].kind.code());
        EXPECT_EQ(adopted.nodes[i].id.value, candidate.adopted->correspondence.nodes.at(decoded.nodes[i].id.value));
    }
    // The exposure is of the adopted sound's targets.
    std::size_t module_rows = 0;
    // Rows with another kind of target are passed over, since only parameter targets name a module
    // here. The count makes sure that the loop checked at least one row.
    for (const synth_host::BindingExposure& row : candidate.rows) {
        if (row.target.kind() != synth_host::HostTargetKind::Parameter) continue;
        ++module_rows;
        EXPECT_TRUE(std::binary_search(fresh.begin(), fresh.end(), row.target.parameter_key().node.value)) << row.title;
    }
    EXPECT_GT(module_rows, 0u);
    // Its own edit session: the adopted sound, an empty history, and
    // reservations past every identity it holds.
    EXPECT_EQ(candidate.edits->current().digest(), candidate.sound().digest());
    EXPECT_FALSE(candidate.edits->undo_entry());
    // The next number to give must lie above the greatest in use: with a greatest identity of 40
    // it would have to be 41 or more.
    EXPECT_GT(candidate.edits->reservations().node, fresh.back());

    // Copied before the commit, because candidate refers into the import state, which the commit
    // closes. The digest and the fresh list are what the later checks use.
    const synth::Digest sent = candidate.sound().digest();
    ASSERT_TRUE(commit_import(d.c, act::Apply{{}, false, d.c.import_state.generation}));
    ASSERT_TRUE(d.until([&] { return d.c.uncertain.has_value(); })) << d.c.status;
    ASSERT_TRUE(d.until([&] { return !d.c.uncertain.has_value(); })) << d.c.status;
    EXPECT_EQ(node_ids(d.pair.processor.owner().state().patch), fresh) << d.c.status;
    EXPECT_EQ(d.c.session->edits().current().digest(), sent);
    // The candidate came with an empty history, yet applying it leaves the session with an entry
    // to undo.
    EXPECT_TRUE(d.c.session->edits().undo_entry());

    // A session that moved its reservations since the worker's transaction was
    // opened (a reserve admission does, without a new revision) no longer
    // takes that transaction: the next tick drops the candidate.
    ASSERT_TRUE(d.until([&] { return !d.c.busy(); }));
    // The second import opens its transaction against the session as it stands now; the commit
    // further down changes that session behind its back.
    ASSERT_TRUE(open_import_action(d.c));
    ASSERT_TRUE(handle_import_action(d.c, act::ChooseFactory{4, d.c.import_state.generation}));
    ASSERT_TRUE(d.until([&] { return d.c.import_state.candidate || !d.c.import_state.message.empty(); }));
    ASSERT_TRUE(d.c.import_state.candidate) << d.c.import_state.message;
    sound_design::EditSession& edits = d.c.session->edits();
    const std::uint64_t revision = edits.revision();
    sound_design::EditTransaction reserve = edits.begin("Reserve");
    // Moves only the reservation and then sets the same document, so the sound does not change.
    reserve.reservations().node += 4;
    const sound_design::SoundDocument same = edits.current();
    auto reserved = std::move(reserve).set_document(same);
    ASSERT_TRUE(reserved);
    ASSERT_TRUE(edits.commit(std::move(*reserved)));
    // The revision has not moved, so comparing revisions alone would not notice that the candidate
    // is out of date.
    ASSERT_EQ(edits.revision(), revision);
    d.ticks(1);
    EXPECT_FALSE(d.c.import_state.candidate);
    EXPECT_EQ(d.c.import_state.message, kHistoryChanged);
    // Only the candidate goes; the import stays open and shows the reason.
    EXPECT_TRUE(d.c.import_state.open);
}

// A temporary folder removed with its files.
struct ImportFileFolder {
    std::filesystem::path path;
    ImportFileFolder() {
        // mkdtemp writes the chosen name over the X characters, so it needs a writable array and
        // not a string literal.
        char name[] = "/tmp/orrin-import-XXXXXX";
        EXPECT_NE(::mkdtemp(name), nullptr);
        path = name;
    }
    ~ImportFileFolder() { std::filesystem::remove_all(path); }
    std::string write(const std::string& file, const std::string& bytes) const {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(path / file, std::ios::binary) << bytes;
        return (path / file).string();
    }
};

// Factory sound 3 behind a true-peak limiter, as a preset file's bytes.
std::string limited_factory_sound(fx::EffectDocument& effects) {
    effects.schema_version = 18;
    // The limiter is node 1 and takes its input from 0. Naming node 1 as the output below puts it
    // in the signal path.
    effects.nodes.push_back(
        fx::EffectNodeSpec(1, fx::EffectKind::plain(fx::EffectKindCode::TruePeakLimiter)).with_input(0, 1.0));
    effects.output = 1;
    const synth::Patch patch =
        sound_design::current_factory_document(static_cast<sound_design::FactorySound>(3), std::nullopt);
    // The patch is compiled first because the sound document is built from the compiled program
    // together with the effects. The preset is then made from that document and encoded.
    auto program = synth::compile::compile_patch(patch, nullptr, nullptr);
    EXPECT_TRUE(program);
    auto sound = sound_design::document_digest(std::move(*program), effects);
    EXPECT_TRUE(sound);
    auto document = sound_design::PresetDocument::create(sound_design::Metadata{"Limited", "", {}, false}, *sound);
    EXPECT_TRUE(document);
    return sound_design::encode_preset(*document).value();
}

// One note from the first of `blocks` blocks of 256 frames, both channels.
std::vector<float> played(processor_testing::ProcessorHost& processor, int blocks) {
    std::vector<float> out;
    for (int k = 0; k < blocks; ++k) {
        processor_testing::Output block(256);
        testing::ScriptedEventList notes({testing::note_on(0, 0, 48, 0.8f, 1, 0.0f)});
        EXPECT_EQ(processor.run(block, k == 0 ? &notes : nullptr), testing::host::kResultOk);
        out.insert(out.end(), block.left.begin(), block.left.end());
        out.insert(out.end(), block.right.begin(), block.right.end());
    }
    return out;
}

TEST(CoordinatorImportConcurrent, AnAppliedFileIsHeardInTheNextBlocksAndSetsTheHostLatency) {
    ImportFileFolder folder;
    fx::EffectDocument effects;
    const std::string limited = folder.write("limited.bnpreset", limited_factory_sound(effects));
    const std::string plain = folder.write("three.bnpreset", factory_sound_file(3).value());
    // A limiter without latency would make the check after the first import pass even if the host
    // were told nothing.
    ASSERT_GT(fx::effect_graph_latency(effects).value(), 0u);

    ImportDriven d;
    d.pair.processor.start(256);
    ASSERT_TRUE(d.until([&] { return d.c.session.has_value() && d.c.observation.has_value() && !d.c.busy(); }));
    synth_host::Owner& owner = d.pair.processor.owner();
    const std::uint32_t engine = synth_host::engine_latency_samples();
    // The starting point is the engine's latency alone, so a later rise can come only from an
    // installed sound.
    ASSERT_EQ(d.pair.processor.audio->getLatencySamples(), engine);
    const std::vector<float> before = played(d.pair.processor, 8);

    // Opens, prepares and applies the file; a refused admission's text is the
    // failure of the tick that took the answer.
    std::string refused;
    const auto apply_file = [&](const std::string& path) {
        // Waits out whatever the previous import left running, since the lambda is used twice on
        // the same coordinator.
        ASSERT_TRUE(d.until([&] { return !d.c.busy(); }));
        const auto opened = open_import_action(d.c);
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_TRUE(handle_import_action(d.c, act::OpenPath{path, d.c.import_state.generation}));
        ASSERT_TRUE(d.until([&] { return d.c.import_state.candidate || !d.c.import_state.message.empty(); }));
        ASSERT_TRUE(d.c.import_state.candidate) << d.c.import_state.message;
        ASSERT_TRUE(commit_import(d.c, act::Apply{{}, false, d.c.import_state.generation}));
        ASSERT_TRUE(d.until([&] { return d.c.uncertain.has_value(); })) << d.c.status;
        // Ticks directly instead of through until, which would record a refused admission as a
        // test failure and lose its text. The 50 rounds allow 2 s on the coordinator's clock.
        for (int i = 0; i < 50 && d.c.uncertain; ++i) {
            auto ticked = d.c.tick(*d.pair.shared, d.now += std::chrono::milliseconds(40));
            if (!ticked) refused = ticked.error();
        }
        ASSERT_FALSE(d.c.uncertain) << d.c.status;
    };

    // The limited sound installs with its output effects, and the host is told
    // their latency on top of the engine's.
    apply_file(limited);
    EXPECT_EQ(refused, "");
    EXPECT_EQ(d.pair.processor.audio->getLatencySamples(), engine + fx::effect_graph_latency(effects).value());

    refused.clear();
    // Follows the limited sound with one that has no limiter, so the latency must be worked out
    // again and not just added to.
    apply_file(plain);
    EXPECT_EQ(refused, "");
    const synth_host::State& installed = owner.state();
    EXPECT_EQ(installed.patch.name,
              sound_design::current_factory_document(static_cast<sound_design::FactorySound>(3), std::nullopt).name);
    // The fallback of 1'000'000 samples is far from any real latency here, so a state whose
    // latency cannot be worked out fails the comparison.
    EXPECT_EQ(d.pair.processor.audio->getLatencySamples(),
              engine + synth_host::host_state_output_latency(installed).value_or(1'000'000));
    const std::vector<float> after = played(d.pair.processor, 8);
    EXPECT_NE(after, before);
    // Silence would also differ from the earlier sound, so at least one sample has to be other
    // than zero.
    EXPECT_NE(std::find_if(after.begin(), after.end(), [](float v) { return v != 0.0f; }), after.end());
}

TEST(CoordinatorImportConcurrent, ReloadFromHostClosesTheImportAndCancelsItsWorker) {
    ImportDriven d;
    d.pair.processor.start(256);
    // Waits for in_flight to clear as well, so the reload meets no exchange left over from the
    // start.
    ASSERT_TRUE(d.until(
        [&] { return d.c.session.has_value() && d.c.observation.has_value() && !d.c.busy() && !d.c.in_flight; }));
    ASSERT_TRUE(open_import_action(d.c));
    ASSERT_TRUE(handle_import_action(d.c, act::ChooseFactory{3, d.c.import_state.generation}));
    // Called straight after the choice with no tick between, so the worker's result cannot have
    // been taken yet.
    ASSERT_TRUE(d.c.reload_from_host(connection_number(*d.pair.shared)));
    EXPECT_FALSE(d.c.import_state.open);
    EXPECT_FALSE(d.c.import_open);
    // The import closes at once, but its worker is let go by a later tick. Only then is it certain
    // that no result came through as a candidate or a message.
    ASSERT_TRUE(d.until([&] { return !d.c.import_state.preparation.worker; }));
    EXPECT_FALSE(d.c.import_state.candidate);
    EXPECT_TRUE(d.c.import_state.message.empty());
    EXPECT_EQ(handle_import_action(d.c, act::Cancel{}).error(), kImportNotOpen);
}

// The desktop's file chooser mocked by python3-dbusmock on a private session
// bus; it answers `delay_ms` after it was asked.
class CoordinatorImportPortalConcurrent : public portal_fixture::PrivatePortalTest {};

TEST_F(CoordinatorImportPortalConcurrent, ClosingWhileTheChooserIsOpenCancelsTheWorkerAndDropsItsLateAnswer) {
    using namespace std::chrono_literals;
    ImportFileFolder folder;
    const std::string path = folder.write("three.bnpreset", factory_sound_file(3).value());
    // Must agree with the delay_ms given to the mocked portal on the next line, because the timing
    // checks below are made against it.
    constexpr auto kAnswerAfter = 1500ms;
    ASSERT_NO_FATAL_FAILURE(start_portal(R"({"uris": ["file://)" + path + R"("], "delay_ms": 1500})"));

    ImportDriven d;
    d.pair.processor.start(256);
    ASSERT_TRUE(d.until([&] { return d.c.session.has_value() && d.c.observation.has_value() && !d.c.busy(); }));
    ASSERT_TRUE(open_import_action(d.c));
    ASSERT_TRUE(handle_import_action(d.c, act::ChooseFile{d.c.import_state.generation}));
    // The chooser is open once the portal was asked.
    const auto asked_by = Clock::now() + 10s;
    while (last_request().empty() && Clock::now() < asked_by) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(last_request().starts_with("method=OpenFile"));
    const auto asked = Clock::now();
    ASSERT_TRUE(d.c.import_state.preparation.running);

    ASSERT_TRUE(handle_import_action(d.c, act::Cancel{}));
    EXPECT_FALSE(d.c.import_state.open);
    // The cancellation wakes the worker's wait: it ends before the chooser answers.
    ASSERT_TRUE(d.until([&] { return !d.c.import_state.preparation.worker; }));
    EXPECT_LT(Clock::now() - asked, kAnswerAfter);

    // A new import sees nothing of the answer that comes after the close.
    ASSERT_TRUE(open_import_action(d.c));
    // Sleeps the full delay and 300 ms more, counted from a point after the request, so the
    // chooser's answer is due before the ticks below look for it.
    std::this_thread::sleep_for(kAnswerAfter + 300ms);
    d.ticks(5);
    EXPECT_TRUE(d.c.import_state.open);
    EXPECT_FALSE(d.c.import_state.candidate);
    EXPECT_TRUE(d.c.import_state.message.empty()) << d.c.import_state.message;
    EXPECT_FALSE(d.c.import_state.preparation.running);
}

// The host closes the editor while the file chooser is open and releases the
// controller at once: the release cancels the worker and waits for it, so no
// thread of the plug-in runs on afterwards, long before the chooser answers.
TEST_F(CoordinatorImportPortalConcurrent, ReleasingTheControllerWaitsForItsWorkerAndLeavesNoThread) {
    using namespace std::chrono_literals;
    // The 30 s delay is three times the limit checked at the end, so a release that waited for the
    // chooser's answer would fail.
    ASSERT_NO_FATAL_FAILURE(start_portal(R"({"uris": ["file:///nowhere.bnpreset"], "delay_ms": 30000})"));
    // Counted once the portal is running and before the pair exists, so what the portal needed is
    // in the baseline.
    const std::size_t before = orrin::plugin::testing::process_thread_count();
    // Optional, so that the test can destroy the pair at a chosen point and go on to count
    // threads.
    std::optional<HostedPair> pair(std::in_place);
    pair->connect();
    pair->processor.start(256);
    auto controller = controller::controller_shared(reinterpret_cast<vst::IEditController*>(pair->edit));
    std::shared_ptr<EditorOwner> owner = editor_owner(*controller);
    Instant now = Clock::now();
    // Drives the controller's own tick here, because the coordinator belongs to the editor owner.
    // The condition sees the coordinator only inside inspect, and an owner that has none yet
    // counts as not met.
    const auto until = [&](const std::function<bool(ViewCoordinator&)>& done) {
        for (int i = 0; i < 400; ++i) {
            bool met = false;
            owner->inspect([&](std::optional<ViewCoordinator>& c) { met = c && done(*c); });
            if (met) return true;
            now += 40ms;
            (void)controller_tick(*controller, now);
            std::this_thread::sleep_for(2ms);
        }
        return false;
    };
    ASSERT_TRUE(until([](ViewCoordinator& c) { return c.session && c.observation && !c.busy(); }));
    // Opens the import and asks for the chooser in one visit to the coordinator, so no tick comes
    // between them and the generation is still current. A failed opening returns early.
    ASSERT_TRUE(owner->with(*controller, [](ViewCoordinator& c) -> Status<Error> {
        ORRIN_TRY(open_import_action(c));
        return handle_import_action(c, act::ChooseFile{c.import_state.generation});
    }));
    const auto asked_by = Clock::now() + 10s;
    while (last_request().empty() && Clock::now() < asked_by) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(last_request().starts_with("method=OpenFile"));
    // Exactly one thread more than before the pair was made, which shows that the worker is still
    // waiting in the chooser.
    EXPECT_EQ(orrin::plugin::testing::process_thread_count(), before + 1) << "the import worker";

    const auto released = Clock::now();
    // The test's own references go first, so that resetting the pair really releases the
    // controller. Were they kept, the worker could outlive the reset and the thread count would
    // prove nothing.
    owner.reset();
    controller.reset();
    pair.reset();
    EXPECT_LT(Clock::now() - released, 10s);
    // Counted straight after the reset without any grace time, so the worker must have ended
    // before the release returned.
    EXPECT_EQ(orrin::plugin::testing::process_thread_count(), before);
}

}  // namespace
}  // namespace orrin::plugin::coordinator::import
