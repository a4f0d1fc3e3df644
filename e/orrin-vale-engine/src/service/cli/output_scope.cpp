/*
 * Puts a waveform capture behind a renderer: the stage owns the renderer and the writing end, and
 * the caller gets the reading end.
 */
#include "orrin/service/cli/output_scope.hpp"

namespace orrin::service {

void OutputStage::render_chunk(std::span<float> left, std::span<float> right,
                               std::optional<pcm::HostInstant>) noexcept {
    render_output_block(*this, left, right);
}

Result<ScopedOutput, pcm::WaveformCaptureError> attach_output_scope(std::unique_ptr<OutputRenderer> renderer,
                                                                    std::uint32_t sample_rate) {
    ORRIN_ASSIGN_OR_RETURN(auto capture, pcm::WaveformCapture::create(sample_rate));
    auto [writer, reader] = std::move(capture);
    return ScopedOutput{std::make_unique<OutputStage>(std::move(renderer), std::move(writer), sample_rate),
                        std::move(reader)};
}

void render_output_block(OutputStage& stage, std::span<float> left, std::span<float> right) noexcept {
    // Rendering must come first, since the capture takes its samples from the same buffers.
    stage.renderer_->render(left, right);
    // The result of the write is dropped, so a refused capture does not disturb the sound.
    if (stage.capture_) (void)stage.capture_->write(left, right, stage.sample_rate_);
}

}  // namespace orrin::service
