#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "orrin/plugin/owner_slot/slot.hpp"
#include "orrin/plugin/owner_slot/worker.hpp"

namespace orrin::plugin {
namespace {

// A state that runs `on_release` when it goes (not when moved from).
struct Probe {
    int value = 0;
    std::function<void()> on_release;

    Probe() = default;
    explicit Probe(int v, std::function<void()> f = {}) : value(v), on_release(std::move(f)) {}
    Probe(Probe&& other) noexcept : value(other.value), on_release(std::exchange(other.on_release, nullptr)) {}
    Probe& operator=(Probe&& other) noexcept {
        value = other.value;
        on_release = std::exchange(other.on_release, nullptr);
        return *this;
    }
    ~Probe() {
        if (on_release) on_release();
    }
};

TEST(OwnerSlot, AGuardHandsTheStateBackAndANestedTakeIsBusy) {
    OwnerSlot<Probe> slot(kEditorOwnerLock, Probe(1));
    {
        auto guard = slot.take();
        ASSERT_TRUE(guard.has_value());
        (*guard)->value = 2;
        const auto nested = slot.take();
        ASSERT_FALSE(nested.has_value());
        EXPECT_EQ(nested.error().kind(), LockErrorKind::busy);
        EXPECT_FALSE(slot.release().has_value());  // held by the operation
    }
    const auto again = slot.take();
    ASSERT_TRUE(again.has_value());
}

TEST(OwnerSlot, AGuardDroppedByAnExceptionPoisonsTheSlotAndStillStoresTheState) {
    OwnerSlot<Probe> slot(kEditorOwnerLock, Probe(1));
    try {
        auto guard = slot.take();
        ASSERT_TRUE(guard.has_value());
        (*guard)->value = 7;
        throw std::runtime_error("operation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(slot.poisoned());
    const auto refused = slot.take();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "editor owner lock poisoned");
    const std::optional<Probe> state = slot.release();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->value, 7);
}

// The state a hand-back or store replaces is released after the lock: its
// release can use the slot (releasing it under the lock would never return).
TEST(OwnerSlot, TheReplacedStateIsReleasedAfterTheLock) {
    OwnerSlot<Probe> slot(kEditorOwnerLock);
    bool reentered = false;
    {
        slot.store(Probe(1));
        auto guard = slot.take();
        ASSERT_TRUE(guard.has_value());
        slot.store(Probe(2, [&] { reentered = slot.take().has_value(); }));
    }
    EXPECT_TRUE(reentered);
    const auto kept = slot.release();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->value, 1);
    EXPECT_FALSE(slot.poisoned());
}

using Worker = PreviewWorker<std::string, std::string>;

TEST(PreviewWorker, StoppingWithoutAWorkerClearsThePreviewOnly) {
    Worker state;
    state.running = true;
    state.preview = "prepared";
    stop_preview_worker(state);
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.preview, "");
    EXPECT_FALSE(state.worker.has_value());
}

// The coordinator's state as the view keeps it: the worker and a status line.
struct ViewState {
    Worker import;
    std::string status;
};

// One poll of the view: a worker that ended is joined and what it sent
// becomes the status.
void poll(OwnerSlot<ViewState>& slot) {
    auto guard = slot.take();
    if (!guard) std::exit(3);
    ViewState& view = **guard;
    if (!view.import.worker || !view.import.worker->ended()) return;
    auto message = std::exchange(view.import.worker, std::nullopt)->join();
    view.status = !message ? "no message" : *message ? "candidate " + **message : message->error();
}

template <class Body>
std::string status_after(OwnerSlot<ViewState>& slot, Body body) {
    {
        auto guard = slot.take();
        auto worker = ImportWorker<std::string>::start("orrin-vale-snd", std::move(body));
        if (!guard || !worker) std::exit(2);
        (*guard)->import.worker.emplace(std::move(*worker));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
        poll(slot);
        auto guard = slot.take();
        if (!(*guard)->import.worker || std::chrono::steady_clock::now() > deadline) return (*guard)->status;
    }
}

// An exception that left the worker's thread would end the whole host: run
// in a child process, which must exit normally.
TEST(ImportWorkerConcurrent, AThrowingWorkerIsJoinedAndSendsNoMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OwnerSlot<ViewState> slot(kEditorOwnerLock, ViewState{});
            const std::string standard =
                status_after(slot, [](const WorkerCancel&) -> std::optional<WorkerOutcome<std::string>> {
                    throw std::runtime_error("decoder exploded");
                });
            const std::string other =
                status_after(slot, [](const WorkerCancel&) -> std::optional<WorkerOutcome<std::string>> { throw 42; });
            const std::string fine =
                status_after(slot, [](const WorkerCancel&) -> std::optional<WorkerOutcome<std::string>> {
                    return WorkerOutcome<std::string>("sound");
                });
            // A worker parked until cancelled: releasing the state stops it and waits.
            std::atomic<bool> saw_cancel{false};
            {
                auto guard = slot.take();
                auto worker = ImportWorker<std::string>::start(
                    "orrin-vale-snd", [&](const WorkerCancel& cancel) -> std::optional<WorkerOutcome<std::string>> {
                        while (!cancel.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        saw_cancel.store(true);
                        return std::nullopt;
                    });
                if (!guard || !worker) std::exit(2);
                (*guard)->import.worker.emplace(std::move(*worker));
                (*guard)->import.running = true;
            }
            slot.release();
            // What a worker throws ends in its thread: it sends no message.
            const bool ok =
                standard == "no message" && other == "no message" && fine == "candidate sound" && saw_cancel.load();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orrin::plugin
