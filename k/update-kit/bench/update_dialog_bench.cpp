// The dialog driver's per-frame cost with the dialog closed (beside the bare
// lock and handle copy it is made of) and open (beside an empty frame), and
// the locked preferences claim beside the bare write, flush and rename.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/update/testing/files.hpp"
#include "orrin/update/ui/driver.hpp"

namespace orrin::update {
namespace {

namespace fs = std::filesystem;
namespace gui = ulvar::gui;

UpdateKitSetup quiet_setup(const fs::path& prefs) {
    UpdateServices s = default_update_services();
    s.now = [] { return std::uint64_t{2'000'000'000}; };
    s.stage = [] { return std::optional<AppImageIdentity>(); };
    s.spawn = [](std::function<void()>) {};
    return {prefs, std::move(s)};
}

void store_checked_today(const fs::path& prefs) {
    fs::create_directories(prefs.parent_path());
    testing::write_file(prefs, R"({"automatic":true,"last_check":2000000000,"pending":null})");
}

// Calls per frame, so the frame's own cost is spread thin.
constexpr int kCallsPerFrame = 1000;

void BM_KitFrameDialogClosed(benchmark::State& state) {
    testing::TempDir dir;
    store_checked_today(dir.path() / "updates.json");
    const UpdateKitSetup setup = quiet_setup(dir.path() / "updates.json");
    gui::testing::Harness h;
    h.run_frame([&](gui::Context& ctx) { update_kit_frame(ctx, "orrin-vale", "0.1.7", [&] { return setup; }); });
    for (auto _ : state) {
        h.run_frame([&](gui::Context& ctx) {
            for (int i = 0; i < kCallsPerFrame; ++i)
                update_kit_frame(ctx, "orrin-vale", "0.1.7", [&] { return setup; });
        });
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerFrame);
}
BENCHMARK(BM_KitFrameDialogClosed)->Unit(benchmark::kMicrosecond);

// The peer: one mutex lock and one shared handle copy per call, what a
// closed-dialog frame needs at the least.
void BM_KitFramePeerLockAndHandle(benchmark::State& state) {
    auto shared = std::make_shared<UpdateKitState>();
    gui::testing::Harness h;
    for (auto _ : state) {
        h.run_frame([&](gui::Context&) {
            for (int i = 0; i < kCallsPerFrame; ++i) {
                std::shared_ptr<UpdateKitState> copy = shared;
                std::lock_guard lock(copy->mutex);
                benchmark::DoNotOptimize(copy->dialog_open);
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerFrame);
}
BENCHMARK(BM_KitFramePeerLockAndHandle)->Unit(benchmark::kMicrosecond);

void BM_KitFrameDialogOpen(benchmark::State& state) {
    testing::TempDir dir;
    store_checked_today(dir.path() / "updates.json");
    const UpdateKitSetup setup = quiet_setup(dir.path() / "updates.json");
    gui::testing::Harness h;
    h.run_frame([&](gui::Context& ctx) { update_kit_frame(ctx, "orrin-vale", "0.1.7", [&] { return setup; }); });
    {
        auto s = update_kit_state(h.ctx());
        std::lock_guard lock(s->mutex);
        s->dialog_open = true;
    }
    for (auto _ : state) {
        h.run_frame([&](gui::Context& ctx) { update_kit_frame(ctx, "orrin-vale", "0.1.7", [&] { return setup; }); });
    }
}
BENCHMARK(BM_KitFrameDialogOpen)->Unit(benchmark::kMicrosecond);

void BM_EmptyFramePeer(benchmark::State& state) {
    gui::testing::Harness h;
    for (auto _ : state) h.run_frame([](gui::Context&) {});
}
BENCHMARK(BM_EmptyFramePeer)->Unit(benchmark::kMicrosecond);

void BM_LockedClaimRoundTrip(benchmark::State& state) {
    testing::TempDir dir;
    const PrefsLocation where{"orrin-vale", dir.path() / "updates.json"};
    for (auto _ : state) benchmark::DoNotOptimize(claim_update_check(where, false, [] { return unix_now_seconds(); }));
}
BENCHMARK(BM_LockedClaimRoundTrip)->Unit(benchmark::kMicrosecond);

// The peer: the same bytes written to a new file, flushed and renamed, with
// no lock and no read.
void BM_WriteFlushRenamePeer(benchmark::State& state) {
    testing::TempDir dir;
    const std::string text = R"({"automatic":true,"last_check":2000000000,"pending":null})";
    const fs::path tmp = dir.path() / ".tmpbench";
    const fs::path target = dir.path() / "updates.json";
    for (auto _ : state) {
        const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
        fsync(fd);
        close(fd);
        std::rename(tmp.c_str(), target.c_str());
    }
}
BENCHMARK(BM_WriteFlushRenamePeer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::update
