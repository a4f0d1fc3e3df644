// The source programs a prepared output publishes to its engine, with the
// status block the output's owner reads while they run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "orrin/synth/source_program/status.hpp"

namespace orrin::synth {

struct SourcePublication {
    std::array<std::shared_ptr<const SourceProgram>, 3> programs;
    std::shared_ptr<SourceProgramStatus> status;
    std::array<std::uint8_t, 16> request{};  // copied from the prepared output's request

    // Takes the handles over as they are; the status starts at zero.
    SourcePublication(std::array<std::shared_ptr<const SourceProgram>, 3> programs,
                      const std::array<std::uint8_t, 16>& request);
};

}  // namespace orrin::synth
