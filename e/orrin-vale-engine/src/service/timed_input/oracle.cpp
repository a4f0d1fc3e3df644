/*
 * Runs a scripted MIDI and keyboard performance through the timed input path and checks it against
 * frames predicted with integer arithmetic. Injected packets pass through a MIDI session onto a
 * schedule, render_native applies that schedule to an engine and records it, and a parameter
 * update and a reconnect both fall on the cutoff frame f1. The recorded commands must equal
 * literal_reference_trace, and the PCM must match, bit for bit, what render_direct_reference gets
 * by feeding that trace to a second engine. The steps of run_timed_input_oracle build on one
 * another and can't be reordered freely.
 */
#include "orrin/service/timed_input/oracle.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <utility>

#include "orrin/base/same_bits.hpp"
#include "orrin/infra/input/session/session.hpp"
#include "orrin/midi/message/channel.hpp"
#include "orrin/service/playback/control/graph.hpp"
#include "orrin/service/playback/session/describe.hpp"
#include "orrin/service/timed_input/policy.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/output/timed_midi.hpp"
#include "orrin/synth/recording/error.hpp"
#include "orrin/synth/recording/recorder.hpp"
#include "orrin/synth/recording/replay/preparation.hpp"
#include "orrin/synth/schedule/render.hpp"

namespace orrin::service {
namespace {

constexpr std::uint64_t nanos_per_second = 1'000'000'000;

constexpr std::uint64_t kBlockLength = 512;
constexpr std::uint64_t kBlockCount = 2;
constexpr std::uint64_t kScheduleCapacity = 1024;
constexpr std::uint64_t kRecorderCapacity = 256;
// The native and reference renders cut time into different pieces, so equal PCM also shows that
// block boundaries don't affect the sound. Each constant sizes its render's buffers too.
constexpr std::uint64_t kNativePiece = 511;
constexpr std::uint64_t kReferencePiece = 193;
// Mode 2 (MPE) with six members in each zone: the voice settings 0x60602.
constexpr MidiRouting kRouting{2, 6, 6};
constexpr std::uint64_t kKeyboardKey = 7;
constexpr std::uint8_t kKeyboardNote = 48;
constexpr float kKeyboardVelocity = 0.8f;
constexpr float kControlValue = 17.25f;
// Must equal the offset in the last row of kFirstDeliveries. It lies beyond the 3 ms that define
// f1, so the message is still waiting when the reset arrives.
constexpr std::uint64_t kCancelledOffsetUs = 7'000;

constexpr std::string_view kOwnershipDiffers = "Initial MIDI/keyboard ownership differs";
constexpr std::string_view kFinalFailed = "Input cancellation, frame timing or final PCM failed";

// Device times just below the 64-bit wrap, so offsets must be taken modulo 2^64.
constexpr std::uint64_t below_wrap(std::uint64_t value) { return 0 - value; }

struct SimulatedPacket {
    std::vector<std::uint8_t> bytes;
    // Predicted frames depend on device time alone. Arrival time counts from the base instant and
    // comes back as the callback time of a delivery.
    std::uint64_t device_us = 0;
    std::uint64_t arrival_us = 0;
};

// clang-format off
const std::vector<SimulatedPacket>& first_connection_packets() {
    // The first packet stops in mid-message. In the second, 0x64 completes 0x91 0x3C, then 0x3E
    // 0x5A reuses status 0x91, and 0x9E begins a third message. Four packets therefore give five
    // deliveries, three of them with the second packet's times.
    static const std::vector<SimulatedPacket> packets{
        {{0x91, 0x3C}, below_wrap(1'000'001), 0},
        {{0x64, 0x3E, 0x5A, 0x9E, 0x43, 0x5A}, below_wrap(998'700), 5'000},
        {{0xD1, 0x65}, below_wrap(997'844), 8'000},
        {{0x91, 0x48, 0x64}, below_wrap(993'001), 9'000},
    };
    return packets;
}
const SimulatedPacket& stale_packet() {
    // A complete note-on for note 70, put on the first connection's queue once the second is open.
    // It has no expected delivery and no entry in the literal trace, so the run fails if it gets
    // through.
    static const SimulatedPacket packet{{0x91, 0x46, 0x64}, below_wrap(990'001), 0};
    return packet;
}
// The lone 0x64 has no status byte and no delivery is expected for it, yet its device time 0 is
// the origin of the offsets that follow.
const std::vector<SimulatedPacket>& second_connection_packets() {
    static const std::vector<SimulatedPacket> packets{
        {{0x64}, 0, 0},
        {{0x9E, 0x40, 0x64}, 1'301, 5'000},
        {{0xEE, 0x10, 0x4E}, 3'700, 8'000},
        {{0x8E, 0x40, 0x00}, 20'000, 24'000},
    };
    return packets;
}
// One row per message in poll order: device time, callback time, and offset from the connection's
// first packet, as in 1'000'001 - 997'844 = 2'157.
constexpr std::array<ExpectedDelivery, 5> kFirstDeliveries{{
    {below_wrap(998'700), 5'000, 1'301},
    {below_wrap(998'700), 5'000, 1'301},
    {below_wrap(998'700), 5'000, 1'301},
    {below_wrap(997'844), 8'000, 2'157},
    {below_wrap(993'001), 9'000, 7'000},
}};
constexpr std::array<ExpectedDelivery, 3> kSecondDeliveries{{
    {1'301, 5'000, 1'301},
    {3'700, 8'000, 3'700},
    {20'000, 24'000, 20'000},
}};
// clang-format on

std::string fixed(std::string_view text) { return std::string(text); }

template <class E>
std::string text_of(const E& error) {
    return error_message(error);
}

synth::EngineCommand midi_command(midi::ChannelKind kind, std::uint8_t channel, std::uint8_t first,
                                  std::uint8_t second = 0) {
    return synth::command::Midi{0, synth::MidiEvent{midi::ChannelMessage::make(kind, channel, first, second)}};
}

synth::EngineCommand keyboard_start() {
    const synth::NoteStart start{kKeyboardKey, kKeyboardNote, 0.0f, kKeyboardVelocity, {}};
    return synth::command::Note{0, synth::NoteCommand{synth::IdentifiedEvent{synth::identified::On{start}}}};
}

// The key, not the note number, pairs this with keyboard_start, so both must use kKeyboardKey.
synth::EngineCommand keyboard_end() {
    return synth::command::Note{0, synth::NoteCommand{synth::IdentifiedEvent{synth::identified::Off{kKeyboardKey}}}};
}

// The short release lets the last voice die in time: the keyboard note ends 10 ms after f1 + f2
// and rendering stops at 100 ms, which leaves 90 ms for the tail. The quality code is cast
// directly, so it must be a valid RenderQuality value.
synth::Patch oracle_patch(std::uint8_t quality) {
    synth::Patch patch = synth::presets::warm_poly();
    patch.quality = static_cast<synth::RenderQuality>(quality);
    patch.voice.envelope.release_ms = 5.0f;
    return patch;
}

synth::ParameterId control_parameter() { return *synth::ParameterId::from_bytes(2, 0); }

struct CompiledSound {
    CompiledPatchHandle compiled;
    sound_design::SoundDocument sound;
};

// The document is derived from the compiled handle, so the two parts of the pair describe the same
// patch.
Result<CompiledSound, std::string> compile_sound(const synth::Patch& patch) {
    ORRIN_ASSIGN_OR_RETURN_WITH(CompiledPatchHandle compiled, synth::compile::compile_patch(patch, nullptr, nullptr),
                                text_of);
    ORRIN_ASSIGN_OR_RETURN_WITH(sound_design::SoundDocument sound, sound_design::document_digest_of(compiled), text_of);
    return CompiledSound{std::move(compiled), std::move(sound)};
}

Status<std::string> publish_clock(pcm::AudioClockWriter& writer, std::uint64_t frame, pcm::HostInstant at) {
    ORRIN_TRY_WITH(writer.publish(frame, kBlockLength, at, std::nullopt), text_of);
    return {};
}

// Normalized nanos are below one second, so at most one second carries: 0.9 s + 0.2 s sums to
// 1'100'000'000 ns and becomes 1 s and 100'000'000 ns.
synth::MidiDuration add(synth::MidiDuration a, synth::MidiDuration b) {
    const std::uint64_t nanos = std::uint64_t{a.nanos} + b.nanos;
    return {a.seconds + b.seconds + nanos / nanos_per_second, static_cast<std::uint32_t>(nanos % nanos_per_second)};
}

pcm::HostInstant after(pcm::HostInstant at, std::uint64_t nanos) {
    const auto later = pcm::add_nanos(at, static_cast<pcm::Nanos128>(nanos));
    orrin::check(later.has_value(), "oracle instants stay within the host clock's range");
    return *later;
}

void inject_all(MidiPacketQueue& queue, pcm::HostInstant base, std::span<const SimulatedPacket> packets) {
    for (const SimulatedPacket& p : packets) MidiFixture::inject(queue, base, p.device_us, p.arrival_us, p.bytes);
}

// The native run's render side: the engine behind the timed input's schedule,
// recording what it applies.
struct NativeRender {
    // These pointers borrow locals of run_timed_input_oracle, and render_native uses them without
    // a null test, so they must be set first.
    synth::EngineBlockRender* engine = nullptr;
    synth::TimedMidiInput* input = nullptr;
    synth::RecorderHandle* recorder = nullptr;
    std::vector<float>* pcm = nullptr;
};

// The target is an absolute stream position, so a second call carries on where the first stopped.
// From 0 to 1'776 the pieces are 511, 511, 511 and 243.
Status<std::string> render_native(NativeRender& native, std::uint64_t target) {
    std::array<float, kNativePiece> left{};
    std::array<float, kNativePiece> right{};
    while (native.input->consumer.stream_position() < target) {
        const std::uint64_t n = std::min(target - native.input->consumer.stream_position(), kNativePiece);
        const auto l = std::span(left).first(n);
        const auto r = std::span(right).first(n);
        ORRIN_TRY_WITH(synth::Scheduler::render_block(native.input->consumer, *native.engine, l, r, *native.recorder),
                       text_of);
        for (std::uint64_t i = 0; i < n; ++i) {
            native.pcm->push_back(l[i]);
            native.pcm->push_back(r[i]);
        }
    }
    return {};
}

}  // namespace

// Rounds to the nearest frame, halves upward. With a delay of 34'000'000 ns at 48'000 Hz, offset
// 1'301'000 gives 1'694.448 and so frame 1'694.
std::uint64_t TimedInputReference::frames(std::uint64_t offset_ns) const noexcept {
    // 128 bits: delay and offset times any u32 rate stays exact.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(delay_ns + offset_ns) * rate;
    return static_cast<std::uint64_t>((scaled + nanos_per_second / 2) / nanos_per_second);
}

// Derives the timing from the rate without calling timed_input_policy, so that the two can be
// compared. The rate is a divisor and must not be zero. At 48'000 Hz the delay is 34'000'000 ns,
// f1 1'776, f2 2'592, keyboard_end 4'848 and end 9'168.
TimedInputReference timed_input_reference(std::uint32_t rate) noexcept {
    TimedInputReference r;
    r.rate = rate;
    constexpr std::uint64_t window = 3ull * 512 * nanos_per_second;
    // Rounded up to whole nanoseconds: at 44'100 Hz the window is 34'829'932 ns before the 2 ms
    // are added. frames() reads rate and delay_ns, so both must be set before f1 and f2.
    r.delay_ns = (window + rate - 1) / rate + 2'000'000;
    r.f1 = r.frames(3'000'000);
    r.f2 = r.frames(20'000'000);
    // f2 contains the delay again because the second connection counts from f1. Its last note-off
    // therefore lands on f1 + f2.
    r.keyboard_end = r.f1 + r.f2 + rate / 100;
    r.end = r.f1 + r.f2 + rate / 10;
    return r;
}

}  // namespace orrin::service

namespace orrin::service {

// Takes one message per poll, so that last_scheduled_frame belongs to the row being checked. A
// poll that schedules nothing, or more than one message, is an error. Mappings are appended as
// rows pass, so a failure leaves the earlier ones in the vector.
Status<std::string> verify_requested_frames(MidiInputSession& session, const TimedInputReference& reference,
                                            std::span<const ExpectedDelivery> expected, pcm::HostInstant poll,
                                            std::uint64_t base_frame, std::vector<FrameMapping>& mappings) {
    for (const ExpectedDelivery& delivery : expected) {
        const std::uint64_t before = session.scheduled_count();
        ORRIN_TRY(session.poll(1, poll));
        if (session.scheduled_count() != before + 1) return fail("Packet not delivered: " + session.status());
        const std::optional<std::uint64_t> frame = session.last_scheduled_frame();
        if (!frame) return fail(fixed("Missing requested frame"));
        // Microseconds become nanoseconds for frames(). On the second connection at 48'000 Hz,
        // offset 3'700 gives 1'776 + 1'810 = 3'586.
        const std::uint64_t predicted = base_frame + reference.frames(delivery.event_offset_microseconds * 1000);
        if (*frame != predicted) {
            return fail("Requested frame " + std::to_string(*frame) + " differs from integer oracle");
        }
        // This is a prediction made before the reset happens. Its proof comes later: note 72 is
        // missing from the literal trace, so applying it after all would fail the comparison.
        const bool cancelled =
            session.connection_identity() == 1 && delivery.event_offset_microseconds == kCancelledOffsetUs;
        mappings.push_back(FrameMapping{.applied_frame = cancelled ? std::nullopt : std::optional(*frame),
                                        .generation = session.connection_identity(),
                                        .device_microseconds = delivery.device_microseconds,
                                        .callback_microseconds = delivery.callback_microseconds,
                                        .event_offset_microseconds = delivery.event_offset_microseconds,
                                        .origin_frame = base_frame,
                                        .requested_frame = *frame,
                                        .cancelled = cancelled});
    }
    return {};
}

// Lists what the engine must apply, in order, with frames that never go backwards, as
// render_direct_reference needs. At f1 the parameters precede the reset because the graph update
// is pushed before the reconnect. The keyboard end is pushed early but comes last.
std::vector<synth::TimedCommand> literal_reference_trace(const TimedInputReference& reference) {
    using midi::ChannelKind;
    const std::uint64_t f1 = reference.f1;
    const std::uint64_t first = reference.frames(1'301'000);
    // Just the node's id is used, and the quality doesn't affect it, so the 0 here fits any run.
    const synth::NodeParameterKey key{oracle_patch(0).nodes.front().id.value, control_parameter()};
    const auto params = [&](std::uint8_t track) {
        return synth::EngineCommand(synth::command::Params{
            track,
            synth::InstrumentUpdate(synth::ModularUpdate(synth::modular_update::Parameter{key, kControlValue}))});
    };
    return {
        {keyboard_start(), 0},
        {midi_command(ChannelKind::NoteOn, 1, 60, 100), first},
        {midi_command(ChannelKind::NoteOn, 1, 62, 90), first},
        {midi_command(ChannelKind::NoteOn, 14, 67, 90), first},
        {midi_command(ChannelKind::ChannelPressure, 1, 101), reference.frames(2'157'000)},
        {params(0), f1},
        {params(1), f1},
        {params(2), f1},
        {synth::command::ResetMpeInput{0}, f1},
        {midi_command(ChannelKind::NoteOn, 14, 64, 100), f1 + first},
        {midi_command(ChannelKind::PitchBend, 14, 0x10, 0x4E), f1 + reference.frames(3'700'000)},
        {midi_command(ChannelKind::NoteOff, 14, 64, 0), f1 + reference.f2},
        {keyboard_end(), reference.keyboard_end},
    };
}

// Builds a fresh engine from the project and feeds it the literal trace with no schedule, MIDI
// session or recorder, so those parts can't hide an error in both renders.
Result<std::vector<float>, std::string> render_direct_reference(const synth::PerformanceProject& project,
                                                                const TimedInputReference& reference) {
    const synth::SceneInstrumentFactory factory = [](const synth::InstrumentSpec& spec) {
        return synth::factory_instrument(spec);
    };
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::Engine engine, synth::verify_project_assets(project, factory), text_of);
    std::vector<float> pcm;
    pcm.reserve(2 * reference.end);
    std::array<float, kReferencePiece> left{};
    std::array<float, kReferencePiece> right{};
    std::uint64_t frame = 0;
    const auto render_to = [&](std::uint64_t target) {
        while (frame < target) {
            const std::uint64_t n = std::min(target - frame, kReferencePiece);
            const auto l = std::span(left).first(n);
            const auto r = std::span(right).first(n);
            synth::render_direct(engine, l, r);
            for (std::uint64_t i = 0; i < n; ++i) {
                pcm.push_back(l[i]);
                pcm.push_back(r[i]);
            }
            frame += n;
        }
    };
    // Audio is rendered up to a command's frame before the command is applied, so it takes effect
    // from that frame on. Commands with equal frames follow each other directly, since render_to
    // does nothing once its target is reached.
    for (const synth::TimedCommand& command : literal_reference_trace(reference)) {
        render_to(command.frame);
        engine.apply_command(command.command);
    }
    render_to(reference.end);
    if (!engine.is_quiescent()) return fail(fixed("Reference retained a voice"));
    return pcm;
}

// Returns at the first failed check with a text naming it. A result therefore means the checks
// below passed, which the acceptance summary relies on for its literal flags.
Result<TimedInputOracleResult, std::string> run_timed_input_oracle(std::uint32_t rate, std::uint8_t quality) {
    // 1. The policy against the integer reference.
    ORRIN_ASSIGN_OR_RETURN(const TimedInputBounds bounds, timed_input_policy(rate, kBlockLength, kBlockCount));
    const TimedInputReference reference = timed_input_reference(rate);
    // Equality must hold to the nanosecond, because the predicted frames are built on
    // reference.delay_ns.
    if (bounds.delivery_delay.total_nanos() != reference.delay_ns) {
        return fail(fixed("Native delay differs from integer reference"));
    }

    // 2-3. The sound, its engine and a live graph of three tracks.
    const synth::Patch patch = oracle_patch(quality);
    ORRIN_ASSIGN_OR_RETURN(CompiledSound sound, compile_sound(patch));
    ORRIN_ASSIGN_OR_RETURN(EngineDescription description, describe_engine(sound.sound, kRouting));
    description.config.replacement = kLiveReplacement;
    ORRIN_ASSIGN_OR_RETURN_WITH(
        synth::SavedScene scene,
        synth::SavedScene::capture(rate, std::move(description.scene), std::move(description.config)), text_of);
    synth::OutputConfig config;
    config.track_replacements = true;
    const synth::SceneInstrumentFactory factory = [](const synth::InstrumentSpec& spec) {
        return synth::factory_instrument(spec);
    };
    ORRIN_ASSIGN_OR_RETURN_WITH(
        synth::Engine engine,
        synth::prepare_output_engine(config, scene, std::nullopt, static_cast<float>(rate), factory), text_of);
    auto publisher = engine.replacement_publisher();
    orrin::check(publisher.has_value(), "an output engine with track replacements has a publisher");
    auto replacement = std::make_shared<LiveReplacement>(LiveReplacement{std::move(*publisher), synth::kNoStream, 16});

    // 4. The timed input and its clock at frame 0 of the base instant.
    // The frame clock takes its horizon from the delay it is given. The
    // clock here is published once per phase, so an event up to the packet
    // age after the anchor must still map: delay plus packet age.
    synth::MidiSchedulingBounds clock_bounds = bounds.scheduling();
    clock_bounds.delivery_delay = add(bounds.delivery_delay, bounds.max_packet_age);
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::TimedMidiInput input,
                                synth::TimedMidiInput::create(kScheduleCapacity, rate, clock_bounds), text_of);
    // The track list {0, 1, 2} is why one graph update appears as three parameter commands in the
    // trace.
    PlaybackGraph graph(input.producer, replacement,
                        DesignRequest{*sound.sound.effects(), sound.compiled, 0, 1, nullptr, nullptr, true}, {0, 1, 2},
                        static_cast<float>(rate));
    // The host clock is read this once. Later instants are computed from base, so the timing
    // doesn't depend on how fast the run executes.
    const pcm::HostInstant base = pcm::HostInstant::now();
    ORRIN_TRY(publish_clock(input.writer, 0, base));

    // 5. The MIDI session on the fixture, bound to the timed input.
    ORRIN_ASSIGN_OR_RETURN(TimedMidiBinding binding, open_timed_midi_binding(input.clock, input.producer, bounds));
    const std::shared_ptr<MidiFixture> fixture = MidiFixture::create();
    MidiInputSession session(fixture);
    session.set_routing(kRouting);
    ORRIN_TRY(session.bind_output(std::move(binding)));
    session.handle_request(midi_request::Connect{"simulated"}, true);
    if (!session.connected()) return fail(std::string(session.status()));
    const std::shared_ptr<MidiPacketQueue> first_queue = fixture->connected();

    // 6. The keyboard note, held from frame 0 to the keyboard end.
    ORRIN_TRY_WITH(input.producer.push({keyboard_start(), 0}), text_of);
    ORRIN_TRY_WITH(input.producer.push({keyboard_end(), reference.keyboard_end}), text_of);

    // 7-8. The first connection's packets and where they land.
    inject_all(*first_queue, base, first_connection_packets());
    std::vector<FrameMapping> mappings;
    // 10 ms lies past the last arrival at 9 ms, so the packets of this connection can all be
    // taken.
    ORRIN_TRY(verify_requested_frames(session, reference, kFirstDeliveries, after(base, 10'000'000), 0, mappings));

    // 9-10. Render to the cutoff: the keyboard note and three MIDI notes sound.
    ORRIN_ASSIGN_OR_RETURN_WITH(auto recording, synth::Recorder::create(rate, 0, kRecorderCapacity), text_of);
    // Held in an optional so that the handle can be destroyed before the commands are drained.
    std::optional<synth::RecorderHandle> recorder(std::move(recording.first));
    const synth::RecorderConsumer consumer = std::move(recording.second);
    std::vector<float> native_pcm;
    native_pcm.reserve(2 * reference.end);
    // One block render for the run: it counts the host frames the recorder stamps.
    synth::EngineBlockRender block_render(engine);
    NativeRender native{&block_render, &input, &*recorder, &native_pcm};
    ORRIN_TRY(render_native(native, reference.f1));
    // The four voices are the keyboard note and notes 60, 62 and 67. Note 72 is due at frame 1'968
    // for 48'000 Hz, past the cutoff at 1'776. The MIDI notes share track 0 with the keyboard,
    // which must still hold its key.
    if (engine.telemetry()->active_voices.load(std::memory_order_acquire) != 4 ||
        !engine.track_claims_key(0, kKeyboardKey)) {
        return fail(fixed(kOwnershipDiffers));
    }

    // 11. A control-only update: parameter commands on every track at the cutoff.
    synth::Patch updated = patch;
    updated.nodes.front().parameters.set(control_parameter(), synth::MappingValue::binary32(kControlValue));
    ORRIN_ASSIGN_OR_RETURN(CompiledSound control, compile_sound(updated));
    ApplyOutcome applied = graph.apply_update(
        DesignRequest{*sound.sound.effects(), std::move(control.compiled), 1, 2, nullptr, nullptr, true});
    if (auto* failed = std::get_if<graph_outcome::Failed>(&applied)) return fail(std::move(failed->text));
    if (std::holds_alternative<graph_outcome::Deferred>(applied)) return fail(fixed("Native control update refused"));

    // 12. Reconnecting releases the first connection and waits for the reset.
    session.handle_request(midi_request::Connect{"simulated"}, true);
    // The reset is requested but not yet applied, as no audio step has run. The count must stay at
    // 1 until then, or the reset could hit notes of the new connection.
    if (!session.connect_waiting() || !session.releasing() || fixture->connection_count() != 1) {
        return fail(fixed("Reconnect did not wait for actual reset"));
    }

    // 13. A zero-frame step applies what is due; the parameter batch is taken
    // although the keyboard end still waits on the schedule.
    ORRIN_TRY_WITH(synth::Scheduler::render_block(input.consumer, block_render, {}, {}, *recorder), text_of);
    // Reads the receipt, so it has to follow the render step that applied the batch.
    ORRIN_TRY(graph.poll());
    // The revision moves when the batch is sent; settled means its receipt came back applied.
    if (graph.revision() != 1 || !graph.is_settled()) {
        return fail(fixed("Unscoped future keyboard event blocked exact parameter receipt"));
    }

    // 14. The clock moves to the cutoff and the fresh connection opens.
    const pcm::HostInstant second_base = after(base, (reference.f1 * nanos_per_second + rate - 1) / rate);
    ORRIN_TRY(publish_clock(input.writer, reference.f1, second_base));
    ORRIN_TRY(session.poll(256, second_base));
    if (session.connect_waiting() || session.releasing() || fixture->connection_count() != 2) {
        return fail(fixed("Applied reset did not open fresh connection"));
    }

    // 15-16. A stale packet on the old connection; the new one's packets.
    inject_all(*first_queue, second_base, std::span(&stale_packet(), 1));
    inject_all(*fixture->connected(), second_base, second_connection_packets());
    ORRIN_TRY(verify_requested_frames(session, reference, kSecondDeliveries, after(second_base, 24'000'000),
                                      reference.f1, mappings));

    // 17. Render to the end: silence with nothing left on the schedule.
    ORRIN_TRY(render_native(native, reference.end));
    // Two silent or non-finite renders could also match bit for bit, so the native PCM must be
    // finite and contain sound.
    const bool finite = std::ranges::all_of(native_pcm, [](float s) { return std::isfinite(s); });
    const bool sounding = std::ranges::any_of(native_pcm, [](float s) { return s != 0.0f; });
    // A cancelled note left on the schedule would show up here, in the heap or the in-flight
    // count.
    const bool drained = input.consumer.shared().consumer_stopped.load(std::memory_order_acquire) == 0 &&
                         input.consumer.heap().empty() &&
                         input.consumer.shared().in_flight.load(std::memory_order_acquire) == 0;
    if (!engine.is_quiescent() || !finite || !sounding || !drained) return fail(fixed(kFinalFailed));

    // 18. The applied commands against the literal trace.
    recorder.reset();
    std::vector<synth::RecordedCommand> recorded;
    synth::RecorderConsumer queue = consumer;
    queue.drain(recorded);
    const std::vector<synth::TimedCommand> trace = literal_reference_trace(reference);
    // Command and frame are compared position by position. The recorder's own sequence number is
    // left out, because the literal trace has none.
    const bool same_trace =
        recorded.size() <= kRecorderCapacity && std::ranges::equal(recorded, trace, [](const auto& a, const auto& b) {
            return synth::TimedCommand{a.command, a.frame} == b;
        });
    if (!same_trace) return fail(fixed("Actual applied command trace differs from literal reference"));

    // 19-20. The project and the direct engine's PCM.
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::Take take, synth::Recorder::finish(consumer, std::move(recorded)), text_of);
    ORRIN_ASSIGN_OR_RETURN_WITH(
        synth::PerformanceProject project,
        synth::PerformanceProject::create(std::move(scene), std::move(take), std::nullopt, nullptr), text_of);
    ORRIN_ASSIGN_OR_RETURN(std::vector<float> reference_pcm, render_direct_reference(project, reference));
    // Bits are compared because == would accept 0.0 for -0.0, while the artifact check later
    // compares the PCM as bytes.
    const bool identical =
        native_pcm.size() == reference_pcm.size() &&
        std::ranges::equal(native_pcm, reference_pcm, [](float a, float b) { return same_bits(a, b); });
    if (!identical) return fail(fixed("Native timed input differs from independent direct-engine PCM"));

    return TimedInputOracleResult{std::move(project),  std::move(native_pcm), std::move(reference_pcm),
                                  std::move(mappings), reference.delay_ns,    reference.f1};
}

}  // namespace orrin::service
