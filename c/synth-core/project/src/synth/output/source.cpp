/*
 * Turns an engine renderer into the source an audio output reads from, either called directly or
 * run ahead by a worker. into_output picks the form once: without settings the renderer stays
 * inside OutputSource and renders on the calling thread; with settings it moves into a
 * RendererAhead, which the render-ahead worker fills blocks from, and the output reads through a
 * consumer. The other methods branch on the form held. A shared StatusCell links both sides: it
 * starts null and receives the address of the worker's counters after the open succeeds.
 */
#include "orrin/synth/output/source.hpp"

#include <atomic>
#include <utility>

namespace orrin::synth {
namespace {

// The production's counters, known to the worker's source only once the
// production has opened; until then no fault can have been counted.
using StatusCell = std::atomic<const pcm::RenderAheadShared*>;

class RendererAhead final : public pcm::RenderAheadSource {
public:
    RendererAhead(OutputEngineRenderer renderer, std::shared_ptr<StatusCell> status)
        : renderer_(std::move(renderer)), status_(std::move(status)) {}

    pcm::RenderAheadFill fill(float* left, float* right, std::uint64_t n) override {
        const RenderAheadBlock block =
            renderer_.render_ahead(status_->load(std::memory_order_acquire), std::span(left, n), std::span(right, n));
        return {block.completed, false};
    }

private:
    OutputEngineRenderer renderer_;
    std::shared_ptr<StatusCell> status_;
};

}  // namespace

Result<OutputSource, pcm::RenderAheadError> OutputEngineRenderer::into_output(
    OutputEngineRenderer renderer, std::optional<RenderAheadConfig> settings) {
    if (!settings) return OutputSource(std::move(renderer));
    const pcm::RenderAheadPolicy policy{settings->block_frames, settings->ahead_blocks};
    if (!policy.valid()) return fail(pcm::RenderAheadError::of(pcm::RenderAheadError::Kind::InvalidPolicy));

    // Clock writer, pending instant, clock and program status are taken out here because the
    // renderer is moved into the worker's source below. The exchanges also leave the first two
    // empty in the renderer, so the consumer alone holds them.
    std::optional<pcm::AudioClockWriter> clock = std::exchange(renderer.clock_writer_, std::nullopt);
    const std::optional<pcm::HostInstant> pending = std::exchange(renderer.pending_device_instant_, std::nullopt);
    const pcm::HostClock now = renderer.clock_;
    std::shared_ptr<SourceProgramStatus> programs = renderer.sources_ ? renderer.sources_->status() : nullptr;
    // Has to be set before the move; afterwards the renderer belongs to the worker's source.
    if (settings->offline_workers) renderer.how_ = InstrumentRender::Offline;

    auto status = std::make_shared<StatusCell>(nullptr);
    // A live output that ends before its first window was rendered failed.
    auto opened = pcm::open_render_ahead(std::make_unique<RendererAhead>(std::move(renderer), status), policy,
                                         pcm::kRenderAheadStartLimit, [] { return false; });
    ORRIN_TRY(opened);
    // Release pairs with the acquire load in fill, so a fill that sees the pointer also sees what
    // was written before it was stored.
    status->store(&opened->worker.shared(), std::memory_order_release);
    return OutputSource(
        OutputSource::Buffered{pcm::RenderAheadConsumer{std::move(clock), pending, std::move(opened->reader), now},
                               std::move(opened->worker), std::move(programs)});
}

void OutputSource::render(std::span<float> left, std::span<float> right) noexcept {
    if (auto* renderer = std::get_if<OutputEngineRenderer>(&output_)) {
        renderer->render_slices(left, right);
    } else {
        std::get<Buffered>(output_).consumer.read_block(left, right);
    }
}

void OutputSource::set_pending_device_instant(pcm::HostInstant instant) noexcept {
    if (auto* renderer = std::get_if<OutputEngineRenderer>(&output_)) {
        renderer->set_pending_device_instant(instant);
    } else {
        std::get<Buffered>(output_).consumer.pending_playback = instant;
    }
}

// Borrowed from the worker held here, and null for a direct renderer. Use render_ahead_handle
// where the counters must outlive this object.
const pcm::RenderAheadShared* OutputSource::render_ahead() const noexcept {
    const auto* buffered = std::get_if<Buffered>(&output_);
    return buffered != nullptr ? &buffered->worker.shared() : nullptr;
}

std::shared_ptr<const pcm::RenderAheadShared> OutputSource::render_ahead_handle() const noexcept {
    const auto* buffered = std::get_if<Buffered>(&output_);
    return buffered != nullptr ? buffered->worker.shared_handle() : nullptr;
}

// Empty text means no failure is known. For a buffered output the program's own failure text is
// tried first because it is more specific than the fixed message for a worker whose state is Ended
// or a later enumerator.
std::string OutputSource::failure_text() const {
    if (const auto* renderer = std::get_if<OutputEngineRenderer>(&output_)) return renderer->failure_text();
    const Buffered& buffered = std::get<Buffered>(output_);
    if (std::string text = source_program_failure_text(buffered.programs.get()); !text.empty()) return text;
    if (buffered.worker.shared().state.load(std::memory_order_acquire) >= pcm::RenderAheadState::Ended) {
        return "render-ahead source failed";
    }
    return {};
}

}  // namespace orrin::synth
