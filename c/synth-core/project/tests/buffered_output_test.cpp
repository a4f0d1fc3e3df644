/*
 * Checks the reading side of render-ahead playback and the opening of an output over a replay. The
 * replay fills blocks on a worker, the frames travel through a ring with their frame numbers, and
 * read_block takes them out for the device. Bench writes the ring and the status by hand to test
 * the reader alone, while FakeReplay feeds open_replay a take whose samples reveal their frame.
 * Missing frames must come out as silence and count as underruns, except once the source has ended
 * or failed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "orrin/synth/project/output/buffered/output.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

using namespace std::chrono_literals;

// Never 0, so a 0 in the output can only mean silence: frame 0 sounds 1. Whole numbers up to 2^24
// are exact in a float, which covers the takes used here and allows comparison with ==.
float sample(std::uint64_t frame) { return static_cast<float>(frame + 1); }

// A take of `take` frames whose frame f sounds sample(f) left and -sample(f)
// right. It can fail at a frame with a status, or stall until released.
class FakeReplay final : public BufferedReplay {
public:
    explicit FakeReplay(std::uint64_t take) : take_(take) {}

    std::uint64_t fail_at = ~std::uint64_t{0};
    std::uint8_t fail_status = SourceStatus::Failed;
    // Shared with the test, which must still reach the flag and the counter after the replay has
    // been moved into open_replay.
    std::shared_ptr<std::atomic<bool>> stall = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint64_t>> fills = std::make_shared<std::atomic<std::uint64_t>>(0);

    void fill(std::span<float> left, std::span<float> right) override {
        fills->fetch_add(1);
        while (stall->load()) std::this_thread::sleep_for(100us);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        // Once failed or finished, further calls give silence and leave the position alone.
        if (status_ != 0 || position_ == take_) return;
        const std::uint64_t n = std::min<std::uint64_t>({left.size(), right.size(), take_ - position_});
        std::uint64_t i = 0;
        for (; i < n && position_ + i < fail_at; ++i) {
            left[i] = sample(position_ + i);
            right[i] = -sample(position_ + i);
        }
        // Counts the frames before the failure, even for a status that silences the whole block.
        // With fail_at 100 and blocks of 64, the second block writes 36 frames and stops at
        // position 100; only RenderFault lets those 36 stand.
        position_ += i;
        if (i < n) {
            status_ = fail_status;
            if (status_ != SourceStatus::RenderFault) {
                std::fill(left.begin(), left.end(), 0.0f);
                std::fill(right.begin(), right.end(), 0.0f);
            }
        }
    }
    ReplayProgress progress() const override { return {position_, position_ == take_, status_}; }
    std::uint64_t take_frames() const override { return take_; }
    std::uint32_t sample_rate() const override { return 48000; }
    Status<OfflineExecutionError> prepare_offline(std::uint64_t) override { return {}; }
    OfflineDemand offline_demand() const override { return {2, 1, 64}; }
    Result<ObservationClient, ObservationError> attach_observation(std::uint64_t packets,
                                                                   std::uint64_t interval_us) override {
        ORRIN_ASSIGN_OR_RETURN(auto pair, ObservationTap::create(48000, position_, packets, interval_us));
        tap.emplace(std::move(pair.first));
        return std::move(pair.second);
    }
    std::optional<ObservationTap> tap;
    OwnerReceipt owner_receipt() const override { return {}; }
    ControlAdmission admit(std::unique_ptr<ControlPayload> revision) override {
        return {ControlRevisionError::UnavailableControl, std::move(revision)};
    }

private:
    std::uint64_t take_;
    std::uint64_t position_ = 0;
    std::uint8_t status_ = 0;
};

// A reader over a hand-filled ring and a hand-written status.
struct Bench {
    explicit Bench(std::uint64_t end) {
        auto channel = pcm::render_ahead_channel(64, 2);
        shared = channel->first;
        status = std::make_shared<SourceStatus>();
        output.emplace(std::move(channel->second), std::make_shared<SourceCursor>(status, end));
    }
    void push(std::uint64_t first, std::uint64_t count) {
        for (std::uint64_t f = first; f < first + count; ++f) {
            const pcm::RenderAheadFrame record{f, sample(f), -sample(f)};
            ASSERT_TRUE(shared->ring.push_all(&record, 1));
        }
        // A position, not a count: after push(0, 10) and push(12, 4) it is 16, although only 14
        // records went in.
        shared->produced.store(first + count);
    }
    std::vector<float> read(std::size_t n) {
        // Both channels start at 9, so a frame that read_block leaves untouched breaks the sign
        // check below.
        std::vector<float> left(n, 9.0f), right(n, 9.0f);
        output->read_block(left, right);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(right[i], -left[i]);
        return left;
    }

    std::shared_ptr<pcm::RenderAheadShared> shared;
    std::shared_ptr<SourceStatus> status;
    std::optional<BufferedOutput> output;
};

TEST(BufferedOutput, ZeroAndUnequalReadsConsumeOnlyTheShorterLength) {
    Bench bench(100);
    bench.push(0, 8);
    std::vector<float> none;
    std::vector<float> some(3, 9.0f);
    // The shorter length is 0: no frame is taken and no underrun counted, yet the longer buffer is
    // still cleared.
    bench.output->read_block(none, some);
    EXPECT_EQ(some, std::vector<float>(3, 0.0f));
    EXPECT_EQ(bench.output->cursor().delivered.load(), 0u);
    EXPECT_EQ(bench.shared->underrun_blocks.load(), 0u);

    std::vector<float> left(4, 9.0f), right(2, 9.0f);
    // Two frames are consumed and the surplus of the left buffer is silenced. The next read starts
    // with sample 3, which shows that no frame was lost.
    bench.output->read_block(left, right);
    EXPECT_EQ(left, (std::vector<float>{1, 2, 0, 0}));
    EXPECT_EQ(right, (std::vector<float>{-1, -2}));
    EXPECT_EQ(bench.output->cursor().delivered.load(), 2u);
    EXPECT_EQ(bench.read(2), (std::vector<float>{3, 4}));
}

TEST(BufferedOutput, StallPlaysSilenceThenSkipsLateRecordsAndGapsStaySilent) {
    Bench bench(100);
    // The position advances through silence as well: two empty reads of 4 leave the reader at
    // frame 8, with 2 blocks and 8 frames of underrun.
    EXPECT_EQ(bench.read(4), std::vector<float>(4, 0.0f));
    EXPECT_EQ(bench.read(4), std::vector<float>(4, 0.0f));
    EXPECT_EQ(bench.shared->underrun_blocks.load(), 2u);
    EXPECT_EQ(bench.shared->underrun_frames.load(), 8u);
    EXPECT_EQ(bench.output->cursor().delivered.load(), 8u);

    bench.push(0, 10);  // frames 0..7 arrive after the reader passed them
    bench.push(12, 4);  // 10 and 11 are missing
    // The reader drops the eight late records and continues at frame 8. Frames 8 and 9 sound 9 and
    // 10, the missing 10 and 11 are silent, and 12 and 13 sound 13 and 14. The two missing frames
    // raise the underrun frames from 8 to 10.
    EXPECT_EQ(bench.read(6), (std::vector<float>{9, 10, 0, 0, 13, 14}));
    EXPECT_EQ(bench.shared->late_frames.load(), 8u);
    EXPECT_EQ(bench.shared->underrun_blocks.load(), 3u);
    EXPECT_EQ(bench.shared->underrun_frames.load(), 10u);
    EXPECT_EQ(bench.read(2), (std::vector<float>{15, 16}));
    EXPECT_EQ(bench.shared->consumer_position.load(), 16u);
}

TEST(BufferedOutput, PlaysWhatIsLeftThenSilenceWithoutCountingUnderruns) {
    struct Case {
        const char* name;
        std::uint8_t state;
        bool at_end;
        std::uint64_t rendered;
        std::vector<float> first, second;
    };
    // All six frames lie in the ring in every case; the status decides what is heard. After
    // RenderFault only the 5 rendered frames play, so the sixth stays silent although it was
    // pushed. NeedsSlots and Failed silence everything at once, even with six frames reported as
    // rendered.
    const Case cases[] = {
        {"finished take", SourceStatus::Running, true, 6, {1, 2, 3, 4}, {5, 6, 0, 0}},
        {"stopped after a committed prefix", SourceStatus::RenderFault, false, 5, {1, 2, 3, 4}, {5, 0, 0, 0}},
        {"refused block", SourceStatus::NeedsSlots, false, 6, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"failed replay", SourceStatus::Failed, false, 6, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(6);
        bench.push(0, 6);
        bench.status->rendered_frames.store(c.rendered);
        bench.status->at_end.store(c.at_end);
        bench.status->state.store(c.state);
        EXPECT_EQ(bench.read(4), c.first);
        EXPECT_EQ(bench.read(4), c.second);
        EXPECT_EQ(bench.read(4), std::vector<float>(4, 0.0f));
        EXPECT_EQ(bench.shared->underrun_blocks.load(), 0u);
    }
}

TEST(BufferedOutput, ReadBlockDoesNotAllocate) {
    Bench bench(1000);
    bench.push(0, 100);
    std::vector<float> left(64), right(64);
    // Created after the vectors and the ring, so it covers the reads alone. Four reads of 64
    // frames go past the 100 pushed, which brings in the underrun path too.
    orrin::testing::AllocationGuard guard;
    for (int i = 0; i < 4; ++i) bench.output->read_block(left, right);
}

TEST(RenderAheadOutputOpen, RefusesConfigurationsWithTheirTexts) {
    const char* policy = "render-ahead requires 1..=4096 block frames and 2..=16 ahead blocks";
    struct Case {
        RenderAheadConfig config;
        const char* text;
    };
    const Case cases[] = {
        {{std::nullopt, 0, 2}, policy},
        {{std::nullopt, 4097, 2}, policy},
        {{std::nullopt, 512, 1}, policy},
        {{std::nullopt, 512, 17}, policy},
        {{17, 512, 2}, "offline worker count must be 0 (automatic) or 1..=16"},
    };
    for (const Case& c : cases) {
        auto replay = std::make_unique<FakeReplay>(100);
        auto fills = replay->fills;
        auto opened = RenderAheadOutput::open_replay(std::move(replay), c.config, {}, false);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind(), PerformanceProjectError::Background);
        EXPECT_EQ(opened.error().message(), c.text);
        // No fill call means that the configuration was refused before any audio was asked for.
        EXPECT_EQ(fills->load(), 0u);
    }
}

TEST(RenderAheadOutputOpenConcurrent, ObservationRequests) {
    const char* policy = "observation policy requires 1..=64 packets and 1..=1000000 interval microseconds";
    using R = ObservationRequest;
    ObservationSelection last;
    last.identity = ~std::uint64_t{0};
    struct Case {
        ObservationRequest request;
        const char* text;  // null: opens
    };
    // Limits and identity matter only where they apply: None passes with 0 packets, and
    // WithoutSelection accepts an identity that has no successor, while WithSelection refuses it.
    const Case cases[] = {
        {{R::WithSelection, {}, 0, 1000}, policy},
        {{R::WithSelection, {}, 65, 1000}, policy},
        {{R::WithoutSelection, {}, 4, 0}, policy},
        {{R::WithoutSelection, {}, 4, 1'000'001}, policy},
        {{R::WithSelection, last, 4, 1000}, "observation request identities are exhausted"},
        {{R::None, {}, 0, 0}, nullptr},
        {{R::WithoutSelection, last, 64, 1'000'000}, nullptr},
        {{R::WithSelection, {}, 1, 1}, nullptr},
    };
    for (const Case& c : cases) {
        auto opened = RenderAheadOutput::open_replay(std::make_unique<FakeReplay>(100), {}, c.request, false);
        if (c.text == nullptr) {
            ASSERT_TRUE(opened) << opened.error().message();
            EXPECT_EQ(opened->observation.has_value(), c.request.kind != R::None);
        } else {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error().kind(), PerformanceProjectError::Observation);
            EXPECT_EQ(opened.error().message(), c.text);
        }
    }
}

TEST(RenderAheadOutputOpenConcurrent, ReplayFailingBeforeItsFirstAudioFailsWithTheWorkersError) {
    for (std::uint8_t status : {SourceStatus::NeedsSlots, SourceStatus::ReplacementRefused, SourceStatus::RenderFault,
                                SourceStatus::Failed}) {
        auto replay = std::make_unique<FakeReplay>(10000);
        // The window is 4 blocks of 64, or 256 frames, so a failure at 100 comes before it is
        // full.
        replay->fail_at = 100;
        replay->fail_status = status;
        const auto start = std::chrono::steady_clock::now();
        // The limit is 30 seconds and the open must fail within 10, so the worker's failure itself
        // has to end the wait.
        auto opened = RenderAheadOutput::open_replay(std::move(replay), {std::nullopt, 64, 4}, {}, true, 30s);
        ASSERT_FALSE(opened);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_EQ(opened.error().message(), "render-ahead source refused the remaining audio");
    }
}

TEST(RenderAheadOutputOpenConcurrent, StalledReplayTimesOut) {
    auto replay = std::make_unique<FakeReplay>(10000);
    auto stall = replay->stall;
    stall->store(true);
    auto opened = RenderAheadOutput::open_replay(std::move(replay), {std::nullopt, 64, 4}, {}, false, 20ms);
    // open_replay has returned while the replay is still stalled; without this release the waiting
    // loop in fill would never end.
    stall->store(false);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "render-ahead worker did not prepare its initial audio within five seconds");
}

// Reads blocks of `block` only once the worker rendered them (or ended), so
// that nothing underruns.
std::vector<float> play(const RenderAheadOutput& opened, BufferedOutput& output, std::size_t frames,
                        std::size_t block) {
    std::vector<float> out, left(block), right(block);
    while (out.size() < frames) {
        // Waits for a whole block past the reader's position. The last block of a take may never
        // fill up, so the Ended state also lets the read go on.
        if (opened.counters().state.load() != pcm::RenderAheadState::Ended &&
            opened.counters().produced.load() < output.next_frame() + block) {
            std::this_thread::sleep_for(100us);
            continue;
        }
        output.read_block(left, right);
        out.insert(out.end(), left.begin(), left.end());
    }
    // Reads come in whole blocks and can overshoot: 150 frames in blocks of 32 make 160.
    out.resize(frames);
    return out;
}

// Short takes end before the window fills: the open succeeds and the reader
// plays every rendered frame; a failure after the first window plays the
// committed frames then silence.
TEST(RenderAheadOutputOpenConcurrent, ShortTakeAndLateFailurePlayTheirFramesThenSilence) {
    // The first round is a take of 100 frames that ends inside the 256-frame window. The second
    // fails at 300, in the fifth block (256 to 319), whose first 44 frames are still heard.
    for (std::uint64_t fail_at : {~std::uint64_t{0}, std::uint64_t{300}}) {
        auto replay = std::make_unique<FakeReplay>(fail_at == 300 ? 1000 : 100);
        replay->fail_at = fail_at;
        replay->fail_status = SourceStatus::RenderFault;
        auto opened = RenderAheadOutput::open_replay(std::move(replay), {0, 64, 4}, {}, true);
        ASSERT_TRUE(opened) << opened.error().message();
        EXPECT_EQ(opened->demand, (OfflineDemand{2, 1, 64}));
        const std::uint64_t expect = fail_at == 300 ? 300 : 100;
        const std::vector<float> out = play(*opened, opened->output, expect + 50, 32);
        for (std::uint64_t f = 0; f < out.size(); ++f) ASSERT_EQ(out[f], f < expect ? sample(f) : 0.0f) << f;
        EXPECT_EQ(opened->output.cursor().status->rendered_frames.load(), expect);
        EXPECT_EQ(opened->counters().underrun_blocks.load(), 0u);
        EXPECT_TRUE(opened->controls->closed());
    }
}

// The device thread reads while the worker renders: every frame is either the
// take's own sample or silence, and a reader that keeps pace hears all of it.
TEST(BufferedOutputConcurrent, ReaderAndWorkerAgreeOnEveryFrame) {
    constexpr std::uint64_t kTake = 20000;
    auto opened = RenderAheadOutput::open_replay(std::make_unique<FakeReplay>(kTake), {std::nullopt, 128, 4}, {}, true);
    ASSERT_TRUE(opened) << opened.error().message();
    std::vector<float> out;
    std::thread device([&] {
        std::vector<float> left(100), right(100);
        while (out.size() < kTake + 200) {
            // Reads of 100 frames do not line up with the worker's blocks of 128, so they keep
            // crossing block edges.
            opened->output.read_block(left, right);
            out.insert(out.end(), left.begin(), left.end());
            std::this_thread::sleep_for(50us);
        }
    });
    device.join();
    std::uint64_t heard = 0;
    for (std::uint64_t f = 0; f < out.size(); ++f) {
        if (out[f] == 0.0f) continue;
        ASSERT_EQ(out[f], sample(f)) << f;
        ++heard;
    }
    const pcm::RenderAheadShared& counters = opened->counters();
    // Each frame of the take is either heard or counted as an underrun. The device asks for at
    // least 200 frames more, and these count as neither delivered nor missed.
    EXPECT_EQ(heard + counters.underrun_frames.load(), kTake);
    EXPECT_EQ(opened->output.cursor().delivered.load(), kTake);
}

}  // namespace
}  // namespace orrin::synth
