/*
 * Renders a sound to stereo samples and writes them as a WAV, either in the calling thread or as a
 * background job. The job runs the same export function, so both routes give the same result: the
 * target path as text, or the first error.
 */
#include "orrin/service/preview/audition_export.hpp"

#include <utility>

#include "orrin/service/performance/writers.hpp"
#include "orrin/service/preview/audition.hpp"

namespace orrin::service {
namespace {

std::string boxed_message(const BoxedError& error) { return error.message(); }

}  // namespace

JobResult<std::string> export_audition(const std::filesystem::path& target, const sound_design::SoundDocument& sound,
                                       std::uint32_t sample_rate, codec::LinkAtPath links) {
    ORRIN_ASSIGN_OR_RETURN_WITH(Audition audition, render_audition(sound, sample_rate), boxed_message);
    ORRIN_TRY(write_wav_through_temp(target, pcm::PcmBuffer::with_channels(2, sample_rate, std::move(audition.samples)),
                                     links));
    return target.string();
}

JobHandle<std::string> spawn_preview_export(const std::shared_ptr<JobStarter>& starter, std::filesystem::path target,
                                            sound_design::SoundDocument sound, std::uint32_t sample_rate) {
    // The job owns its path and sound, so the caller's copies may go away. wav_links is read here,
    // before the job starts, so starter must not be null.
    return spawn_background_job(
        starter, "preview-export",
        [target = std::move(target), sound = std::move(sound), sample_rate, links = starter->wav_links()] {
            return export_audition(target, sound, sample_rate, links);
        });
}

}  // namespace orrin::service
