// Render state that plays audio a render-ahead producer rendered earlier: the
// direct path's render-ahead mode (which also publishes the frame clock) and
// the engine services' buffered output. Each chunk also feeds the output scope.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/cpal/output/callback.hpp"
#include "orrin/pcm/render_ahead/consumer/reader.hpp"
#include "orrin/pcm/waveform/writer/capture.hpp"

namespace orrin::cpal {

class RenderAheadOutputState final : public OutputRenderState {
public:
    RenderAheadOutputState(pcm::RenderAheadConsumer consumer, std::optional<pcm::WaveformCaptureWriter> scope,
                           std::uint32_t sample_rate)
        : consumer_(std::move(consumer)), scope_(std::move(scope)), sample_rate_(sample_rate) {}

    void render_chunk(std::span<float> left, std::span<float> right,
                      std::optional<pcm::HostInstant> chunk_playback) noexcept override;

private:
    pcm::RenderAheadConsumer consumer_;
    std::optional<pcm::WaveformCaptureWriter> scope_;
    std::uint32_t sample_rate_;
};

}  // namespace orrin::cpal
