/*
 * Drives the plugin's processor through the interfaces a VST3 host calls, then checks result
 * codes, output buffers, silence flags and the state behind them. Most tests build a fresh
 * ProcessorHost, call start() before rendering, push blocks through run() and look at data() or
 * owner() afterwards. Output buffers are often prefilled with 1.0, so that untouched, zeroed and
 * rendered memory can be told apart. State tests pass bytes from saved() through payload_of() or
 * back through restore(), with stream faults injected on the way. The session revision number
 * serves as the witness of whether a call changed anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orrin/plugin/processor/processor.hpp"
#include "orrin/plugin/processor/stream.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/synth_host/state/validation.hpp"
#include "processor_fixture.hpp"

namespace orrin::plugin {
namespace {

using namespace processor_testing;

testing::StreamFaults chunks(std::int32_t read, std::int32_t write) {
    testing::StreamFaults f;
    f.read_chunk = read;
    f.write_chunk = write;
    return f;
}
// Used with 100 bytes against a state holding 1024 bindings, so the refusal arrives in the middle
// of the write and not after it has finished.
testing::StreamFaults refusing_after(std::size_t bytes) {
    testing::StreamFaults f;
    f.refuse_writes_after = bytes;
    return f;
}
// The read call `call` misbehaves, reads moving 64 bytes at most.
testing::StreamFaults fault_at(std::optional<std::size_t> testing::StreamFaults::*which, std::size_t call) {
    testing::StreamFaults f;
    // The cap forces a long payload to take many reads, so a fault placed at call 3 falls inside
    // the payload, after the length bytes.
    f.read_chunk = 64;
    // The pointer to member lets one helper arm any of the optional faults, such as zero_read_at
    // or over_read_at.
    f.*which = call;
    return f;
}

// Building a string makes the comparison with the expected literal one of characters; two raw
// pointers would compare by address.
std::u16string name_of(const host::BusInfo& info) { return std::u16string(info.name); }

TEST(ProcessorProbe, BusesArrangementsAndFixedAnswers) {
    ProcessorHost p;
    struct Bus {
        std::int32_t type, direction, count;
        const char16_t* name;
    };
    for (const Bus& bus : {Bus{vst::kEvent, vst::kInput, 16, u"Notes"}, Bus{vst::kAudio, vst::kOutput, 2, u"Stereo"}}) {
        SCOPED_TRACE(bus.type);
        EXPECT_EQ(p.component->getBusCount(bus.type, bus.direction), 1);
        host::BusInfo info{};
        ASSERT_EQ(p.component->getBusInfo(bus.type, bus.direction, 0, info), host::kResultOk);
        EXPECT_EQ(info.mediaType, bus.type);
        EXPECT_EQ(info.direction, bus.direction);
        EXPECT_EQ(info.channelCount, bus.count);
        EXPECT_EQ(name_of(info), bus.name);
        EXPECT_EQ(info.busType, 0);
        EXPECT_EQ(info.flags, 1u);
        EXPECT_EQ(p.component->activateBus(bus.type, bus.direction, 0, 0), host::kResultOk);
        // Index 1 is one past the single bus reported above, so both the query and the activation
        // must refuse it.
        EXPECT_EQ(p.component->getBusInfo(bus.type, bus.direction, 1, info), host::kInvalidArgument);
        EXPECT_EQ(p.component->activateBus(bus.type, bus.direction, 1, 1), host::kInvalidArgument);
    }
    host::BusInfo info{};
    // The opposite directions have no bus at all, so here even index 0 is out of range.
    for (const auto& [type, direction] : {std::pair{vst::kAudio, vst::kInput}, std::pair{vst::kEvent, vst::kOutput}}) {
        EXPECT_EQ(p.component->getBusCount(type, direction), 0);
        EXPECT_EQ(p.component->getBusInfo(type, direction, 0, info), host::kInvalidArgument);
        EXPECT_EQ(p.component->activateBus(type, direction, 0, 1), host::kInvalidArgument);
    }
    // A null record, as a C caller can pass it.
    auto* raw = static_cast<vst::IComponent*>(p.table(0));
    // The C++ method takes the record by reference and cannot express null, hence the call through
    // the raw function table.
    EXPECT_EQ(raw->vtbl->getBusInfo(raw, vst::kAudio, vst::kOutput, 0, nullptr), vst::kInvalidArgument);

    char cid[16];
    ASSERT_EQ(p.component->getControllerClassId(cid), host::kResultOk);
    // The id has a zero byte after its 14 letters and digits. memcmp over 16 bytes covers the last
    // two as well, where a string comparison would stop at the zero.
    EXPECT_EQ(std::memcmp(cid, "BrenikOrriCTR3\x00\x01", 16), 0);
    EXPECT_EQ(p.component->getControllerClassId(nullptr), host::kInvalidArgument);
    EXPECT_EQ(p.component->setIoMode(2), host::kResultOk);
    host::RoutingInfo in{}, out{};
    EXPECT_EQ(p.component->getRoutingInfo(in, out), host::kNotImplemented);

    auto* requirements = static_cast<host::IProcessContextRequirements*>(p.table(2));
    EXPECT_EQ(requirements->getProcessContextRequirements(), 1092u);
    EXPECT_EQ(p.audio->getLatencySamples(), 89u);
    // In VST3 this value means an infinite tail, so a host should not stop calling process because
    // the input has ended.
    EXPECT_EQ(p.audio->getTailSamples(), 0xFFFFFFFFu);
    // Size 0 is 32-bit float and 1 is 64-bit. The query answers kResultFalse for 64-bit, while
    // setupProcessing with the same size answers kInvalidArgument.
    EXPECT_EQ(p.audio->canProcessSampleSize(0), host::kResultOk);
    EXPECT_EQ(p.audio->canProcessSampleSize(1), host::kResultFalse);

    // A VST3 arrangement is a mask with one bit per speaker: 3 is left plus right, 1 is a single
    // speaker.
    std::uint64_t stereo = 3, mono = 1;
    EXPECT_EQ(p.audio->setBusArrangements(nullptr, 0, &stereo, 1), host::kResultOk);
    EXPECT_EQ(p.audio->setBusArrangements(nullptr, 0, &mono, 1), host::kResultFalse);
    EXPECT_EQ(p.audio->setBusArrangements(&stereo, 1, &stereo, 1), host::kResultFalse);
    // The count says 2 but the pointer covers one value, so the refusal has to come from the
    // count, before a second element is read.
    EXPECT_EQ(p.audio->setBusArrangements(nullptr, 0, &stereo, 2), host::kResultFalse);
    EXPECT_EQ(p.audio->setBusArrangements(nullptr, 0, nullptr, 1), host::kResultFalse);
    std::uint64_t arrangement = 0;
    EXPECT_EQ(p.audio->getBusArrangement(vst::kOutput, 0, arrangement), host::kResultOk);
    // Still stereo after the four refused proposals.
    EXPECT_EQ(arrangement, 3u);
    EXPECT_EQ(p.audio->getBusArrangement(vst::kInput, 0, arrangement), host::kInvalidArgument);
    EXPECT_EQ(p.audio->getBusArrangement(vst::kOutput, 1, arrangement), host::kInvalidArgument);

    // Each interface reaches the same object.
    void* obj = nullptr;
    ASSERT_EQ(p.component->queryInterface(reinterpret_cast<const char*>(vst::iid::IAudioProcessor.bytes.data()), &obj),
              host::kResultOk);
    EXPECT_EQ(obj, p.table(1));
    // queryInterface hands out a counted reference, which this release balances.
    static_cast<host::FUnknown*>(obj)->release();
}

TEST(ProcessorProbe, InitializeTerminateAndTheLatencySum) {
    ProcessorHost p;
    EXPECT_EQ(p.component->initialize(nullptr), host::kResultOk);
    // A second initialize is refused until terminate has run; the call after terminate succeeds
    // again.
    EXPECT_EQ(p.component->initialize(nullptr), host::kResultFalse);
    p.start();
    EXPECT_EQ(p.component->terminate(), host::kResultOk);
    // terminate is called straight after start(), with no setActive(0) or setProcessing(0)
    // between, and must clear all three flags by itself.
    EXPECT_FALSE(p.data().initialized || p.data().active || p.data().processing);
    EXPECT_EQ(p.component->initialize(nullptr), host::kResultOk);
    // The sum saturates instead of wrapping to a tiny latency.
    p.data().effect_latency = 0xFFFFFFF0u;
    // The processor's own 89 samples are added to the effect's. 0xFFFFFFF0 + 89 would wrap to 73
    // in 32 bits.
    EXPECT_EQ(p.audio->getLatencySamples(), 0xFFFFFFFFu);
    p.data().effect_latency = 11;
    // 89 + 11 = 100: below the limit the sum is exact.
    EXPECT_EQ(p.audio->getLatencySamples(), 100u);
}

TEST(ProcessorSetup, BoundsAndTheActiveRefusal) {
    struct Case {
        std::int32_t size, frames;
        double rate;
        host::tresult result;
    };
    // Rates from 8000 to 384000 and blocks up to 1048576 frames pass, ends included. 384000.5 is
    // refused although it is within one of the limit. NaN needs its own row because it compares
    // false with both bounds, so a plain "below or above" check would let it through.
    const Case cases[] = {
        {0, 512, 384000.0, host::kResultOk},
        {0, 1'048'576, 8000.0, host::kResultOk},
        {0, 512, 384000.5, host::kInvalidArgument},
        {0, 512, 7999.0, host::kInvalidArgument},
        {0, 512, std::numeric_limits<double>::quiet_NaN(), host::kInvalidArgument},
        {0, 512, std::numeric_limits<double>::infinity(), host::kInvalidArgument},
        {0, 0, 48000.0, host::kInvalidArgument},
        {0, -1, 48000.0, host::kInvalidArgument},
        {0, 1'048'577, 48000.0, host::kInvalidArgument},
        {1, 512, 48000.0, host::kInvalidArgument},
    };
    ProcessorHost p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.frames);
        const std::uint64_t before = p.owner().session_revision().number;
        host::ProcessSetup s{0, c.size, c.frames, c.rate};
        EXPECT_EQ(p.audio->setupProcessing(s), c.result);
        // An accepted setup raises the revision by exactly one; a refused one leaves it alone.
        EXPECT_EQ(p.owner().session_revision().number, before + (c.result == host::kResultOk ? 1 : 0));
    }
    // These values come from the second row, the last one accepted. The eight refused rows after
    // it left no trace.
    EXPECT_EQ(p.data().maximum_block_frames, 1'048'576u);
    EXPECT_EQ(p.data().capture_rate, 8000u);
    auto* raw = static_cast<vst::IAudioProcessor*>(p.table(1));
    EXPECT_EQ(raw->vtbl->setupProcessing(raw, nullptr), vst::kInvalidArgument);
    EXPECT_EQ(raw->vtbl->process(raw, nullptr), vst::kInvalidArgument);
    ASSERT_EQ(p.setup(256, 44100.4), host::kResultOk);
    // The capture rate is a whole number, so 44100.4 becomes 44100, while the session's setup
    // keeps the fraction as a float.
    EXPECT_EQ(p.data().capture_rate, 44100u);
    EXPECT_EQ(p.owner().setup().maximum_block_frames, 256u);
    EXPECT_EQ(p.owner().setup().sample_rate, 44100.4f);
    p.component->setActive(1);
    // The size itself is fine; being active is what refuses it. The 256 frames set earlier stay in
    // force.
    EXPECT_EQ(p.setup(512), host::kInvalidArgument);
    EXPECT_EQ(p.data().maximum_block_frames, 256u);
}

// Three outcomes must stay distinct. A processor that is not ready or whose lock is taken returns
// kResultFalse and writes silence. Faulty buffers or counts return kInvalidArgument and leave the
// output alone. A well-formed block with unacceptable content returns kInvalidArgument too, but
// its output is zeroed.
TEST(ProcessorProcess, RefusalsAndSilence) {
    ProcessorHost p;
    // Before active and processing: silence, flags 3.
    Output early(64, 1.0f);
    EXPECT_EQ(p.run(early), host::kResultFalse);
    EXPECT_TRUE(early.filled_with(0.0f));
    EXPECT_EQ(early.bus.silenceFlags, 3u);

    // A flush block needs only a free runtime lock, not the flags.
    EXPECT_EQ(p.run(nullptr, 0), host::kResultOk);
    {
        // The lock lives until the end of this scope, so it is free again before start() below.
        auto held = p.data().runtime.try_lock();
        ASSERT_TRUE(held);
        EXPECT_EQ(p.run(nullptr, 0), host::kResultFalse);
    }
    p.start(128);

    // Argument faults leave the buffers as they were.
    Output big(129, 1.0f);
    // One frame more than the 128 given to start().
    EXPECT_EQ(p.run(big), host::kInvalidArgument);
    EXPECT_TRUE(big.filled_with(1.0f));
    Output same(64, 1.0f);
    same.pointers[1] = same.pointers[0];
    EXPECT_EQ(p.run(same), host::kInvalidArgument);
    Output overlapping(64, 1.0f);
    // With 64 frames the left channel covers samples 0 to 63, so a right channel starting at 63
    // shares exactly one sample, the smallest overlap there is.
    overlapping.pointers[1] = overlapping.pointers[0] + 63;
    EXPECT_EQ(p.run(overlapping), host::kInvalidArgument);
    Output misaligned(64, 1.0f);
    // One byte past a float boundary: not null and not overlapping, but unusable as a float
    // pointer.
    misaligned.pointers[1] = reinterpret_cast<float*>(reinterpret_cast<char*>(misaligned.right.data()) + 1);
    EXPECT_EQ(p.run(misaligned), host::kInvalidArgument);
    Output one_channel(64, 1.0f);
    one_channel.bus.numChannels = 1;
    EXPECT_EQ(p.run(one_channel), host::kInvalidArgument);
    Output null_right(64, 1.0f);
    null_right.pointers[1] = nullptr;
    EXPECT_EQ(p.run(null_right), host::kInvalidArgument);
    EXPECT_TRUE(same.filled_with(1.0f) && overlapping.filled_with(1.0f) && one_channel.filled_with(1.0f));
    // A missing output is accepted with zero frames, as in the flush above, but not when there are
    // frames to write.
    EXPECT_EQ(p.run(nullptr, 64), host::kInvalidArgument);
    EXPECT_EQ(p.run(nullptr, -1), host::kInvalidArgument);
    testing::ScriptedEventList negative;
    negative.count_override = -1;
    EXPECT_EQ(p.run(nullptr, 0, &negative), host::kInvalidArgument);

    // A runtime lock held elsewhere: silence instead of waiting.
    Output busy(64, 1.0f);
    {
        auto held = p.data().runtime.try_lock();
        ASSERT_TRUE(held);
        EXPECT_EQ(p.run(busy), host::kResultFalse);
        // Stopping needs the same lock. When it fails, the processing flag must stay true, so the
        // host can try again.
        EXPECT_EQ(p.audio->setProcessing(0), host::kResultFalse);
        EXPECT_TRUE(p.data().processing);
    }
    EXPECT_TRUE(busy.filled_with(0.0f));
    EXPECT_EQ(busy.bus.silenceFlags, 3u);

    // A refused block (an event on bus 1): zeros and flags 3, not the
    // host's 1.0.
    testing::ScriptedEventList bus_one({testing::note_on(0, 0, 60, 0.8f)});
    // The scripted events are stored as the C struct; the cast views the same memory as the C++
    // one to reach busIndex.
    reinterpret_cast<host::Event&>(bus_one.events[0]).busIndex = 1;
    Output refused(64, 1.0f);
    EXPECT_EQ(p.run(refused, &bus_one), host::kInvalidArgument);
    EXPECT_TRUE(refused.filled_with(0.0f));
    EXPECT_EQ(refused.bus.silenceFlags, 3u);

    // A note sounds after the engine's latency.
    testing::ScriptedEventList note({testing::note_on(0, 0, 60, 0.8f)});
    Output first(128, 1.0f);
    EXPECT_EQ(p.run(first, &note), host::kResultOk);
    // The note starts at frame 0 and the latency is 89, so a 128-frame block is long enough for
    // sound to reach both channels. With 64 frames this check would see silence.
    EXPECT_EQ(first.bus.silenceFlags, 0u);
    EXPECT_EQ(p.audio->setProcessing(0), host::kResultOk);
    EXPECT_FALSE(p.data().processing);
    // Stopping also drops the note, for which no note-off was sent.
    EXPECT_EQ(p.owner().current_session().notes.occupied(), 0u);
}

TEST(ProcessorProcess, SilenceFlagsPerChannel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> left, right;
        std::uint64_t flags;
    };
    // Bit 0 stands for left and bit 1 for right, set when the channel is silent. In the second row
    // 0.5 clears bit 0 and the right side, zeros of either sign, leaves 2. There is no threshold:
    // 1e-30 counts as sound, and so does NaN. An empty channel is silent.
    const Case cases[] = {
        {{0.0f, 0.0f}, {0.0f, 0.0f}, 3},
        {{0.5f, 0.0f}, {0.0f, -0.0f}, 2},
        {{-0.0f}, {1e-30f}, 1},
        {{0.0f, nan}, {nan}, 0},
        {{}, {}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(silence_flags(c.left, c.right), c.flags);
}

TEST(ProcessorProcess, AllNotesOffAndRefusedBlocksLetHeldNotesGo) {
    ProcessorHost p;
    p.start(256);
    auto session = [&]() -> synth_host::Session& { return p.owner().current_session(); };
    // Silent once the engine's alignment delay has played out.
    auto falls_silent = [&] {
        // The first block drains the delay and its flags are ignored; the second is judged. Each
        // call therefore renders up to 512 frames and moves the session on.
        Output flush(256), after(256);
        return p.run(flush) == host::kResultOk && p.run(after) == host::kResultOk && after.bus.silenceFlags == 3;
    };
    // This list is played three times with the same note ids, 7 and 8. Since a held id refuses the
    // block, the later runs succeed only if the notes before them are really gone.
    testing::ScriptedEventList held({testing::note_on(0, 0, 60, 0.8f, 7), testing::note_on(0, 0, 64, 0.8f, 8)});
    Output out(256);
    ASSERT_EQ(p.run(out, &held), host::kResultOk);
    ASSERT_EQ(session().notes.occupied(), 2u);
    // The rendered block reached the output capture.
    const auto captured = p.data().capture_reader.read_latest();
    ASSERT_TRUE(captured.block);
    EXPECT_EQ(captured.block->left[255], out.left[255]);
    // The control case: with notes held the helper must report sound, or its later true results
    // would prove nothing.
    EXPECT_FALSE(falls_silent());

    // A legacy all-notes-off before the block: notes gone, block rendered.
    testing::ScriptedEventList off({testing::legacy_controller(10, 123)});
    ASSERT_EQ(p.run(out, &off), host::kResultOk);
    EXPECT_EQ(session().notes.occupied(), 0u);
    EXPECT_TRUE(falls_silent());

    // The same through a flush block, with all sound off.
    ASSERT_EQ(p.run(out, &held), host::kResultOk);
    // Controller 120 is MIDI's all sound off, 123 above is all notes off. Zero frames and no
    // output must not keep the event from being applied.
    testing::ScriptedEventList sound_off({testing::legacy_controller(0, 120)});
    EXPECT_EQ(p.run(nullptr, 0, &sound_off), host::kResultOk);
    EXPECT_EQ(session().notes.occupied(), 0u);

    // A duplicate note id refuses the block; the held note does not hang.
    ASSERT_EQ(p.run(out, &held), host::kResultOk);
    // Id 7 still belongs to key 60, so starting key 62 with it is the duplicate. The note-off
    // covers id 8 alone, so a count of zero afterwards shows that the refusal released id 7 too.
    testing::ScriptedEventList duplicate({testing::note_off(0, 0, 64, 8), testing::note_on(5, 0, 62, 0.8f, 7)});
    Output refused(256, 1.0f);
    EXPECT_EQ(p.run(refused, &duplicate), host::kInvalidArgument);
    EXPECT_TRUE(refused.filled_with(0.0f));
    EXPECT_EQ(refused.bus.silenceFlags, 3u);
    EXPECT_EQ(session().notes.occupied(), 0u);
    EXPECT_TRUE(falls_silent());
}

// The host's process context is applied field by field: each of tempo,
// position and the playing flag that the block's context carries, nothing
// from a block before. The first block gives 90 BPM at quarter note 16,
// playing; the second block's context is the row's.
TEST(ProcessorProcess, TheProcessContextIsAppliedFieldByField) {
    // Position in quarter notes: the anchor plus the time elapsed since. From anchor 16 at 90 BPM,
    // 480 frames at 48 kHz add 480 * 90 / (48000 * 60) = 0.015.
    const auto beat = [](const synth::TempoState& t) {
        return t.anchor_position + static_cast<double>(t.elapsed_frames) * t.tempo / (t.sample_rate * 60.0);
    };
    constexpr std::int32_t kFrames = 480;  // 1/100 s at 48 kHz: tempo / 6000 quarter notes
    struct Row {
        const char* name;
        std::optional<host::ProcessContext> context;
        double tempo;
        double beat;
        bool running;
    };
    const double after_first = 16.0 + 90.0 / 6000.0;
    // A stopped transport keeps its position, so "tempo only" stays at 16.015 although the tempo
    // is now 150. The last two rows differ on purpose: a context with no bit set says "not
    // playing" and stops the transport, while a null context says nothing, so it runs on to 16.03.
    const Row rows[] = {
        {"all", testing::process_context(true, 4.0, 150.0), 150.0, 4.0 + 150.0 / 6000.0, true},
        {"tempo only", testing::process_context(false, std::nullopt, 150.0), 150.0, after_first, false},
        {"position only", testing::process_context(false, 4.0, std::nullopt), 90.0, 4.0, false},
        {"playing flag only", testing::process_context(true, std::nullopt, std::nullopt), 90.0,
         after_first + 90.0 / 6000.0, true},
        {"no valid bit", testing::process_context(false, std::nullopt, std::nullopt), 90.0, after_first, false},
        {"no context", std::nullopt, 90.0, after_first + 90.0 / 6000.0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new processor for each row, so no tempo or position carries over from the row before.
        ProcessorHost p;
        p.start(kFrames);
        Output out(kFrames);
        host::ProcessContext first = testing::process_context(true, 16.0, 90.0);
        ASSERT_EQ(p.run(&out, kFrames, nullptr, nullptr, &first), host::kResultOk);
        std::optional<host::ProcessContext> second = row.context;
        // The fields whose bit is clear hold values a host must not be taken at.
        if (second) {
            // Bit 10 marks the tempo as valid and bit 9 the musical position. Reading either field
            // without its bit would show up as a tempo of 0 or a position of 1e300.
            if (!(second->state & (1u << 10))) second->tempo = 0.0;
            if (!(second->state & (1u << 9))) second->projectTimeMusic = 1e300;
        }
        ASSERT_EQ(p.run(&out, kFrames, nullptr, nullptr, second ? &*second : nullptr), host::kResultOk);
        const synth::TempoState& t = p.owner().current_session().engine.transport();
        EXPECT_EQ(t.tempo, row.tempo);
        EXPECT_DOUBLE_EQ(beat(t), row.beat);
        EXPECT_EQ(t.running, row.running);
    }
}

// ---------------------------------------------------------------------------
// State.

TEST(ProcessorState, GetStateIsFramedJsonThatRoundTrips) {
    ProcessorHost p;
    const std::vector<std::uint8_t> saved = p.saved();
    ASSERT_GT(saved.size(), 4u);
    const std::string json = payload_of(saved);
    // Little-endian: 01 00 20 04 reads as 0x04200001. The top byte is widened to unsigned first,
    // because shifting it as an int could reach the sign bit.
    const std::uint32_t length = saved[0] | saved[1] << 8 | saved[2] << 16 | static_cast<std::uint32_t>(saved[3]) << 24;
    EXPECT_EQ(length, json.size());
    EXPECT_TRUE(json.starts_with("{\"version\":"));
    auto state = synth_host::parse_host_state(json);
    ASSERT_TRUE(state) << state.error().message();
    EXPECT_EQ(state->bindings.size(), 1024u);
    EXPECT_EQ(state->normalized_bits.size(), 1024u);

    const std::uint64_t before = p.owner().session_revision().number;
    // Seven bytes per read make the payload arrive in many pieces, which the reader has to join.
    EXPECT_EQ(p.restore(saved, chunks(7, 0)), host::kResultOk);
    // Restoring counts as a change even when the state is the same as before.
    EXPECT_EQ(p.owner().session_revision().number, before + 1);
    EXPECT_EQ(p.saved(), saved);

    testing::MemoryStream chunked({}, chunks(0, 5));
    EXPECT_EQ(p.component->getState(&chunked), host::kResultOk);
    EXPECT_EQ(chunked.bytes(), saved);
    testing::MemoryStream refusing({}, refusing_after(100));
    EXPECT_EQ(p.component->getState(&refusing), host::kResultFalse);
    EXPECT_EQ(p.component->getState(nullptr), host::kInvalidArgument);
}

TEST(ProcessorState, HostileStreamsAreRefusedAndChangeNothing) {
    ProcessorHost p;
    const std::vector<std::uint8_t> saved = p.saved();
    const std::string json = payload_of(saved);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        testing::StreamFaults faults;
    };
    std::vector<std::uint8_t> truncated = saved;
    // The length prefix still announces the whole payload, so the stream ends before the promised
    // bytes do.
    truncated.resize(saved.size() / 2);
    // The rows fail at different stages: the length, the reads, then the JSON. An empty stream has
    // no length at all, while framed("") has one that says zero.
    const std::vector<Case> cases = {
        {"announces 0x4200001", {0x01, 0x00, 0x20, 0x04}, {}},
        {"announces 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF}, {}},
        {"empty stream", {}, {}},
        {"three length bytes", {0x01, 0x00, 0x00}, {}},
        {"truncated payload", truncated, {}},
        {"zero-byte read mid-way", saved, fault_at(&testing::StreamFaults::zero_read_at, 3)},
        {"kResultFalse mid-way", saved, fault_at(&testing::StreamFaults::false_read_at, 3)},
        {"reports more than asked", saved, fault_at(&testing::StreamFaults::over_read_at, 1)},
        {"invalid JSON", framed("{\"version\":"), {}},
        {"empty payload", framed(""), {}},
        {"JSON of another shape", framed("[1,2,3]"), {}},
    };
    const std::uint64_t revision = p.owner().session_revision().number;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(p.restore(c.bytes, c.faults), host::kInvalidArgument);
    }
    EXPECT_EQ(p.component->setState(nullptr), host::kInvalidArgument);
    // Unchanged after twelve refusals, the eleven rows and the null stream.
    EXPECT_EQ(p.owner().session_revision().number, revision);
    EXPECT_EQ(p.saved(), saved);
}

TEST(ProcessorState, TheLengthIsRefusedBeforeAnythingIsRead) {
    // Nothing beyond the four bytes is asked for.
    testing::MemoryStream stream({0x01, 0x00, 0x20, 0x04, 'x'});
    // The static_cast first finds the IBStream base inside the stream object, adjusting the
    // pointer if needed; only that address may be viewed as the C interface.
    EXPECT_FALSE(read_framed(reinterpret_cast<vst::IBStream*>(static_cast<host::IBStream*>(&stream))));
    EXPECT_EQ(stream.position(), 4u);
    testing::MemoryStream exact({0x02, 0x00, 0x00, 0x00, 'a', 'b', 'c'});
    auto payload = read_framed(reinterpret_cast<vst::IBStream*>(static_cast<host::IBStream*>(&exact)));
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, "ab");
    // Four length bytes plus a payload of two. The trailing 'c' is left unread and is no error.
    EXPECT_EQ(exact.position(), 6u);
}

TEST(ProcessorState, AutomatedChannelValuesReachTheNextState) {
    ProcessorHost p;
    p.start(256);
    testing::ScriptedParameterChanges changes;
    changes.add(0x10004, {{0, 1.0}});
    Output out(64);
    ASSERT_EQ(p.run(out, nullptr, &changes), host::kResultOk);
    const std::string json = payload_of(p.saved());
    // Values are saved as the integer bit patterns of doubles, which keeps them exact. The first
    // number is 0.5 and the fifth is 1.0, the value automated above.
    EXPECT_NE(json.find("\"channels\":[[4602678819172646912,0,0,0,4607182418800017408]"), std::string::npos);

    // One fault per pair: the first has a value in range but an id that is refused, the second an
    // id accepted above with a value beyond 1.0.
    for (const auto& [id, value] : {std::pair{0x10050u, 0.5}, std::pair{0x10004u, 1.5}}) {
        testing::ScriptedParameterChanges bad;
        bad.add(id, {{0, value}});
        Output refused(64, 1.0f);
        EXPECT_EQ(p.run(refused, nullptr, &bad), host::kInvalidArgument);
        EXPECT_TRUE(refused.filled_with(0.0f));
    }
}

}  // namespace
}  // namespace orrin::plugin
