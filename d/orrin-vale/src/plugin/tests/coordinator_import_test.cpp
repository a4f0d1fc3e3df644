// The sound import through the view coordinator against a real processor and
// controller: the worker prepares, the tick takes its result, Apply sends it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hosted_pair.hpp"
#include "orrin/plugin/view/coordinator/import/actions.hpp"
#include "orrin/sound_design/library/current/document.hpp"

namespace orrin::plugin::coordinator::import {
namespace {

using editor_fixture::HostedPair;
namespace act = panels::sound_import::import_action;

struct ImportDriven {
    HostedPair pair;
    ViewCoordinator c;
    Instant now = Clock::now();

    ImportDriven() { pair.connect(); }
    // Ticks 40 ms apart of the coordinator's clock, with real time for the
    // worker in between, until `done` holds.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 400; ++i) {
            if (done()) return true;
            now += std::chrono::milliseconds(40);
            auto t = c.tick(*pair.shared, now);
            c.frame_bookkeeping(now);
            EXPECT_TRUE(t) << (t ? std::string() : t.error());
            if (!t) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
};

TEST(CoordinatorImportConcurrent, FactorySoundThreePreparesAndApplyReachesTheHost) {
    ImportDriven d;
    d.pair.processor.start(256);
    ASSERT_TRUE(d.until([&] { return d.c.session.has_value() && d.c.observation.has_value() && !d.c.busy(); }));
    ASSERT_TRUE(open_import_action(d.c));
    EXPECT_TRUE(d.c.busy());
    EXPECT_EQ(open_import_action(d.c).error(), kBusy);

    const std::uint64_t opened = d.c.import_state.generation;
    ASSERT_TRUE(handle_import_action(d.c, act::ChooseFactory{3, opened}));
    EXPECT_EQ(handle_import_action(d.c, act::ChooseFactory{3, opened}).error(), kImportNotOpen);
    const std::uint64_t preparing = d.c.import_state.generation;
    EXPECT_EQ(handle_import_action(d.c, act::ChooseFactory{4, preparing}).error(), kBusy);
    ASSERT_TRUE(d.until([&] { return d.c.import_state.candidate || !d.c.import_state.message.empty(); }));
    ASSERT_TRUE(d.c.import_state.candidate) << d.c.import_state.message;
    EXPECT_GT(d.c.import_state.candidate->counts.exposed + d.c.import_state.candidate->counts.hidden, 0u);

    EXPECT_EQ(commit_import(d.c, act::Apply{{}, false, opened}).error(), kImportNotOpen);
    ASSERT_TRUE(commit_import(d.c, act::Apply{{}, false, preparing}));
    EXPECT_EQ(d.c.status, kPreparingForHost);
    EXPECT_FALSE(d.c.import_state.open);
    EXPECT_FALSE(d.c.import_open);
    ASSERT_TRUE(d.until([&] { return d.c.uncertain.has_value(); })) << d.c.status;
    ASSERT_TRUE(d.until([&] { return !d.c.uncertain.has_value(); })) << d.c.status;
    const std::string expected =
        sound_design::current_factory_document(static_cast<sound_design::FactorySound>(3), std::nullopt).name;
    EXPECT_EQ(d.pair.processor.owner().state().patch.name, expected) << d.c.status;
}

TEST(CoordinatorImportConcurrent, ReloadFromHostClosesTheImportAndCancelsItsWorker) {
    ImportDriven d;
    d.pair.processor.start(256);
    ASSERT_TRUE(d.until(
        [&] { return d.c.session.has_value() && d.c.observation.has_value() && !d.c.busy() && !d.c.in_flight; }));
    ASSERT_TRUE(open_import_action(d.c));
    ASSERT_TRUE(handle_import_action(d.c, act::ChooseFactory{3, d.c.import_state.generation}));
    ASSERT_TRUE(d.c.reload_from_host(connection_number(*d.pair.shared)));
    EXPECT_FALSE(d.c.import_state.open);
    EXPECT_FALSE(d.c.import_open);
    ASSERT_TRUE(d.until([&] { return !d.c.import_state.worker; }));
    EXPECT_FALSE(d.c.import_state.candidate);
    EXPECT_TRUE(d.c.import_state.message.empty());
    EXPECT_EQ(handle_import_action(d.c, act::Cancel{}).error(), kImportNotOpen);
}

}  // namespace
}  // namespace orrin::plugin::coordinator::import
