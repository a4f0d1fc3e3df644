// The output stage of an audio output: what the device callbacks play, with
// a waveform capture of it for the live signal views.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/cpal/output/callback.hpp"
#include "orrin/pcm/waveform/writer/capture.hpp"

namespace orrin::service {

// Fills one block of both channels (equal lengths) on the device callback
// thread; never allocates, locks or waits.
class OutputRenderer {
public:
    virtual ~OutputRenderer() = default;
    virtual void render(std::span<float> left, std::span<float> right) noexcept = 0;
};

class OutputStage final : public cpal::OutputRenderState {
public:
    OutputStage(std::unique_ptr<OutputRenderer> renderer, std::optional<pcm::WaveformCaptureWriter> capture,
                std::uint32_t sample_rate) noexcept
        : renderer_(std::move(renderer)), capture_(std::move(capture)), sample_rate_(sample_rate) {}

    void render_chunk(std::span<float> left, std::span<float> right,
                      std::optional<pcm::HostInstant> chunk_playback) noexcept override;

    std::uint32_t sample_rate() const noexcept { return sample_rate_; }

private:
    friend void render_output_block(OutputStage& stage, std::span<float> left, std::span<float> right) noexcept;

    std::unique_ptr<OutputRenderer> renderer_;
    std::optional<pcm::WaveformCaptureWriter> capture_;
    std::uint32_t sample_rate_;
};

struct ScopedOutput {
    std::unique_ptr<OutputStage> stage;
    pcm::WaveformCaptureReader capture;
};

// The renderer with a capture at the device's rate. A rate outside
// 8000..=384000 Hz is refused, and the renderer is released with the refusal.
Result<ScopedOutput, pcm::WaveformCaptureError> attach_output_scope(std::unique_ptr<OutputRenderer> renderer,
                                                                    std::uint32_t sample_rate);

// One device block: the renderer fills it, then the capture (when attached)
// copies it. A block the capture refuses is still played.
void render_output_block(OutputStage& stage, std::span<float> left, std::span<float> right) noexcept;

}  // namespace orrin::service
