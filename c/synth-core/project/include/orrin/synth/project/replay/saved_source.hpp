// The identity of what a graph replay plays: a token made once per replay,
// the saved project it plays now and how many control revisions it took.
#pragma once

#include <cstdint>
#include <memory>

namespace orrin::synth {

class PerformanceProject;

struct SavedSource {
    // Two replays are the same exactly when they share this token.
    std::shared_ptr<const void> source_owner;
    std::shared_ptr<const PerformanceProject> owners;
    std::uint64_t revision = 0;

    // A fresh token, the project in a new shared holder, revision 0.
    static SavedSource create(PerformanceProject project);
};

}  // namespace orrin::synth
