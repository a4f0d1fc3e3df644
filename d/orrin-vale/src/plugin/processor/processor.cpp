/*
 * Implements the VST3 processor as free functions placed in four interface tables that share one
 * ProcessorData. One Owner is reached through two locks: state and setup calls take the authoring
 * lock, while process() and the stop branch of set_processing only try the runtime lock and give
 * up if it is held. Relaxed atomics carry the flags, block limit, capture rate and latency between
 * the two sides. setup_processing has to come while inactive; set_active and set_processing must
 * then both be on before process() renders any frames. create_processor builds the object, then
 * adds its request handlers and transport.
 */
#include "orrin/plugin/processor/processor.hpp"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "orrin/plugin/component/input/block_input.hpp"
#include "orrin/plugin/component/requests/requests.hpp"
#include "orrin/plugin/processor/stream.hpp"
#include "orrin/plugin/strings/text.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/sound_design/library/current/startup.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::plugin {

using synth_host::HostRuntimeError;
using synth_host::HostStateError;
using synth_host::Owner;

// Both locked sides keep a raw pointer to the Owner that the owner member holds. Members are
// initialised in declaration order, so owner has to be declared before authoring and runtime,
// which call owner.get() while they are built.
ProcessorData::ProcessorData(std::unique_ptr<Owner> owned, pcm::WaveformCaptureWriter writer,
                             pcm::WaveformCaptureReader reader)
    : owner(std::move(owned)),
      authoring("host authoring lock", AuthoringSide{owner.get(), std::nullopt, {}}),
      runtime("runtime lock", RuntimeSide{owner.get(), std::move(writer)}),
      capture_reader(std::move(reader)) {}

namespace {

using P = ProcessorObject;

// The index names the interface's place in ProcessorTraits::kTables. A self pointer paired with
// another interface's index would lead to the wrong data.
ProcessorData& component_data(vst::IComponent* self) noexcept { return P::data<0>(self); }

// The mirror refuses a snapshot while the audio thread is publishing; a UI
// thread that must answer the host (a project save) tries again instead of
// failing. The bound is time, not a count: on a loaded machine the audio
// thread can be preempted mid-publish for longer than hundreds of yields.
constexpr std::chrono::seconds kSnapshotPatience{2};

Result<synth_host::PreparedState, HostStateError> current_state_of(const Owner& owner) {
    // The deadline is fixed once, before the first try, so repeated refusals do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + kSnapshotPatience;
    for (;;) {
        auto prepared = owner.prepare_current_state();
        // Only the busy refusal is retried. Success or another error returns at once, and once the
        // deadline has passed the busy error itself goes back to the caller. At least one attempt
        // is made in every case.
        if (prepared || prepared.error().message() != synth_host::kSnapshotBusy ||
            std::chrono::steady_clock::now() >= deadline) {
            return prepared;
        }
        std::this_thread::yield();
    }
}
ProcessorData& audio_data(vst::IAudioProcessor* self) noexcept { return P::data<1>(self); }

// ---------------------------------------------------------------------------
// IComponent.

vst::tresult initialize(vst::IComponent* self, vst::FUnknown* context) {
    ProcessorData& d = component_data(self);
    return guarded(vst::kResultFalse, [&] {
        bool expected = false;
        // The exchange lets one caller through; a second initialize without a terminate between
        // them gets kResultFalse and does not touch the transport.
        if (!d.initialized.compare_exchange_strong(expected, true)) return vst::kResultFalse;
        // The transport keeps the host context, whose application makes its
        // messages. A host without one still plays; the editor then has no
        // transport.
        static_cast<void>(d.transport->initialize(context));
        return vst::kResultOk;
    });
}

vst::tresult terminate(vst::IComponent* self) {
    ProcessorData& d = component_data(self);
    // The result tells only whether the observation could be cleared. The flags and the transport
    // below are reset even when the lock is refused, so a failed terminate still leaves the object
    // stopped and open to a new initialize.
    const vst::tresult result = guarded(vst::kResultFalse, [&] {
        auto held = d.authoring.lock();
        if (!held) return vst::kResultFalse;
        return (*held)->owner->clear_observation() ? vst::kResultOk : vst::kResultFalse;
    });
    d.processing.store(false, std::memory_order_relaxed);
    d.active.store(false, std::memory_order_relaxed);
    d.initialized.store(false, std::memory_order_relaxed);
    d.transport->reset();
    return result;
}

vst::tresult get_controller_class_id(vst::IComponent*, vst::char8* class_id) {
    if (class_id == nullptr) return vst::kInvalidArgument;
    // The caller's buffer must have room for 16 bytes; no length comes with the pointer.
    std::memcpy(class_id, kControllerClassId.bytes.data(), 16);
    return vst::kResultOk;
}

vst::tresult set_io_mode(vst::IComponent*, vst::IoMode) { return vst::kResultOk; }

struct BusRow {
    vst::MediaType type;
    vst::BusDirection direction;
    vst::int32 channels;
    const char* name;
};
// Every bus query reads this table. find_bus returns the first match and get_bus_count answers at
// most 1, so a second row with the same type and direction would stay invisible to the host.
constexpr BusRow kBuses[] = {
    {vst::kEvent, vst::kInput, 16, "Notes"},
    {vst::kAudio, vst::kOutput, 2, "Stereo"},
};

const BusRow* find_bus(vst::MediaType type, vst::BusDirection direction) noexcept {
    for (const BusRow& row : kBuses) {
        if (row.type == type && row.direction == direction) return &row;
    }
    return nullptr;
}

vst::int32 get_bus_count(vst::IComponent*, vst::MediaType type, vst::BusDirection direction) {
    return find_bus(type, direction) != nullptr ? 1 : 0;
}

vst::tresult get_bus_info(vst::IComponent*, vst::MediaType type, vst::BusDirection direction, vst::int32 index,
                          vst::BusInfo* bus) {
    const BusRow* row = find_bus(type, direction);
    if (bus == nullptr || index != 0 || row == nullptr) return vst::kInvalidArgument;
    std::memset(bus, 0, sizeof *bus);
    bus->mediaType = row->type;
    bus->direction = row->direction;
    bus->channelCount = row->channels;
    write_string128(row->name, bus->name);
    bus->busType = vst::kMain;
    bus->flags = vst::kDefaultActive;
    return vst::kResultOk;
}

vst::tresult get_routing_info(vst::IComponent*, vst::RoutingInfo*, vst::RoutingInfo*) { return vst::kNotImplemented; }

vst::tresult activate_bus(vst::IComponent*, vst::MediaType type, vst::BusDirection direction, vst::int32 index,
                          vst::TBool) {
    // Only checks that the bus exists. The requested state is not stored, so a bus switched off
    // here is still rendered.
    return index == 0 && find_bus(type, direction) != nullptr ? vst::kResultOk : vst::kInvalidArgument;
}

vst::tresult set_active(vst::IComponent* self, vst::TBool state) {
    ProcessorData& d = component_data(self);
    // Deactivation also ends processing. A later activation alone therefore gives silence until
    // set_processing turns the flag on again.
    if (state == 0) d.processing.store(false, std::memory_order_relaxed);
    d.active.store(state != 0, std::memory_order_relaxed);
    return vst::kResultOk;
}

vst::tresult set_state(vst::IComponent* self, vst::IBStream* stream) {
    ProcessorData& d = component_data(self);
    return guarded(vst::kResultFalse, [&] {
        // Reading, parsing and the latency check all run before the lock is taken, so a bad
        // payload is refused with the current sound unchanged and without holding up other users
        // of the authoring side.
        auto payload = read_framed(stream);
        if (!payload) return vst::kInvalidArgument;
        auto parsed = synth_host::parse_host_state(*payload);
        if (!parsed) return vst::kInvalidArgument;
        const auto latency = synth_host::host_state_output_latency(*parsed);
        if (!latency) return vst::kInvalidArgument;
        auto held = d.authoring.lock();
        if (!held) return vst::kResultFalse;
        AuthoringSide& side = **held;
        if (!side.owner->apply_state(std::move(parsed).value(), side.setup)) return vst::kResultFalse;
        // Stored only after the state was applied; a refused state leaves the reported latency
        // matching the sound that still plays.
        d.effect_latency.store(*latency, std::memory_order_relaxed);
        return vst::kResultOk;
    });
}

vst::tresult get_state(vst::IComponent* self, vst::IBStream* stream) {
    ProcessorData& d = component_data(self);
    return guarded(vst::kResultFalse, [&] {
        // The JSON outlives the inner block on purpose: the lock is released at its end, and the
        // host's stream, which may be slow or call back, is written without it.
        std::string json;
        {
            auto held = d.authoring.lock();
            if (!held) return vst::kResultFalse;
            Owner& owner = *(*held)->owner;
            owner.reclaim_retired();
            auto prepared = current_state_of(owner);
            if (!prepared) return vst::kResultFalse;
            auto written = prepared->state.write_json();
            if (!written) return vst::kResultFalse;
            json = std::move(written).value();
        }
        const auto framed =
            write_framed(stream, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        return framed ? vst::kResultOk : stream_result(framed.error());
    });
}

// ---------------------------------------------------------------------------
// IAudioProcessor.

vst::tresult set_bus_arrangements(vst::IAudioProcessor*, vst::SpeakerArrangement*, vst::int32 inputs,
                                  vst::SpeakerArrangement* outputs, vst::int32 output_count) {
    // The only accepted layout is no inputs and one stereo output. The count and the null check
    // come before outputs[0] is read.
    return inputs == 0 && output_count == 1 && outputs != nullptr && outputs[0] == vst::kStereo ? vst::kResultOk
                                                                                                : vst::kResultFalse;
}

vst::tresult get_bus_arrangement(vst::IAudioProcessor*, vst::BusDirection direction, vst::int32 index,
                                 vst::SpeakerArrangement* arrangement) {
    if (direction != vst::kOutput || index != 0 || arrangement == nullptr) return vst::kInvalidArgument;
    *arrangement = vst::kStereo;
    return vst::kResultOk;
}

vst::tresult can_process_sample_size(vst::IAudioProcessor*, vst::int32 size) {
    return size == vst::kSample32 ? vst::kResultOk : vst::kResultFalse;
}

// Saturating: a wrapped sum would tell the host a tiny latency.
vst::uint32 get_latency_samples(vst::IAudioProcessor* self) {
    // Added in 64 bits before the clamp: 4294967290 + 10 gives 4294967300, reported as 4294967295,
    // where a 32-bit sum would wrap to 4.
    const std::uint64_t sum = std::uint64_t{synth_host::engine_latency_samples()} +
                              audio_data(self).effect_latency.load(std::memory_order_relaxed);
    return static_cast<vst::uint32>(std::min<std::uint64_t>(sum, std::numeric_limits<vst::uint32>::max()));
}

// Rounds to the nearest whole rate, so 44100.4 gives 44100. The negated comparison also catches
// NaN, which yields 0 like rates that round to zero or below. Values at or above the 32-bit
// maximum are clamped first, as converting an out-of-range double to an integer is undefined.
std::uint32_t capture_rate_of(double rate) noexcept {
    const double rounded = std::round(rate);
    if (!(rounded > 0.0)) return 0;
    if (rounded >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rounded);
}

vst::tresult setup_processing(vst::IAudioProcessor* self, vst::ProcessSetup* setup) {
    ProcessorData& d = audio_data(self);
    return guarded(vst::kResultFalse, [&] {
        if (setup == nullptr) return vst::kInvalidArgument;
        // A new rate or block size is refused while the processor is active; the host has to call
        // set_active with 0 first.
        if (d.active.load(std::memory_order_relaxed)) return vst::kInvalidArgument;
        if (setup->symbolicSampleSize != vst::kSample32) return vst::kInvalidArgument;
        const double rate = setup->sampleRate;
        // Both ends of the range are accepted. The finite test is needed because NaN would pass
        // the two comparisons that follow it.
        if (!std::isfinite(rate) || rate < 8000.0 || rate > 384000.0) return vst::kInvalidArgument;
        if (setup->maxSamplesPerBlock <= 0) return vst::kInvalidArgument;
        const auto frames = static_cast<std::uint64_t>(setup->maxSamplesPerBlock);
        // Checked before the lock is taken, so a setup the engine refuses costs the authoring side
        // nothing.
        const auto checked = Owner::check_processing_setup(frames, static_cast<float>(rate));
        if (!checked) return vst::kInvalidArgument;
        auto held = d.authoring.lock();
        if (!held) return vst::kResultFalse;
        AuthoringSide& side = **held;
        // The sound as it is now is taken and installed again under the new setup, so changing the
        // rate or the block size does not return the host to the initial sound.
        auto prepared = current_state_of(*side.owner);
        if (!prepared) return vst::kResultFalse;
        if (!side.owner->install(std::move(prepared).value(), *checked)) return vst::kResultFalse;
        // From here on nothing can fail. The setup, rates and block limit change together after
        // the install, so a refused call leaves the earlier values in force.
        side.setup = *checked;
        side.sample_rate = rate;
        d.capture_rate.store(capture_rate_of(rate), std::memory_order_relaxed);
        // process() refuses a block longer than this, so it must not be raised before the engine
        // has been installed for that size.
        d.maximum_block_frames.store(frames, std::memory_order_relaxed);
        return vst::kResultOk;
    });
}

vst::tresult set_processing(vst::IAudioProcessor* self, vst::TBool state) {
    ProcessorData& d = audio_data(self);
    // Starting only raises the flag and needs no lock; stopping also has to clean up state that
    // the audio side uses.
    if (state != 0) {
        d.processing.store(true, std::memory_order_relaxed);
        return vst::kResultOk;
    }
    // If a render holds the lock, the stop is refused at once and the processing flag stays on, so
    // the host can see the failure and ask again.
    auto held = d.runtime.try_lock();
    if (!held) return vst::kResultFalse;
    RuntimeSide& side = **held;
    // The host's input is reset and the capture restarted under the lock, before the flag drops,
    // so the next start does not inherit them.
    side.owner->reset_host_input();
    side.capture.restart();
    d.processing.store(false, std::memory_order_relaxed);
    return vst::kResultOk;
}

bool all_zero(std::span<const float> channel) noexcept {
    for (const float v : channel) {
        // Written as a negated equality so that NaN counts as sound. Negative zero equals zero and
        // counts as silence.
        if (!(v == 0.0f)) return false;
    }
    return true;
}

// The host's output buffers for n > 0 frames, or none when they break the
// interface's contract.
struct Channels {
    // Nothing here is owned: the spans view the host's memory and are valid only during the
    // process() call. The bus is kept so that the silence flags can be written back.
    vst::AudioBusBuffers* bus;
    std::span<float> left;
    std::span<float> right;
};

std::optional<Channels> output_channels(const vst::ProcessData& data, std::uint64_t frames) noexcept {
    if (data.numOutputs != 1 || data.outputs == nullptr) return std::nullopt;
    vst::AudioBusBuffers& bus = data.outputs[0];
    if (bus.numChannels != 2 || bus.channelBuffers32 == nullptr) return std::nullopt;
    float* l = bus.channelBuffers32[0];
    float* r = bus.channelBuffers32[1];
    if (l == nullptr || r == nullptr) return std::nullopt;
    const auto a = reinterpret_cast<std::uintptr_t>(l);
    const auto b = reinterpret_cast<std::uintptr_t>(r);
    // Misaligned pointers are refused, since using them as float arrays would be undefined.
    if (a % alignof(float) != 0 || b % alignof(float) != 0) return std::nullopt;
    const std::uintptr_t bytes = frames * sizeof(float);
    const std::uintptr_t top = std::numeric_limits<std::uintptr_t>::max();
    // Makes sure that a + bytes and b + bytes cannot wrap, which the overlap test on the next line
    // relies on.
    if (bytes > top - a || bytes > top - b) return std::nullopt;
    // The two ranges may touch but not overlap. With 256 frames, or 1024 bytes, and left at
    // 0x1000, right at 0x1400 is accepted and right at 0x13FC is refused. Overlapping channels
    // would overwrite each other's samples.
    if (a < b + bytes && b < a + bytes) return std::nullopt;
    return Channels{&bus, std::span(l, frames), std::span(r, frames)};
}

void write_silence(const Channels& out) noexcept {
    std::memset(out.left.data(), 0, out.left.size_bytes());
    std::memset(out.right.data(), 0, out.right.size_bytes());
    // One bit for each channel, as in silence_flags: 1 for left plus 2 for right.
    out.bus->silenceFlags = 3;
}

// A refused check or rehearsal drops the whole block, note-offs included:
// the held notes are let go so that nothing keeps sounding.
void reset_after_refusal(Owner& owner, const synth_host::HostRenderFailure& failure) noexcept {
    // Other kinds of failure leave the host input as it was.
    if (failure.kind == HostRuntimeError::HostInput) owner.reset_host_input();
}

// Each field the host marked valid, and nothing from a field it did not: a
// placeholder beside a clear bit would be refused or move the clock.
std::optional<synth_host::HostTempo> host_tempo(const HostBlockInput& input) noexcept {
    if (input.musical_position_state() == HostBlockInput::kNoContext) return std::nullopt;
    // Fields that are not valid keep the defaults of HostTempo. Playing has no valid bit of its
    // own here and is copied whenever there is a context.
    synth_host::HostTempo tempo;
    if (input.tempo_valid() == 1) tempo.tempo = input.tempo();
    if (input.musical_position_state() == 1) tempo.quarter_notes = input.project_time();
    tempo.playing = input.playing() != 0;
    return tempo;
}

vst::tresult process(vst::IAudioProcessor* self, vst::ProcessData* data) {
    ProcessorData& d = audio_data(self);
    if (data == nullptr) return vst::kInvalidArgument;
    if (data->numSamples < 0) return vst::kInvalidArgument;
    if (data->symbolicSampleSize != vst::kSample32) return vst::kInvalidArgument;
    if (data->numInputs != 0) return vst::kInvalidArgument;
    const auto frames = static_cast<std::uint64_t>(data->numSamples);
    // The limit comes from the last successful setup_processing. It is read without a lock, as are
    // the other atomics in this function.
    if (frames > d.maximum_block_frames.load(std::memory_order_relaxed)) return vst::kInvalidArgument;
    auto input = HostBlockInput::create(data->inputParameterChanges, data->inputEvents, data->processContext);
    if (!input) return vst::kInvalidArgument;
    const auto tempo = host_tempo(*input);

    // A call without frames still delivers parameter changes and events. It renders into empty
    // spans, so it needs no output buffers, and it skips the running check, so changes arrive even
    // while processing is off.
    if (frames == 0) {
        auto held = d.runtime.try_lock();
        if (!held) return vst::kResultFalse;
        Owner& owner = *(*held)->owner;
        if (input->holds_all_notes_off()) owner.reset_host_input();
        const auto rendered = owner.render_block({}, {}, *input, tempo);
        if (rendered) return vst::kResultOk;
        reset_after_refusal(owner, rendered.error());
        return vst::kInvalidArgument;
    }

    const auto out = output_channels(*data, frames);
    if (!out) return vst::kInvalidArgument;
    // Both flags are needed. A host that calls too early or too late gets a cleared buffer and
    // kResultFalse instead of sound.
    const bool running = d.processing.load(std::memory_order_relaxed) && d.active.load(std::memory_order_relaxed);
    if (!running) {
        write_silence(*out);
        return vst::kResultFalse;
    }
    // The audio thread must not wait for a lock. If another thread holds it, this one block is
    // silent and its events are not applied.
    auto held = d.runtime.try_lock();
    if (!held) {
        write_silence(*out);
        return vst::kResultFalse;
    }
    RuntimeSide& side = **held;
    // The reset comes before rendering, so notes that start in this same block are not cut off by
    // it.
    if (input->holds_all_notes_off()) side.owner->reset_host_input();
    vst::tresult result = vst::kResultOk;
    const auto rendered = side.owner->render_block(out->left, out->right, *input, tempo);
    if (!rendered) {
        const HostRuntimeError kind = rendered.error().kind;
        // The two stopped kinds are not refusals of the input: the buffers are kept, captured and
        // given their silence flags as usual, and only the result changes to kResultFalse. Every
        // other kind is replaced by silence.
        if (kind != HostRuntimeError::StoppedOnTrack && kind != HostRuntimeError::StoppedOnOldTail) {
            // Whatever the host left in its buffers must not be played.
            reset_after_refusal(*side.owner, rendered.error());
            write_silence(*out);
            return vst::kInvalidArgument;
        }
        result = vst::kResultFalse;
    }
    (void)side.capture.write(out->left, out->right, d.capture_rate.load(std::memory_order_relaxed));
    // Taken from the samples actually in the buffers, after rendering. A silent left channel
    // beside a sounding right one gives 1.
    out->bus->silenceFlags = silence_flags(out->left, out->right);
    return result;
}

vst::uint32 get_tail_samples(vst::IAudioProcessor*) { return vst::kInfiniteTail; }

vst::uint32 get_process_context_requirements(vst::IProcessContextRequirements*) { return kProcessContextRequirements; }

// ---------------------------------------------------------------------------
// IConnectionPoint: the editor transport's server end.

ProcessorData& connection_data(vst::IConnectionPoint* self) noexcept { return P::data<3>(self); }

vst::tresult connect(vst::IConnectionPoint* self, vst::IConnectionPoint* other) {
    return guarded(vst::kResultFalse, [&] {
        if (other == nullptr) return vst::kInvalidArgument;
        return connection_data(self).transport->connect(other) ? vst::kResultOk : vst::kResultFalse;
    });
}
vst::tresult disconnect(vst::IConnectionPoint* self, vst::IConnectionPoint* other) {
    ProcessorData& d = connection_data(self);
    return guarded(vst::kResultFalse, [&] {
        if (other == nullptr) return vst::kInvalidArgument;
        // Serialised with the request handlers.
        auto held = d.authoring.lock();
        if (!held) return vst::kResultFalse;
        // The transport goes first: if it refuses the peer, the observation is kept, because the
        // editor is still connected.
        if (!d.transport->disconnect(other)) return vst::kResultFalse;
        return (*held)->owner->clear_observation() ? vst::kResultOk : vst::kResultFalse;
    });
}
// Any payload gets a code; only a request that passes every check changes
// anything.
vst::tresult notify(vst::IConnectionPoint* self, vst::IMessage* message) {
    ProcessorData& d = connection_data(self);
    return guarded(vst::kResultFalse, [&] {
        // The message must pass read_editor_message before the transport sees it. The handlers
        // behind d.requests are filled in by create_processor, before the object reaches a host.
        if (message == nullptr || !read_editor_message(message)) return vst::kInvalidArgument;
        return d.transport->receive_processor(message, *d.requests) ? vst::kResultOk : vst::kInvalidArgument;
    });
}

// The order of entries is the binary interface: each function has to sit in the slot the host
// expects. The number given to unknown_slots must agree with the table's place in kTables and with
// the data index used by its functions: 0 component, 1 audio, 2 context requirements, 3
// connection.
constexpr vst::IComponentVtbl kComponentTable{
    P::unknown_slots<0>(), &initialize,    &terminate,    &get_controller_class_id,
    &set_io_mode,          &get_bus_count, &get_bus_info, &get_routing_info,
    &activate_bus,         &set_active,    &set_state,    &get_state,
};
constexpr vst::IAudioProcessorVtbl kAudioTable{
    P::unknown_slots<1>(), &set_bus_arrangements, &get_bus_arrangement, &can_process_sample_size,
    &get_latency_samples,  &setup_processing,     &set_processing,      &process,
    &get_tail_samples,
};
constexpr vst::IProcessContextRequirementsVtbl kRequirementsTable{P::unknown_slots<2>(),
                                                                  &get_process_context_requirements};
constexpr vst::IConnectionPointVtbl kConnectionTable{P::unknown_slots<3>(), &connect, &disconnect, &notify};

}  // namespace

vst::uint64 silence_flags(std::span<const float> left, std::span<const float> right) noexcept {
    // Bit 0 stands for left and bit 1 for right, so two silent channels give 3. An empty span
    // counts as silent.
    return (all_zero(left) ? 1u : 0u) | (all_zero(right) ? 2u : 0u);
}

// The order here is what gives the indices in P::data and P::unknown_slots their meaning; moving
// one entry means changing both.
const std::array<const void*, 4> ProcessorTraits::kTables{&kComponentTable, &kAudioTable, &kRequirementsTable,
                                                          &kConnectionTable};

Result<ProcessorObject::Block*, HostStateError> create_processor(synth_host::PreparedState initial,
                                                                 std::optional<dsp::SynthesisBudget> resources) {
    // A failure here returns before the block exists, so there is nothing to release.
    ORRIN_ASSIGN_OR_RETURN(auto owner,
                           Owner::create(std::move(initial), synth_host::HostProcessingSetup{}, std::move(resources)));
    auto [writer, reader] = pcm::WaveformCapture::with_rate(kInitialCaptureRate);
    ProcessorObject::Block* block = ProcessorObject::create(std::move(owner), std::move(writer), std::move(reader));
    ProcessorData& d = component_data(processor_component(block));
    // The handlers are built from the finished data, so they can be made only after the block has
    // been created.
    d.requests = processor_request_handlers(d);
    d.transport = EditorTransport::create(TransportRole::Server, nullptr);
    if (!d.transport) {
        // The block already exists at this point, so this error path has to give up its reference
        // before returning.
        vst::release(processor_component(block));
        return fail(HostStateError::of(HostStateError::Kind::Patch, std::string(kIdentitiesExhausted)));
    }
    return block;
}

Result<ProcessorObject::Block*, HostStateError> create_default_processor() {
    // The sound the standalone application starts with, so both open the same.
    const synth::Patch patch = sound_design::prepare_startup_document(
        sound_design::current_factory_document(sound_design::FactorySound::Init, std::nullopt));
    // Everything this processor compiles shares one budget.
    const dsp::SynthesisBudget budget(dsp::ResourceLimits{kProcessorBudgetBytes, kProcessorBudgetAllocations});
    // A compile error is passed on as a Patch error with the compiler's own message, so the caller
    // deals with one error type.
    auto program = synth::compile::compile_patch(patch, nullptr, &budget);
    if (!program) return fail(HostStateError::of(HostStateError::Kind::Patch, program.error().message()));
    ORRIN_ASSIGN_OR_RETURN(auto initial, synth_host::initial_host_state(std::move(program).value()));
    return create_processor(std::move(initial), budget);
}

}  // namespace orrin::plugin
