/*
 * Copies a probe observation into its single-precision form, narrowing the five numbers of each
 * row and passing identity and state fields through.
 */
#include "orrin/synth/observation/probe.hpp"

namespace orrin::synth {

ProbeObservation32 ProbeObservation::narrow() const noexcept {
    ProbeObservation32 out;
    out.identified = identified;
    out.note = note;
    out.releasing = releasing;
    out.note_changed = note_changed;
    for (std::size_t i = 0; i < kProbeRows; ++i) {
        const ProbeValueRow<double>& w = rows[i];
        // The casts round to the nearest representable float, so values that differ only slightly
        // as doubles can become equal here.
        out.rows[i] = {w.kind,
                       static_cast<float>(w.value),
                       static_cast<float>(w.minimum),
                       static_cast<float>(w.maximum),
                       static_cast<float>(w.base),
                       static_cast<float>(w.effective)};
    }
    out.activation = activation;
    out.quality = quality;
    out.slot = slot;
    out.key = key;
    return out;
}

}  // namespace orrin::synth
