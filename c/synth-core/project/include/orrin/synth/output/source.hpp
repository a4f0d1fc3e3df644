// What the device callback of a live output renders from: either the output
// engine renderer itself (a direct output, one engine block per callback) or
// the reader of the frames a render-ahead worker rendered (a buffered output,
// which publishes its own audio clock and never waits for the worker).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <variant>

#include "orrin/pcm/render_ahead/consumer/reader.hpp"
#include "orrin/pcm/render_ahead/production/source_loop.hpp"
#include "orrin/synth/output/engine.hpp"

namespace orrin::synth {

class OutputSource {
public:
    explicit OutputSource(OutputEngineRenderer renderer) : output_(std::move(renderer)) {}
    OutputSource(OutputSource&&) noexcept = default;
    OutputSource& operator=(OutputSource&&) = delete;

    // The device callback's entry: a direct output renders the block (the
    // frames it did not complete are silent), a buffered one reads it.
    void render(std::span<float> left, std::span<float> right) noexcept;
    // The instant the device will play the next block.
    void set_pending_device_instant(pcm::HostInstant instant) noexcept;

    // The output's first failure for the engine services: the source
    // program's, then the render-ahead worker's; empty without one.
    std::string failure_text() const;

    // The renderer of a direct output; none for a buffered one, whose
    // renderer belongs to its worker.
    OutputEngineRenderer* direct() noexcept { return std::get_if<OutputEngineRenderer>(&output_); }
    // The render-ahead counters of a buffered output.
    const pcm::RenderAheadShared* render_ahead() const noexcept;
    // The same counters, kept alive for the engine side; null for a direct output.
    std::shared_ptr<const pcm::RenderAheadShared> render_ahead_handle() const noexcept;

private:
    friend class OutputEngineRenderer;

    struct Buffered {
        pcm::RenderAheadConsumer consumer;
        pcm::RenderAheadWorker worker;
        std::shared_ptr<SourceProgramStatus> programs;
    };

    explicit OutputSource(Buffered buffered) : output_(std::move(buffered)) {}

    std::variant<OutputEngineRenderer, Buffered> output_;
};

}  // namespace orrin::synth
