// The source token of a saved performance: the identity of its playback
// project. Tokens made from the same project compare equal, and a token keeps
// its project alive, so its address is never reused while it is held.
#pragma once

#include <memory>

#include "orrin/dsp/memory/shared.hpp"
#include "orrin/service/playback/engine/saved_control.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::service {

SourceToken saved_source_token(const dsp::SharedHandle<synth::PerformanceProject>& project);
SourceToken saved_source_token(std::shared_ptr<const synth::PerformanceProject> project);

// The project itself (not a copy) for a replay of it, kept alive with the
// pointer, so the replay's token is the authoring head's.
std::shared_ptr<const synth::PerformanceProject> shared_project(
    const dsp::SharedHandle<synth::PerformanceProject>& project);

}  // namespace orrin::service
