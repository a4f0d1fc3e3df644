/*
 * Creates the work object of a phase source from a value-initialized heap area, the mode and the
 * resource block, checking the allocation first.
 */
#include "orrin/synth/phase_reconstruction/source/work.hpp"

#include "orrin/base/assert.hpp"

#include <new>

namespace orrin::synth {

PhaseSourceWork PhaseSourceWork::create(std::uint8_t mode, PhaseResourceBlock owner) {
    std::unique_ptr<PhaseSourceArea> area(new (std::nothrow) PhaseSourceArea{});
    check(area != nullptr, "phase source work area allocation");
    return PhaseSourceWork(mode, std::move(owner), std::move(area));
}

}  // namespace orrin::synth
