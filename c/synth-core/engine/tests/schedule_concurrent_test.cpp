/*
 * Runs a producing thread against a rendering thread on one channel, then checks the engine's log
 * once both have stopped. The control thread submits, cancels and drops receipts at random, while
 * the render thread draws blocks that sometimes commit just a prefix of their commands. Ids built
 * from the attempt number and member index tie each logged command back to the batch recorded when
 * it was accepted. The batch map, receipts, engine and buffers have no lock: one thread owns each
 * until the joins, and the test body reads them afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "fake_block_render.hpp"
#include "orrin/synth/schedule/channel.hpp"
#include "orrin/synth/schedule/render.hpp"

namespace orrin::synth {
namespace {

constexpr std::uint64_t kMembers = 256;  // id = batch × 256 + member

TimedCommand tagged(std::uint64_t id, std::uint64_t frame) { return {command::Transport{transport::Seek{id}}, frame}; }

std::uint64_t id_of(const TimedCommand& c) {
    return std::get<transport::Seek>(std::get<command::Transport>(c.command).command).frame;
}

struct Batch {
    std::uint64_t size = 0;
    std::uint64_t frame = 0;
};

// Cuts only where the real render can stop: between different offsets.
std::uint64_t legal_prefix(std::span<const TimedCommand> commands, std::uint64_t c) {
    while (c > 0 && c < commands.size() && commands[c - 1].frame == commands[c].frame) --c;
    // Offsets 0, 0, 10 with c = 1 step back to 0, since the cut would part the two commands at
    // offset 0; c = 2 stands. When c equals the size, the loop condition fails before commands[c]
    // is read.
    return c;
}

TEST(ScheduleConcurrent, BatchesApplyWholeInOrderAndEveryReceiptFinishes) {
    auto [producer, consumer] = ScheduleChannel::create(256);
    testing::FakeBlockRender engine;
    std::mt19937_64 render_rng(7);
    engine.commit = [&render_rng](std::span<const TimedCommand> commands) {
        if (render_rng() % 4 != 0) return static_cast<std::uint64_t>(commands.size());
        // The modulus is size + 1, so the draw covers 0 to the full count and an empty span does
        // not divide by zero.
        return legal_prefix(commands, render_rng() % (commands.size() + 1));
    };
    std::vector<float> left(64), right(64);

    std::map<std::uint64_t, Batch> batches;
    std::vector<std::pair<std::uint64_t, CommandReceipt>> receipts;
    std::atomic<bool> done{false};

    std::thread render_thread([&] {
        // A turn for the control thread after each block, as an audio callback waits for the next period.
        while (!done.load(std::memory_order_acquire)) {
            consumer.render(engine, left, right, 256);
            std::this_thread::yield();
        }
    });
    std::thread control_thread([&] {
        std::mt19937_64 rng(11);
        std::vector<TimedCommand> batch;
        for (std::uint64_t attempt = 0; attempt < 20000; ++attempt) {
            const std::uint64_t roll = rng() % 100;
            if (roll < 70) {
                const std::uint64_t size = 1 + rng() % 8;
                // Up to 399 frames ahead of a position the render thread may already have passed,
                // so a batch can arrive late or several 64-frame blocks early.
                const std::uint64_t frame = producer.stats().stream_position + rng() % 400;
                batch.clear();
                for (std::uint64_t i = 0; i < size; ++i) batch.push_back(tagged(attempt * kMembers + i, frame));
                if (rng() % 3 == 0) {
                    if (auto receipt = producer.submit_tracked(batch)) {
                        batches[attempt] = {size, frame};
                        receipts.emplace_back(attempt, std::move(*receipt));
                    }
                } else if (producer.submit(batch)) {
                    batches[attempt] = {size, frame};
                }
            } else if (roll < 73) {
                (void)producer.cancel();
            } else if (roll < 85 && !receipts.empty()) {
                receipts.erase(receipts.begin() + static_cast<std::ptrdiff_t>(rng() % receipts.size()));
            } else {
                std::this_thread::yield();
            }
        }
        done.store(true, std::memory_order_release);
    });
    control_thread.join();
    render_thread.join();

    engine.commit = nullptr;
    // With partial commits off, 64 blocks of 64 frames move the stream 4096 frames, well past the
    // 399 a batch can be ahead, so whatever is still queued must come out as applied or cancelled.
    for (int block = 0; block < 64; ++block) consumer.render(engine, left, right, 256);
    ScheduleShared& shared = producer.shared();
    ASSERT_EQ(shared.in_flight.load(), 0u);

    // Whole batches, members in order, and (frame, submission) order within a block.
    std::map<std::uint64_t, bool> applied;
    std::uint64_t total = 0;
    const auto& log = engine.applied;
    for (std::size_t i = 0; i < log.size();) {
        const std::uint64_t id = id_of(log[i].command);
        const std::uint64_t number = id / kMembers;
        ASSERT_EQ(id % kMembers, 0u) << "a batch starts with its first member";
        ASSERT_TRUE(batches.contains(number));
        ASSERT_FALSE(applied[number]) << "applied twice";
        applied[number] = true;
        const Batch& b = batches[number];
        for (std::uint64_t m = 0; m < b.size; ++m) {
            ASSERT_LT(i + m, log.size());
            ASSERT_EQ(id_of(log[i + m].command), id + m);
            ASSERT_EQ(log[i + m].block, log[i].block) << "a batch never spans blocks";
        }
        if (i > 0 && log[i - 1].block == log[i].block) {
            const std::uint64_t previous = id_of(log[i - 1].command) / kMembers;
            // Compares the frames asked for, not the block offsets, because late batches share
            // offset 0. Attempt numbers rise with submission, so they settle ties between equal
            // frames.
            const auto before = std::pair(batches[previous].frame, previous);
            EXPECT_LT(before, std::pair(b.frame, number));
        }
        total += b.size;
        i += b.size;
    }
    std::uint64_t submitted = 0;
    for (const auto& [number, b] : batches) submitted += b.size;
    EXPECT_EQ(consumer.committed(), total);
    EXPECT_EQ(consumer.committed() + consumer.cancelled(), submitted);
    EXPECT_GT(consumer.cancelled(), 0u);

    for (const auto& [number, receipt] : receipts) {
        const ReceiptStatus status = receipt.status();
        // A batch missing from the log reads as false here, and it must have been cancelled, since
        // nothing is in flight any more.
        if (applied[number]) {
            EXPECT_EQ(status.kind, ReceiptStatus::Kind::Applied) << number;
        } else {
            EXPECT_EQ(status.kind, ReceiptStatus::Kind::Completed) << number;
        }
    }
}

}  // namespace
}  // namespace orrin::synth
