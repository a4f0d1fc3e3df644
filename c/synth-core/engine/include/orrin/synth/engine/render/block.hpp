// The engine's block render: every sound of the system goes through it. One
// block checks its command list, polls the effects hand-off and commits the
// newest replacement group once, then cuts sub-blocks of at most 256 frames
// at commands, the loop end and sequencer events and runs each through the
// stages in order: due commands, sequencers, sub-block cut, staged probe,
// tracks, master chain, master gain (with the soft clip), clocks. Telemetry
// is published once at the end. What differs between callers (how
// instruments render, what is reported outward, whether a probe is carried)
// is one request record. The render holds the engine exclusively; it never
// allocates, frees, locks or waits.
#pragma once

#include <cstdint>
#include <optional>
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

// One block as a caller asks for it.
struct BlockRequest {
    std::span<float> left{};
    std::span<float> right{};
    // Offsets inside the block, in order; applied in list order.
    std::span<const TimedCommand> commands{};
    InstrumentRender how = InstrumentRender::InThread;
    // When set, the commit and every applied command go to it, the block
    // starting at `host_frame`.
    BlockRecorder* recorder = nullptr;
    std::uint64_t host_frame = 0;
    // A replay's probe: carried in and handed back in the outcome.
    std::optional<ObservationProbe> probe{};
};

using BlockRendered = Result<RenderOutcome, CommandListError>;

// Renders one block; a refused command list leaves the engine untouched.
BlockRendered render_block(Engine& engine, BlockRequest request) noexcept;

// No commands, nothing reported; both channels are silent from the completed
// frames to their own ends.
void render_direct(Engine& engine, std::span<float> left, std::span<float> right) noexcept;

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
