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
                                                      StreamIdentity stream, codec::LinkAtPath links) {
    if (stream != kNoStream) {
        ORRIN_TRY(project.bound_to_stream(stream));
    }
    const TakeMetadata& take = project.take().metadata();
    if (take.end_frame - take.start_frame > kMaxExportFrames) {
        return std::unexpected(PerformanceExportError::too_long());
    }
    const std::uint64_t slots = max_commands_per_window(project.take().commands(), kExportBlockFrames);
    ORRIN_ASSIGN_OR_RETURN(auto replay, GraphReplay::begin(project, slots, services, stream));

    // The writer works on a temporary file beside the target and renames it
    // over the target only in finish(); dropped early it leaves the target.
    ORRIN_ASSIGN_OR_RETURN(auto writer, codec::WavF32StreamWriter::open(target, project.scene().sample_rate, links));

    std::array<float, kExportBlockFrames> left{};
    std::array<float, kExportBlockFrames> right{};
    std::array<float, 2 * kExportBlockFrames> interleaved{};
    while (!replay.at_end()) {
        const std::uint64_t n = std::min(kExportBlockFrames, take.end_frame - replay.position());
        ORRIN_TRY(replay.render_block(std::span(left).first(n), std::span(right).first(n)));
        for (std::uint64_t i = 0; i < n; ++i) {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        ORRIN_TRY(writer.write(std::span(interleaved).first(2 * n)));
        // The take's end is the end of the file, even while a replacement
        // bound at that frame has not been passed yet.
        if (n == 0) break;
    }
    ORRIN_TRY(writer.finish());
    return {};
}

}  // namespace orrin::synth
