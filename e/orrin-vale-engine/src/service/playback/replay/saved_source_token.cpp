/*
 * Builds shared pointers that carry a project's address while owning whatever keeps that project
 * alive. Equal addresses therefore mean the same project, whichever holder is behind the token.
 */
#include "orrin/service/playback/replay/saved_source_token.hpp"

namespace orrin::service {

namespace {

// The token points at the project's address (never read through) and owns the holder.
template <class Holder>
SourceToken token_at(std::shared_ptr<const Holder> holder, const synth::PerformanceProject& project) {
    const void* address = &project;
    return SourceToken(std::move(holder), static_cast<const SavedSourceToken*>(address));
}

}  // namespace

SourceToken saved_source_token(const dsp::SharedHandle<synth::PerformanceProject>& project) {
    // The shared handle is placed on the heap so that the returned pointer can own it.
    auto holder = std::make_shared<const dsp::SharedHandle<synth::PerformanceProject>>(project.share());
    const synth::PerformanceProject& target = holder->get();
    return token_at(std::move(holder), target);
}

SourceToken saved_source_token(std::shared_ptr<const synth::PerformanceProject> project) {
    // The reference is taken before the pointer is moved into the call, because the moved pointer
    // can no longer be dereferenced.
    const synth::PerformanceProject& target = *project;
    return token_at(std::move(project), target);
}

std::shared_ptr<const synth::PerformanceProject> shared_project(
    const dsp::SharedHandle<synth::PerformanceProject>& project) {
    auto holder = std::make_shared<const dsp::SharedHandle<synth::PerformanceProject>>(project.share());
    const synth::PerformanceProject& target = holder->get();
    return {std::move(holder), &target};
}

}  // namespace orrin::service
