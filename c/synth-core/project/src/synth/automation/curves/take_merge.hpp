// Edits of a project's take as the bake makes them: base commands removed or
// rewritten in place, commands added with an order key, then merged into one
// chronological take and a new project.
#pragma once

#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/automation/curves/bake.hpp"

namespace orrin::synth {

class TakeMerge {
public:
    explicit TakeMerge(const PerformanceProject& base);

    std::uint64_t present() const noexcept { return present_; }
    std::uint64_t added() const noexcept { return added_.size(); }

    // Room for commands about to be pushed.
    void reserve(std::size_t added) { added_.reserve(added); }
    void remove(std::size_t k) noexcept;
    // Rewrites base command k; a removed slot counts again.
    Status<PerformanceProjectError> replace(std::size_t k, EngineCommand command);
    // Added at the frame, before every take command and replacement entry of
    // that frame; commands pushed at one frame keep their push order.
    Status<PerformanceProjectError> push(std::uint64_t frame, EngineCommand command);

    Result<PerformanceProject, PerformanceProjectError> compose() &&;

private:
    const PerformanceProject& base_;
    std::vector<std::optional<EngineCommand>> slots_;
    std::vector<BakedCommand> added_;
    std::uint64_t present_ = 0;
    bool dirty_ = false;
};

}  // namespace orrin::synth
