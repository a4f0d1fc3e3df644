#include "orrin/synth/generation/excitation.hpp"

namespace orrin::synth {

float PluckedString::tick() noexcept {
    const std::size_t n = delay_line_.size();
    // The fractional read delay is always 0: the allpass does the fine tuning,
    // so the cubic read reduces to the stored sample.
    const std::size_t read = write_index_ >= delay_ ? write_index_ - delay_ : write_index_ + n - delay_;
    const float x = delay_line_[read];
    loss_state_ = damping_ * loss_state_ + (1.0f - damping_) * x;
    const float y = dc_pole_ * dc_y1_ + (loss_state_ - dc_x1_) * dc_gain_;
    dc_x1_ = loss_state_;
    dc_y1_ = y;
    const float z = (y - allpass_y1_) * allpass_coef_ + allpass_x1_;
    allpass_x1_ = y;
    allpass_y1_ = z;
    const float out = z * loop_gain_;
    delay_line_[write_index_] = out;
    if (++write_index_ == n) write_index_ = 0;
    energy_ += (out * out - energy_) * energy_coef_;
    return out;
}

}  // namespace orrin::synth
