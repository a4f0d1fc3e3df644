// The plucked-string waveguide of the pluck, guitar and guitar-string
// instruments: a feedback delay line with a one-pole loss filter, a DC blocker
// and a first-order tuning allpass, excited by a filtered noise burst. The loop
// gain makes a note fall 60 dB in the decay time (sooner for the highest notes,
// as no frequency may gain around the loop); a running energy estimate
// tells the owners when a note has died away. Both buffers are sized for the
// lowest frequency at construction, so nothing allocates afterwards.
#pragma once

#include <cstdint>
#include <vector>

namespace orrin::synth {

class PluckedString {
public:
    // Replaces a zero seed so the xorshift generator never sticks at 0.
    static constexpr std::uint32_t kZeroSeed = 795749149u;

    // The rate is clamped to 8000..=384000 (48000 when not finite); the lowest
    // frequency to 5..=rate/8 (20 when not finite).
    PluckedString(std::uint32_t seed, float sample_rate, float lowest_hz);

    // Derives delay, allpass, DC blocker and loop gain from rate, frequency,
    // decay and damping. Owners call it after changing any of them.
    void design() noexcept;
    void set_decay(float seconds) noexcept {
        decay_s_ = seconds;
        design();
    }
    // The loss-filter coefficient (owners pass 0.6 × their damping).
    void set_damping(float damping) noexcept {
        damping_ = damping;
        design();
    }
    // New seed for the excitation noise; the generator restarts from it.
    void reseed(std::uint32_t seed) noexcept;

    // Sets the frequency (clamped to lowest..=rate/8), designs the loop and
    // adds a noise burst to what is already in it. Non-finite arguments count
    // as 220 Hz, 1, 0.8 and 0.2.
    void excite(float frequency, float amplitude, float brightness, float pick_position) noexcept;
    float tick() noexcept;
    // Silence: buffers and filter memories zero, noise back to its seed; the
    // design is kept.
    void reset() noexcept;

    std::size_t length() const noexcept { return delay_line_.size(); }
    float sample_rate() const noexcept { return sample_rate_; }
    float lowest() const noexcept { return lowest_; }
    float frequency() const noexcept { return frequency_; }
    float decay() const noexcept { return decay_s_; }
    float damping() const noexcept { return damping_; }
    std::uint32_t delay() const noexcept { return delay_; }
    float allpass_coefficient() const noexcept { return allpass_coef_; }
    float dc_pole() const noexcept { return dc_pole_; }
    float dc_gain() const noexcept { return dc_gain_; }
    float loop_gain() const noexcept { return loop_gain_; }
    float energy() const noexcept { return energy_; }
    std::uint32_t noise_seed() const noexcept { return noise_seed_; }
    // The comb offset of the last excitation, in samples.
    std::uint32_t pick_offset() const noexcept { return pick_offset_; }
    // Magnitude of the loss filter and DC blocker at a value x of sin²(w/2)
    // of the current design; the loop gain times M(sin²(w/2)) is the
    // per-period gain, and the design keeps the loop gain times M(x) below 1
    // for every x.
    float loop_magnitude(float x) const noexcept;
    const std::vector<float>& delay_line() const noexcept { return delay_line_; }

private:
    std::vector<float> delay_line_;
    std::vector<float> excitation_;
    std::uint64_t write_index_ = 0;
    float sample_rate_;
    float lowest_;
    std::uint32_t delay_ = 2;
    float frequency_;
    float decay_s_ = 2.5f;
    float damping_ = 0.21f;
    float loss_state_ = 0.0f;
    float dc_pole_ = 0.0f;
    float dc_gain_ = 0.0f;
    float dc_x1_ = 0.0f;
    float dc_y1_ = 0.0f;
    float allpass_coef_ = 0.0f;
    float allpass_x1_ = 0.0f;
    float allpass_y1_ = 0.0f;
    float loop_gain_ = 0.0f;
    float energy_coef_;
    float energy_ = 0.0f;
    std::uint32_t noise_state_;
    std::uint32_t noise_seed_;
    std::uint32_t pick_offset_ = 1;
};

}  // namespace orrin::synth
