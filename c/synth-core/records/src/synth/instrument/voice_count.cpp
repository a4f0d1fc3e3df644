/*
 * Chooses how many voices an instrument gets, from its kind, the stored setting and the patch's
 * polyphony.
 */
#include "orrin/synth/instrument/voice_count.hpp"

#include <algorithm>

namespace orrin::synth {

std::uint64_t instrument_voice_count(InstrumentKind kind, std::uint64_t stored, bool polyphonic_patch) noexcept {
    std::uint64_t fallback = 16;
    switch (kind) {
        case InstrumentKind::GuitarString: return 1;
        case InstrumentKind::Modular:
            if (!polyphonic_patch) return 1;
            break;
        case InstrumentKind::Additive: fallback = 8; break;
        case InstrumentKind::Piano: fallback = 32; break;
        default: break;
    }
    // A stored 0 means the kind's fallback, such as 32 for Piano; the cap applies to both.
    return std::min(stored == 0 ? fallback : stored, kMaxInstrumentVoices);
}

}  // namespace orrin::synth
