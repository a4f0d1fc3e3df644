// The plug-in's audio processor: the VST3 component the host negotiates
// buses and the processing setup with, keeps state through, and calls
// `process` on for every block. It owns the session owner. The host's UI
// thread works on the owner's control half under the host authoring lock
// (taken blocking); `process` works on its audio half under the runtime lock,
// which is only ever try-locked, so the audio thread never waits: on
// contention it writes silence. New sessions reach the audio side through the
// owner's mailbox, never through the runtime lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/pcm/waveform/writer/capture.hpp"
#include "orrin/plugin/bridge/transport.hpp"
#include "orrin/plugin/interface/guard.hpp"
#include "orrin/plugin/interface/object.hpp"
#include "orrin/plugin/interface/vst3.hpp"
#include "orrin/synth_host/runtime/owner/owner.hpp"

namespace orrin::plugin {

inline constexpr std::uint64_t kInitialBlockFrames = 2048;
inline constexpr std::uint32_t kInitialCaptureRate = 48000;
// The synthesis budget of one processor's programs.
inline constexpr std::uint64_t kProcessorBudgetBytes = 536'870'912;
inline constexpr std::uint64_t kProcessorBudgetAllocations = 1'000'000;
// 1092: project time in quarter notes, tempo and transport state.
inline constexpr vst::uint32 kProcessContextRequirements =
    vst::kNeedProjectTimeMusic | vst::kNeedTempo | vst::kNeedTransportState;
// The edit controller's class: "BrenikOrriCTR3" then 00 01.
inline constexpr vst::Iid kControllerClassId = vst::Iid::text("BrenikOrriCT", 0x52330001);

// What the host authoring lock guards besides the owner's control half.
struct AuthoringSide {
    synth_host::Owner* owner;
    std::optional<double> sample_rate;  // present after a successful setup
    synth_host::HostProcessingSetup setup;
};

// What the runtime lock guards: the owner's audio half and the capture writer.
struct RuntimeSide {
    synth_host::Owner* owner;
    pcm::WaveformCaptureWriter capture;
};

struct ProcessorData {
    ProcessorData(std::unique_ptr<synth_host::Owner> owned, pcm::WaveformCaptureWriter writer,
                  pcm::WaveformCaptureReader reader);

    std::unique_ptr<synth_host::Owner> owner;
    PoisonLock<AuthoringSide> authoring;
    PoisonLock<RuntimeSide> runtime;
    // The editor's end of the output capture.
    pcm::WaveformCaptureReader capture_reader;
    // Written by the UI thread, read by `process`: atomics, relaxed.
    std::atomic<std::uint64_t> maximum_block_frames{kInitialBlockFrames};
    std::atomic<std::uint32_t> capture_rate{kInitialCaptureRate};
    std::atomic<std::uint32_t> effect_latency{0};
    std::atomic<bool> initialized{false};
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    // The editor transport's server end and the handlers it dispatches to;
    // both made once the processor's block exists.
    std::unique_ptr<EditorRequestHandlers> requests;
    std::unique_ptr<EditorTransport> transport;
};

struct ProcessorTraits {
    using Data = ProcessorData;
    static constexpr std::size_t kTableCount = 4;
    static constexpr std::array<Answer, 6> kAnswers{{
        {vst::iid::FUnknown, 0},
        {vst::iid::IPluginBase, 0},
        {vst::iid::IComponent, 0},
        {vst::iid::IAudioProcessor, 1},
        {vst::iid::IProcessContextRequirements, 2},
        {vst::iid::IConnectionPoint, 3},
    }};
    static const std::array<const void*, 4> kTables;
};
using ProcessorObject = Object<ProcessorTraits>;

// A processor for the document, its owner prepared for 2048 frames at
// 48000 Hz, flags clear; count 1, owned by the caller. Its interfaces are
// the block's tables 0 (IComponent) .. 3 (IConnectionPoint). With
// `resources` every sound it installs must be compiled against that budget.
Result<ProcessorObject::Block*, synth_host::HostStateError> create_processor(
    synth_host::PreparedState initial, std::optional<dsp::SynthesisBudget> resources = std::nullopt);
// The same for factory sound 0 in its current form, prepared as the
// standalone application prepares its start-up document.
Result<ProcessorObject::Block*, synth_host::HostStateError> create_default_processor();

// The silence flags of a rendered block: bit 0 when every left sample
// compares equal to zero (-0.0 does, NaN does not), bit 1 for the right.
vst::uint64 silence_flags(std::span<const float> left, std::span<const float> right) noexcept;

inline vst::IComponent* processor_component(ProcessorObject::Block* block) noexcept {
    return ProcessorObject::interface<0, vst::IComponent>(block);
}
inline vst::IAudioProcessor* processor_audio(ProcessorObject::Block* block) noexcept {
    return ProcessorObject::interface<1, vst::IAudioProcessor>(block);
}

}  // namespace orrin::plugin
