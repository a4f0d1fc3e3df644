/*
 * Builds two separate PrefilterLaw values and stores 1 beside them when dsp::packed_level() is
 * nonzero at that moment, otherwise 0.
 */
#include "orrin/synth/modular/nodes/resources/moment_prefilter.hpp"

#include "orrin/dsp/enclosure/packed.hpp"

namespace orrin::synth {

PreparedMomentPrefilter PreparedMomentPrefilter::prepare() {
    return PreparedMomentPrefilter{{PrefilterLaw::create(), PrefilterLaw::create()},
                                   static_cast<std::uint8_t>(dsp::packed_level() != 0 ? 1 : 0)};
}

}  // namespace orrin::synth
