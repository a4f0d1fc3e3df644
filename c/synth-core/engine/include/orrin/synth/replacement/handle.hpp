// The engine's block render: every sound of the system goes through it. One
// block checks its command list, polls the effects hand-off and commits the
// newest replacement group once, then renders sub-blocks of at most 256
// frames cut at commands, the loop end and sequencer events, applies the
// master gain and a soft clip, and publishes the telemetry. The members
// differ only in how instruments render and what the block reports outward.
// The render holds the engine exclusively; it never allocates, frees, locks
// or waits.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/engine/render/render_loop.hpp"
#include "orrin/synth/replacement/outcome.hpp"

namespace orrin::synth {

class BlockRecorder;
class Engine;

// The single-precision soft clip of the output: non-finite gives 0, up to
// 0.5 in magnitude passes, above it bends toward 1 and never passes it.
float soft_clip(float y) noexcept;

class ReplacementHandle {
public:
    using Rendered = Result<RenderOutcome, CommandListError>;

    // Plain: nothing reported outward.
    static Rendered render(Engine& engine, std::span<float> left, std::span<float> right,
                           std::span<const TimedCommand> commands,
                           InstrumentRender how = InstrumentRender::InThread) noexcept;
    // Recording: the commit and every applied command go to `recorder`, the
    // block starting at `host_frame`.
    static Rendered render(Engine& engine, std::span<float> left, std::span<float> right,
                           std::span<const TimedCommand> commands, BlockRecorder& recorder, std::uint64_t host_frame,
                           InstrumentRender how = InstrumentRender::InThread) noexcept;
    // Replay: offline instrument renders, the probe carried in and out.
    static Rendered render(Engine& engine, std::span<float> left, std::span<float> right,
                           std::span<const TimedCommand> commands, ObservationProbe probe) noexcept;
    // Take replay: in-thread instrument renders, the probe carried in and out.
    static Rendered render_take(Engine& engine, std::span<float> left, std::span<float> right,
                                std::span<const TimedCommand> commands, ObservationProbe probe) noexcept;
    // No commands, nothing reported; both channels are silent from the
    // completed frames to their own ends.
    static void render_direct(Engine& engine, std::span<float> left, std::span<float> right) noexcept;

private:
    struct Plan;
    static Rendered render_block(Engine& engine, std::span<float> left, std::span<float> right,
                                 std::span<const TimedCommand> commands, Plan& plan) noexcept;
};

// The engine's render behind the schedule consumers' interface; the host
// frame of each block follows the frames completed so far.
class EngineBlockRender final : public BlockRender {
public:
    explicit EngineBlockRender(Engine& engine) noexcept : engine_(&engine) {}

    float sample_rate() const noexcept override;
    Result<RenderOutcome, CommandListError> render(std::span<float> left, std::span<float> right,
                                                   std::span<const TimedCommand> commands,
                                                   BlockRecorder* recorder) noexcept override;

private:
    Engine* engine_;
    std::uint64_t host_frame_ = 0;
};

}  // namespace orrin::synth
