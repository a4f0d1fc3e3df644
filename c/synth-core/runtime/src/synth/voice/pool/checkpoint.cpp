// Checkpoint copies of the pool's allocation bookkeeping.
#include <algorithm>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/synth/voice/pool/voice_pool.hpp"

namespace orrin::synth {

// Confirms that the four arrays of both pools are as long as this pool's voice list, which is what
// lets the copies below write without resizing.
bool VoicePool::same_bookkeeping_shape(const VoicePool& other) const noexcept {
    const std::size_t n = voices_.size();
    const auto fits = [n](const VoicePool& p) {
        return p.keys_.size() == n && p.identities_.size() == n && p.stamps_.size() == n && p.gates_.size() == n;
    };
    return other.voices_.size() == n && fits(*this) && fits(other);
}

// Copies the records into storage that this pool already has; the voices themselves are not
// copied. The counts are compared first so that a mismatch can be reported with both numbers.
void VoicePool::copy_bookkeeping_from(const VoicePool& other) noexcept {
    if (voices_.size() != other.voices_.size()) {
        stop("assertion failed: checkpoint voice counts must match (" + std::to_string(voices_.size()) + " vs " +
             std::to_string(other.voices_.size()) + ")");
    }
    check(same_bookkeeping_shape(other), "checkpoint bookkeeping must match the voice count");
    std::copy(other.keys_.begin(), other.keys_.end(), keys_.begin());
    std::copy(other.identities_.begin(), other.identities_.end(), identities_.begin());
    std::copy(other.stamps_.begin(), other.stamps_.end(), stamps_.begin());
    std::copy(other.gates_.begin(), other.gates_.end(), gates_.begin());
    // Has to travel with the stamps. With stamps up to 9 and a counter left at 3, the next note
    // would get 4 and look older than notes started before it.
    stamp_counter_ = other.stamp_counter_;
    no_same_key_reuse_ = other.no_same_key_reuse_;
    hold_ = other.hold_;
}

}  // namespace orrin::synth
