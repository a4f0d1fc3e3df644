/*
 * Drives the device callback directly with hand-made buffers and a fake clock, without any audio
 * device. A harness wires a recording renderer, a callback state and a verdict slot together; the
 * tests call the callback and inspect the output, the recorded chunks and the verdicts. They cover
 * sample conversion, channel routing, silence before handover, chunking with time stamps, the
 * playback watch and the render-ahead path. The fake clock is shared by the tests, so those that
 * depend on elapsed time from zero reset it first. Callbacks run under an allocation guard
 * wherever the audio thread's no-allocation rule is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "orrin/cpal/output/callback.hpp"
#include "orrin/cpal/output/render_ahead_state.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "output_test_support.hpp"

namespace orrin::cpal {
namespace {

using testing::fake_clock_ns;
using testing::fake_now;
using testing::RecordingRender;

struct Harness {
    // Borrowed from the state that the callback holds, so it is usable only while callback is
    // alive.
    RecordingRender* render = nullptr;
    // Shared with the watch inside the state, which delivers its verdict here for the test to
    // take.
    std::shared_ptr<VerdictSlot> verdicts = std::make_shared<VerdictSlot>();
    DataCallback callback;
};

// Builds a callback whose state is already handed over. buffer_frames sizes the planar scratch
// buffers and thereby the largest chunk passed to the renderer; longer device buffers are split.
Harness make_harness(SampleFormat format, std::uint64_t channels, std::uint64_t buffer_frames, float left, float right,
                     bool watch = false, std::uint32_t rate = 48000) {
    Harness h;
    auto state = std::make_unique<CallbackState>();
    auto render = std::make_unique<RecordingRender>(left, right);
    // The raw pointer has to be taken before ownership moves into the state.
    h.render = render.get();
    state->render = std::move(render);
    state->left.assign(buffer_frames, 0.0f);
    state->right.assign(buffer_frames, 0.0f);
    state->channels = channels;
    state->buffer_frames = buffer_frames;
    state->sample_rate = rate;
    state->now = &fake_now;
    state->watch = PlaybackWatch::for_device(watch, 0, buffer_frames, rate, h.verdicts);
    h.callback = make_device_callback(format, std::make_shared<CallbackHandover>(std::move(state)));
    return h;
}

// Equal instants mean an output delay of zero. They are fixed at startup and do not follow the
// fake clock, which does no harm because stamps are built from their difference and the current
// time.
const CallbackTiming kNoDelay{fake_now(), fake_now()};

// Runs one callback on a fresh harness and returns the device buffer. The samples argument counts
// single samples over all channels, not frames, so 4 samples on 2 channels are 2 frames. The
// buffer is allocated before the guard starts.
template <class T>
std::vector<T> run_once(SampleFormat format, std::uint64_t channels, std::size_t samples, float left, float right) {
    Harness h = make_harness(format, channels, 64, left, right);
    std::vector<T> out(samples);
    {
        // Every sample format's conversion runs on the audio thread.
        orrin::testing::AllocationGuard guard;
        h.callback(out.data(), samples, kNoDelay);
    }
    return out;
}

// Feeds the same value to both channels and returns the left one. __int128 holds the extremes of
// both int64_t and uint64_t, so one type serves the whole case table.
template <class T>
__int128 first_sample(SampleFormat format, float x) {
    return run_once<T>(format, 2, 2, x, x)[0];
}

// Maps the runtime format to the matching C++ type. The default branch is for the non-integer
// formats, which the case table does not contain.
__int128 converted(SampleFormat format, float x) {
    switch (format) {
        case SampleFormat::I8: return first_sample<std::int8_t>(format, x);
        case SampleFormat::U8: return first_sample<std::uint8_t>(format, x);
        case SampleFormat::I16: return first_sample<std::int16_t>(format, x);
        case SampleFormat::U16: return first_sample<std::uint16_t>(format, x);
        case SampleFormat::I32: return first_sample<std::int32_t>(format, x);
        case SampleFormat::U32: return first_sample<std::uint32_t>(format, x);
        case SampleFormat::I64: return first_sample<std::int64_t>(format, x);
        case SampleFormat::U64: return first_sample<std::uint64_t>(format, x);
        default: return 0;
    }
}

// Signed formats scale by half their range: 0.5 becomes 64 in I8, and 1.0 would be 128 and is
// clamped to 127. −0.999 scales to −127.87 and gives −127, so the fraction is cut towards zero.
// Unsigned formats are shifted by the midpoint, so −1.0 is 0 and 0.0 is 128 in U8. NaN and the
// infinities become silence and not full scale.
TEST(DeviceCallback, IntegerFormatsConvertSanitiseAndClamp) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr __int128 i64max = std::numeric_limits<std::int64_t>::max();
    constexpr __int128 i64min = std::numeric_limits<std::int64_t>::min();
    constexpr __int128 u64max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        SampleFormat format;
        float x;
        __int128 expected;
    };
    // clang-format off
    const Case cases[] = {
        {SampleFormat::I8, -1.0f, -128},   {SampleFormat::I8, 0.5f, 64},      {SampleFormat::I8, 1.0f, 127},
        {SampleFormat::I8, 1.5f, 127},     {SampleFormat::I8, -0.999f, -127}, {SampleFormat::I8, nan, 0},
        {SampleFormat::U8, -1.0f, 0},      {SampleFormat::U8, 0.0f, 128},     {SampleFormat::U8, 1.0f, 255},
        {SampleFormat::U8, inf, 128},      {SampleFormat::I16, 1.0f, 32767},  {SampleFormat::I16, -1.5f, -32768},
        {SampleFormat::I16, 0.5f, 16384},  {SampleFormat::U16, 1.0f, 65535}, {SampleFormat::U16, -1.0f, 0},
        {SampleFormat::U16, 0.0f, 32768},  {SampleFormat::I32, 1.5f, 2147483647},
        {SampleFormat::I32, -1.0f, -2147483648LL},                            {SampleFormat::I32, 0.5f, 1073741824},
        {SampleFormat::U32, 1.0f, 4294967295LL},                             {SampleFormat::U32, -1.0f, 0},
        {SampleFormat::U32, -inf, 2147483648LL},                              {SampleFormat::I64, 1.5f, i64max},
        {SampleFormat::I64, -1.0f, i64min}, {SampleFormat::I64, 0.5f, static_cast<__int128>(1) << 62},
        {SampleFormat::U64, 1.0f, u64max},  {SampleFormat::U64, -1.0f, 0},
        {SampleFormat::U64, 0.0f, static_cast<__int128>(1) << 63},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Compared inside EXPECT_TRUE and printed as long double, because standard streams have no
        // output operator for __int128.
        EXPECT_TRUE(converted(c.format, c.x) == c.expected)
            << format_name(c.format) << " of " << c.x << " gave " << static_cast<long double>(converted(c.format, c.x));
    }
}

TEST(DeviceCallback, FloatFormatsClampAndSanitise) {
    struct Case {
        float x, expected;
    };
    // Finite values beyond the range are clamped, so −7 gives −1, while an infinity becomes 0 just
    // like NaN. All expected values are exact in float and double, which permits comparing for
    // equality.
    for (const Case& c :
         {Case{1.5f, 1.0f}, Case{-7.0f, -1.0f}, Case{-0.25f, -0.25f},
          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Case{-std::numeric_limits<float>::infinity(), 0.0f}}) {
        // Checks the right channel here and the left one in the next line, so both sides of the
        // stereo path are covered.
        EXPECT_EQ(run_once<float>(SampleFormat::F32, 2, 2, c.x, c.x)[1], c.expected) << c.x;
        EXPECT_EQ(run_once<double>(SampleFormat::F64, 2, 2, c.x, c.x)[0], static_cast<double>(c.expected)) << c.x;
    }
}

TEST(DeviceCallback, RoutesStereoOntoTheDeviceChannels) {
    // Mono output is the mean of both sides: (0.5 − 0.25) / 2 = 0.125. The two samples are two
    // frames here, not a stereo pair.
    EXPECT_EQ(run_once<float>(SampleFormat::F32, 1, 2, 0.5f, -0.25f), (std::vector<float>{0.125f, 0.125f}));
    EXPECT_EQ(run_once<float>(SampleFormat::F32, 2, 4, 0.5f, -0.25f), (std::vector<float>{0.5f, -0.25f, 0.5f, -0.25f}));
    EXPECT_EQ(run_once<float>(SampleFormat::F32, 6, 6, 0.5f, -0.25f), (std::vector<float>{0.5f, -0.25f, 0, 0, 0, 0}));
    // Further channels carry the converted zero, which is the midpoint for unsigned formats.
    EXPECT_EQ(run_once<std::uint8_t>(SampleFormat::U8, 4, 4, 1.0f, -1.0f),
              (std::vector<std::uint8_t>{255, 0, 128, 128}));
    // A trailing partial frame is silence.
    EXPECT_EQ(run_once<std::uint8_t>(SampleFormat::U8, 2, 5, 1.0f, 1.0f),
              (std::vector<std::uint8_t>{255, 255, 255, 255, 128}));
}

TEST(DeviceCallback, SilenceUntilTheStateIsHandedOver) {
    struct Case {
        SampleFormat format;
        std::uint64_t silence;
    };
    for (const Case& c : {Case{SampleFormat::I8, 0}, Case{SampleFormat::U8, 128}, Case{SampleFormat::U16, 32768},
                          Case{SampleFormat::U32, 0x80000000u}, Case{SampleFormat::U64, 0x8000000000000000u},
                          Case{SampleFormat::F64, 0}}) {
        // A null state stands for the time before the handover; the callback must then fill the
        // buffer by itself.
        auto handover = std::make_shared<CallbackHandover>(nullptr);
        DataCallback callback = make_device_callback(c.format, handover);
        // The 0x5a filling differs from every expected silence value, so a sample the callback
        // left untouched shows up as a failure.
        std::vector<std::uint8_t> bytes(sample_bytes(c.format) * 4, 0x5a);
        {
            orrin::testing::AllocationGuard guard;
            callback(bytes.data(), 4, kNoDelay);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            // Zeroed for each sample, as narrow formats overwrite only the first bytes. On a
            // little-endian machine these are the low ones, so the U16 bytes 00 80 read as 32768.
            std::uint64_t v = 0;
            std::memcpy(&v, bytes.data() + i * sample_bytes(c.format), sample_bytes(c.format));
            EXPECT_EQ(v, c.silence) << format_name(c.format);
        }
    }
}

TEST(DeviceCallback, ChunksLongBuffersAndStampsEachChunk) {
    fake_clock_ns = 0;
    // With room for 512 frames, the 1100 frames below are rendered as 512, 512 and 76.
    Harness h = make_harness(SampleFormat::F32, 2, 512, 0.25f, -0.25f);
    std::vector<float> out(1100 * 2);
    // The device expects this buffer to be heard 5 ms after the callback.
    const CallbackTiming timing{pcm::HostInstant{7, 0}, pcm::HostInstant{7, 5'000'000}};
    {
        orrin::testing::AllocationGuard guard;
        h.callback(out.data(), out.size(), timing);
    }
    ASSERT_EQ(h.render->chunks, 3u);
    EXPECT_EQ(h.render->lengths[0], 512u);
    EXPECT_EQ(h.render->lengths[1], 512u);
    EXPECT_EQ(h.render->lengths[2], 76u);
    // The timing's instants start at 7 s while the fake clock has its own time. Only their 5 ms
    // difference is carried over and added to the callback's current time.
    const pcm::HostInstant t = *pcm::add_nanos(fake_now(), 5'000'000);
    EXPECT_EQ(h.render->stamps[0], t);
    EXPECT_EQ(h.render->stamps[1], pcm::add_nanos(t, 10'666'666));  // 10.667 ms
    // Derived from the total offset of 1024 frames: 1024 / 48000 s is 21,333,333 ns. Adding the
    // rounded 512-frame step twice would give 21,333,332, so the exact match also shows that
    // rounding does not build up.
    EXPECT_EQ(h.render->stamps[2], pcm::add_nanos(t, 21'333'333));  // 21.333 ms
    EXPECT_EQ(out[0], 0.25f);
    // Index 2199 is the right sample of frame 1099, the last one, so the short third chunk was
    // written to its end.
    EXPECT_EQ(out[2199], -0.25f);

    // A playback estimate more than 2 s ahead, or behind the callback, is no estimate.
    h.callback(out.data(), 4, CallbackTiming{pcm::HostInstant{7, 0}, pcm::HostInstant{9, 1}});
    // The estimate was 2 s and 1 ns ahead, just past the limit. Four samples are one short chunk,
    // which therefore lands in stamp slot 3.
    EXPECT_FALSE(h.render->stamps[3].has_value());
    h.callback(out.data(), 4, CallbackTiming{pcm::HostInstant{7, 1}, pcm::HostInstant{7, 0}});
    // Here the estimate lies a single nanosecond before the callback, which is enough to drop it.
    EXPECT_FALSE(h.render->stamps[4].has_value());
}

TEST(PlaybackWatch, DecidesAfterTwoAgreeingWindows) {
    struct Case {
        const char* what;
        std::uint64_t block_frames;
        std::int64_t period_ns;
        std::size_t deciding_callback;
        VerdictKind verdict;
    };
    // Callback n runs at (n − 1) periods on the fake clock, so callback 9 at 25 ms and callback 21
    // at 10 ms both fall at 200 ms. The first two cases deliver exactly 48000 frames per second;
    // the third asks for 12000 frames every 25 ms, which is 480000 per second and cannot be real
    // playback.
    for (const Case& c : {Case{"real time, 25 ms blocks", 1200, 25'000'000, 9, VerdictKind::PlausibleWithThread},
                          Case{"real time, 10 ms blocks", 480, 10'000'000, 21, VerdictKind::PlausibleWithThread},
                          Case{"ten times real time", 12000, 25'000'000, 9, VerdictKind::Implausible}}) {
        fake_clock_ns = 0;
        Harness h = make_harness(SampleFormat::F32, 2, c.block_frames, 0.1f, 0.1f, true);
        std::vector<float> out(c.block_frames * 2);
        std::size_t decided_at = 0;
        Verdict verdict;
        // The bound of 40 ends the loop when no verdict comes; decided_at then stays 0 and the
        // expectation below fails.
        for (std::size_t n = 1; n <= 40 && decided_at == 0; ++n) {
            {
                orrin::testing::AllocationGuard guard;
                h.callback(out.data(), out.size(), kNoDelay);
            }
            // Taking a verdict also empties the slot, so the check at the end of the case sees
            // only what came later.
            verdict = h.verdicts->take();
            if (verdict.kind != VerdictKind::Nothing) decided_at = n;
            // Advanced after the callback, so the first one runs at time 0.
            fake_clock_ns += c.period_ns;
        }
        EXPECT_EQ(decided_at, c.deciding_callback) << c.what;
        EXPECT_EQ(verdict.kind, c.verdict) << c.what;
        if (c.verdict == VerdictKind::PlausibleWithThread) {
            // The verdict names the thread that ran the callback, which is the test's own thread
            // here.
            EXPECT_EQ(verdict.thread.thread, capture_current_thread()->thread) << c.what;
        }
        // Once delivered, the watch is over.
        for (int i = 0; i < 20; ++i) {
            h.callback(out.data(), out.size(), kNoDelay);
            fake_clock_ns += c.period_ns;
        }
        EXPECT_EQ(h.verdicts->take().kind, VerdictKind::Nothing) << c.what;
    }
}

}  // namespace
}  // namespace orrin::cpal

namespace orrin::cpal {
namespace {

TEST(DeviceCallback, RenderAheadStateFeedsClockAndScope) {
    // The same data goes through both paths, whose one expected difference is the playback stamp
    // on the clock.
    for (OutputPath path : {OutputPath::Direct, OutputPath::EngineServices}) {
        auto [shared, reader] = *pcm::render_ahead_channel(256, 2);
        std::vector<pcm::RenderAheadFrame> records;
        // The left value lies outside the range on purpose: the device must receive 1.0 while the
        // scope keeps 1.5, which shows at what point each of them is fed.
        for (std::uint64_t f = 0; f < 300; ++f) records.push_back({f, 1.5f, -0.25f});
        ASSERT_TRUE(shared->ring.push_all(records.data(), records.size()));
        auto [clock, clock_writer] =
            *pcm::AudioClock::create(48000, {std::chrono::seconds(60), std::chrono::seconds(60)}, pcm::HostInstant{});
        auto [scope, scope_reader] = *pcm::WaveformCapture::create(48000);

        auto state = std::make_unique<CallbackState>();
        state->render = std::make_unique<RenderAheadOutputState>(
            pcm::RenderAheadConsumer{std::move(clock_writer), std::nullopt, std::move(reader), &fake_now},
            std::move(scope), 48000);
        // Buffers of 128 frames split the 300 queued frames into chunks of 128, 128 and 44.
        state->left.assign(128, 0.0f);
        state->right.assign(128, 0.0f);
        state->channels = 2;
        state->buffer_frames = 128;
        state->sample_rate = 48000;
        state->path = path;
        state->now = &fake_now;
        DataCallback callback =
            make_device_callback(SampleFormat::F32, std::make_shared<CallbackHandover>(std::move(state)));

        std::vector<float> out(300 * 2);
        {
            // Covers reading the ring, feeding the scope and publishing the clock, as all of this
            // happens within the callback.
            orrin::testing::AllocationGuard guard;
            callback(out.data(), out.size(), CallbackTiming{fake_now(), *pcm::add_nanos(fake_now(), 1'000'000)});
        }
        EXPECT_EQ(out[0], 1.0f);  // clamped on the way to the device
        // The right sample of frame 299, so the whole queue reached the device in one callback.
        EXPECT_EQ(out[599], -0.25f);
        // The scope saw the rendered value before clamping.
        auto read = scope_reader.read_latest();
        ASSERT_TRUE(read.block);
        EXPECT_EQ(read.block->left[0], 1.5f);
        // The last chunk (frames 256..299) anchors the clock; only the direct path stamps it.
        auto snap = clock.snapshot();
        ASSERT_TRUE(snap);
        EXPECT_EQ(snap->frames, 256u);
        EXPECT_EQ(snap->block_frames, 44u);
        EXPECT_EQ(snap->playback_instant.has_value(), path == OutputPath::Direct);
        if (path == OutputPath::Direct) {
            // The last chunk starts after two chunks of 128 frames, 5,333,333 ns into the buffer.
            // With the 1 ms output delay its stamp is 6,333,333 ns after the callback.
            EXPECT_EQ(snap->playback_instant,
                      pcm::add_nanos(fake_now(), 1'000'000 + 2 * 128 * 1'000'000'000LL / 48000));
        }
    }
}

}  // namespace
}  // namespace orrin::cpal
