// The "preview-export" background job: the audition of a sound written as a
// stereo float WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "orrin/service/performance/jobs.hpp"
#include "orrin/sound_design/session/editing/document.hpp"

namespace orrin::service {

// The destination path, or the audition's or the writer's failure text. A
// symbolic link at the target is handled as `links` says.
JobResult<std::string> export_audition(const std::filesystem::path& target, const sound_design::SoundDocument& sound,
                                       std::uint32_t sample_rate, codec::LinkAtPath links = codec::LinkAtPath::Follow);

// A link at the target is handled as the starter's WAV exports are.
JobHandle<std::string> spawn_preview_export(const std::shared_ptr<JobStarter>& starter, std::filesystem::path target,
                                            sound_design::SoundDocument sound, std::uint32_t sample_rate);

}  // namespace orrin::service
