#include "orrin/synth/project/export/performance_wav.hpp"

#include <algorithm>
#include <array>

#include "orrin/codec/audio/wav.hpp"
#include "orrin/synth/project/playback/playback.hpp"

namespace orrin::synth {

std::string PerformanceExportError::message() const {
    switch (kind()) {
        case Kind::TooLong: return "Performance exceeds the stereo float WAV size limit";
        case Kind::Project: return std::get<PerformanceProjectError>(payload_).message();
        case Kind::Recording: return synth::message(std::get<RecordingError>(payload_));
        case Kind::Codec: return std::get<codec::CodecError>(payload_).message();
        case Kind::Stream: return std::get<SynthesisStorageError>(payload_).message();
    }
    return {};
}

Status<PerformanceExportError> export_performance_wav(const std::filesystem::path& target,
                                                      const PerformanceProject& project, const ReplayServices& services,
                                                      StreamIdentity stream) {
    if (stream != kNoStream) {
        if (auto bound = project.bound_to_stream(stream); !bound) return std::unexpected(bound.error());
    }
    const TakeMetadata& take = project.take().metadata();
    if (take.end_frame - take.start_frame > kMaxExportFrames) {
        return std::unexpected(PerformanceExportError::too_long());
    }
    const std::uint64_t slots = max_commands_per_window(project.take().commands(), kExportBlockFrames);
    auto replay = GraphReplay::begin(project, slots, services, stream);
    if (!replay) return std::unexpected(replay.error());

    // The writer works on a temporary file beside the target and renames it
    // over the target only in finish(); dropped early it leaves the target.
    auto writer = codec::WavF32StreamWriter::open(target, project.scene().sample_rate);
    if (!writer) return std::unexpected(writer.error());

    std::array<float, kExportBlockFrames> left{};
    std::array<float, kExportBlockFrames> right{};
    std::array<float, 2 * kExportBlockFrames> interleaved{};
    while (!replay->at_end()) {
        const std::uint64_t n = std::min(kExportBlockFrames, take.end_frame - replay->position());
        auto rendered = replay->render_block(std::span(left).first(n), std::span(right).first(n));
        if (!rendered) return std::unexpected(rendered.error());
        for (std::uint64_t i = 0; i < n; ++i) {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        if (auto written = writer->write(std::span(interleaved).first(2 * n)); !written) {
            return std::unexpected(written.error());
        }
        // The take's end is the end of the file, even while a replacement
        // bound at that frame has not been passed yet.
        if (n == 0) break;
    }
    if (auto finished = writer->finish(); !finished) return std::unexpected(finished.error());
    return {};
}

}  // namespace orrin::synth
