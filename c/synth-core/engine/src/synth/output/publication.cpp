/*
 * Assembles a source publication from three handed-over programs and a 16-byte request value,
 * giving it a fresh status object.
 */
#include "orrin/synth/output/publication.hpp"

#include <utility>

namespace orrin::synth {

SourcePublication::SourcePublication(std::array<std::shared_ptr<const SourceProgram>, 3> handed_over,
                                     const std::array<std::uint8_t, 16>& request_value)
    : programs(std::move(handed_over)), status(std::make_shared<SourceProgramStatus>()), request(request_value) {}

}  // namespace orrin::synth
