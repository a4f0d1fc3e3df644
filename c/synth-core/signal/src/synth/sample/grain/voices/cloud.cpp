/*
 * Plays short overlapping grains from one prepared sample, giving one output frame for each call
 * of step. A call settles the settings, gate edges and scan position, lets spawn start at most one
 * grain, then has render mix and advance the live slots. The slot array never grows, so a birth
 * that finds no free slot is refused, not queued. Random draws come from one seeded state, and
 * window values go through memo_, which spawn prepares for each grain and render reads.
 */
#include "orrin/synth/sample/grain/voices/cloud.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/sample/region.hpp"

namespace orrin::synth {

namespace {

constexpr double kMaxSpeed = 1'000'000.0;

// A NaN or infinite rate becomes 48000, and the floor of 8000 keeps divisions by rate_ away from
// zero.
double output_rate(double rate) noexcept { return std::clamp(std::isfinite(rate) ? rate : 48000.0, 8000.0, 1536000.0); }

void saturating_add(std::uint64_t& counter, std::uint64_t amount) noexcept {
    // On overflow the builtin leaves the wrapped sum in counter, so the maximum has to be written
    // over it.
    if (__builtin_add_overflow(counter, amount, &counter)) counter = UINT64_MAX;
}

// Compensated (Kahan) accumulation.
void kahan_add(double& sum, double& compensation, double x) noexcept {
    const double y = x - compensation;
    const double t = sum + y;
    // What t gained minus what it should have gained is the rounding error, which the next call
    // takes off its x. Algebraic simplification by the compiler would reduce this to zero.
    compensation = (t - sum) - y;
    sum = t;
}

double wrap(double value, double period) noexcept {
    const double m = std::fmod(value, period);
    return m < 0.0 ? m + period : m;
}

GrainWindowSettings initial_settings() noexcept { return GrainWindowSettings{}; }

}  // namespace

// base_ratio_ reads the members sample_ and rate_, so the class must declare both ahead of it. A
// 44100 Hz sample at 48000 Hz output gives 0.91875 source frames per step at speed 1.
GrainCloud::GrainCloud(PreparedSampleHandle sample, GrainStorage storage, std::optional<GrainWindowTableHandle> table,
                       std::uint32_t seed_base, double sample_rate)
    : memo_(std::move(table), std::move(storage.memo), std::move(storage.cache), storage.layout.cache_mask),
      settings_(initial_settings()),
      sample_(std::move(sample)),
      slots_(std::move(storage.slots)),
      rate_(output_rate(sample_rate)),
      base_ratio_(static_cast<double>(sample_->source().sample_rate) / rate_),
      seed_base_(seed_base) {
    check(slots_.size() == storage.layout.capacity, "consumed grain storage layout");
    derive_random();
}

void GrainCloud::derive_random() noexcept {
    random_ = seed_base_ ^ seed_;
    // The xorshift in next_random maps zero to zero, so equal seeds, whose xor is zero, start from
    // 1 instead.
    if (random_ == 0) random_ = 1;
}

std::uint32_t GrainCloud::next_random() noexcept {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return random_;
}

// Live grains are dropped without a fade, and the random state is rewound, so each restart repeats
// the same draws until the seed changes.
void GrainCloud::restart_clock() noexcept {
    for (GrainSlot& s : slots_) s.active = false;
    active_ = 0;
    scan_phase_ = 0.0;
    accumulator_ = 0.0;
    compensation_ = 0.0;
    next_interval_ = 1.0;
    derive_random();
}

void GrainCloud::reset() noexcept {
    restart_clock();
    scan_position_ = 0.0;
    // Lets the next step take the position from the settings even while freeze is on.
    position_held_ = false;
}

// All seven values are drawn first, so a call moves the random state equally far whether or not a
// slot is free. The result is the wait until the next birth, as a multiple of the mean interval.
double GrainCloud::spawn() noexcept {
    const GrainWindowSettings& s = settings_;
    std::array<double, 7> u;
    for (double& x : u) x = static_cast<double>(next_random()) * 0x1p-32;
    const auto signed_draw = [&](std::size_t i) { return 2.0 * u[i] - 1.0; };

    // With a spread of at most 1, k stays between 0.25 and 1.75. Spread 0.4 and a draw of -0.5
    // give 0.85.
    const double k = signed_draw(0) * (double(s.grain_timing_spread) * 0.75) + 1.0;
    const double duration =
        std::clamp((signed_draw(1) * double(s.grain_size_spread) * 0.75 + 1.0) * double(s.grain_size), 1.0, 2000.0);
    const double p = std::clamp(signed_draw(2) * double(s.grain_position_spread) + scan_position_, 0.0, 1.0);
    double ratio = math::exp2(signed_draw(3) * double(s.grain_pitch_spread) / 1200.0);
    // The draw lies below 1, so a chance of 1 reverses each grain and a chance of 0 reverses none.
    if (u[4] < double(s.grain_reverse_chance)) ratio = -ratio;
    const double pan = std::clamp(signed_draw(5) * double(s.grain_pan_spread) + double(s.pan), -1.0, 1.0);
    const double gain = math::pow(10.0, double(s.grain_gain_spread) * signed_draw(6) / 20.0);

    const auto free_slot = std::find_if(slots_.begin(), slots_.end(), [](const GrainSlot& g) { return !g.active; });
    if (free_slot == slots_.end()) {
        // A refused birth still returns its interval, so the birth clock keeps its pace while the
        // slots are full.
        saturating_add(counters_.refused, 1);
        overflow_ = true;
        return k;
    }
    // A prepared sample always has frames, so the region always exists.
    const SampleRegion region = *SampleRegion::create(sample_->frames(), s.sample_start, s.sample_end);
    const double first = static_cast<double>(region.start);
    const double end = static_cast<double>(region.end);
    const double w = end - first - 1.0;

    GrainSlot& g = *free_slot;
    g.boundary_mode = s.grain_boundary_mode;
    g.region_start = first;
    g.position = p * w + first;
    g.offset = p * w;
    g.reflect_period = 0.0;
    // The meaning of limit depends on the mode, and render must read it the same way. For a region
    // of frames 100 to 200, end excluded, Wrap stores the length 100, Reflect the span 99 with
    // period 198, and the default the last frame 199.
    switch (static_cast<GrainBoundary>(s.grain_boundary_mode)) {
        case GrainBoundary::Wrap: g.limit = end - first; break;
        case GrainBoundary::Reflect:
            g.limit = w;
            g.reflect_period = 2.0 * w;
            break;
        default: g.limit = end - 1.0; break;
    }
    const double samples = std::ceil(duration * rate_ / 1000.0);
    g.window = GrainWindow::create(static_cast<std::uint64_t>(std::max(samples, 2.0)), s.grain_window_width,
                                   s.grain_window_skew, s.grain_window_shape);
    // The interval is the expected number of samples to the next birth, 48000 * 1 / 40 = 1200. A
    // triggered grain at rate 0 gives infinity, which turns off mask indexing in lookup.
    memo_.lookup(g.window, rate_ * k / double(s.rate));
    g.age = 0;
    g.ratio = ratio;
    g.gain = gain;
    // The squares of the two gains add up to 2 at any pan, so power stays constant: the centre
    // gives 1 and 1, hard right 0 and 1.414.
    g.pan_left = std::sqrt(1.0 - pan);
    g.pan_right = std::sqrt(1.0 + pan);
    g.active = true;
    saturating_add(counters_.births, 1);
    ++active_;
    return k;
}

std::pair<double, double> GrainCloud::render(double step) noexcept {
    // Reads first, eight or four grains at a time; a read depends only on its
    // own grain, so the sums below keep slot order.
    std::array<std::uint32_t, GrainStorageLayout::kMaxCapacity> live;
    std::array<dsp::SincFrame, GrainStorageLayout::kMaxCapacity> reads;
    std::size_t n = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].active) live[n++] = static_cast<std::uint32_t>(i);
    }
    std::size_t done = 0;
    const auto gather = [&]<std::size_t N>(std::array<double, N>& positions, std::array<double, N>& rates) {
        for (std::size_t j = 0; j < N; ++j) {
            const GrainSlot& g = slots_[live[done + j]];
            positions[j] = g.position;
            rates[j] = g.ratio * step;
        }
    };
    // Fifteen live grains are read as 8, then 4, then 3 single reads.
    while (n - done >= 8) {
        std::array<double, 8> positions, rates;
        gather(positions, rates);
        const auto out = sample_->read8(positions, rates);
        std::copy(out.begin(), out.end(), reads.begin() + static_cast<std::ptrdiff_t>(done));
        done += 8;
    }
    if (n - done >= 4) {
        std::array<double, 4> positions, rates;
        gather(positions, rates);
        const auto out = sample_->read4(positions, rates);
        std::copy(out.begin(), out.end(), reads.begin() + static_cast<std::ptrdiff_t>(done));
        done += 4;
    }
    for (; done < n; ++done) {
        const GrainSlot& g = slots_[live[done]];
        reads[done] = sample_->read(g.position, g.ratio * step);
    }

    // Both routes yield the same window values, so crossing this count changes the cost and not
    // the sound.
    const bool use_cache = n > 3;
    double left = 0.0, right = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        GrainSlot& g = slots_[live[j]];
        const double gs = g.ratio * step;
        const double w = memo_.value(g.window, g.age, use_cache);
        left += double(reads[j].left) * w * g.gain * g.pan_left;
        right += double(reads[j].right) * w * g.gain * g.pan_right;

        const double first = g.region_start;
        switch (static_cast<GrainBoundary>(g.boundary_mode)) {
            case GrainBoundary::Wrap: g.position = first + wrap(g.position + gs - first, g.limit); break;
            case GrainBoundary::Reflect:
                // A region of one frame has a period of 0, for which fmod would return NaN.
                if (g.limit > 0.0) {
                    g.offset = wrap(g.offset + gs, g.reflect_period);
                    g.position = g.offset <= g.limit ? first + g.offset : first + g.reflect_period - g.offset;
                } else {
                    g.position = first;
                }
                break;
            // The grain waits at the edge frame until its window runs out.
            default: g.position = std::clamp(g.position + gs, first, g.limit); break;
        }
        if (++g.age >= g.window.length) {
            g.active = false;
            --active_;
            saturating_add(counters_.completed, 1);
        }
    }
    return {left, right};
}

GrainCloudFrame GrainCloud::step(const GrainWindowSettings& settings, bool gate, bool trigger, double speed) noexcept {
    if (!(settings == settings_)) settings_ = GrainWindowSettings::sanitize(settings);
    const GrainWindowSettings& s = settings_;
    if (s.random_seed != seed_) {
        seed_ = s.random_seed;
        derive_random();
    }
    const bool restart = start_request_ || (gate && !last_gate_);
    const bool rising_trigger = trigger && !last_trigger_;
    start_request_ = false;
    last_gate_ = gate;
    last_trigger_ = trigger;

    if (restart && s.retrigger) {
        // Must come before restart_clock, which sets active_ to zero.
        saturating_add(counters_.cut, active_);
        restart_clock();
        scan_position_ = s.position;
        position_held_ = true;
    } else if (!(s.freeze && position_held_)) {
        scan_position_ = s.position;
        // A zero phase skips the wrap, which would turn a position of 1.0 into 0.0.
        if (scan_phase_ != 0.0) scan_position_ = wrap(double(s.position) + scan_phase_, 1.0);
        position_held_ = true;
    }

    overflow_ = false;
    // A trigger starts a grain even at rate 0 or with the gate low, while a gate start needs a
    // positive rate.
    if (rising_trigger || (restart && s.rate > 0.0f)) {
        accumulator_ = 0.0;
        compensation_ = 0.0;
        next_interval_ = spawn();
    } else if (gate) {
        kahan_add(accumulator_, compensation_, double(s.rate) / rate_);
        // One test per step is enough: the accumulator gains at most 1000 / 8000 = 0.125, and an
        // interval is never below 0.25.
        if (accumulator_ >= next_interval_) {
            // Subtracting the interval keeps the overshoot, so the mean birth rate does not drift.
            kahan_add(accumulator_, compensation_, -next_interval_);
            next_interval_ = spawn();
        }
    }

    if (!s.freeze) scan_phase_ = wrap(scan_phase_ + double(s.scan_rate) / rate_, 1.0);

    const double step = std::isfinite(speed) ? std::clamp(speed, -kMaxSpeed, kMaxSpeed) * base_ratio_ : 0.0;
    const auto [left, right] = render(step);
    // active_ is read after render, so a grain that ended in this step is no longer counted.
    return GrainCloudFrame{active_, scan_position_, static_cast<float>(left), static_cast<float>(right), overflow_};
}

// Copies the whole playing state, random state and edge history included, into the existing slots.
// A new state member has to be added here, or the copy will play on differently.
void GrainCloud::copy_from(const GrainCloud& other) noexcept {
    check(slots_.size() == other.slots_.size(), "grain cloud slot counts differ");
    memo_.copy_from(other.memo_);
    std::copy(other.slots_.begin(), other.slots_.end(), slots_.begin());
    settings_ = other.settings_;
    sample_ = other.sample_;
    rate_ = other.rate_;
    base_ratio_ = other.base_ratio_;
    accumulator_ = other.accumulator_;
    compensation_ = other.compensation_;
    next_interval_ = other.next_interval_;
    scan_phase_ = other.scan_phase_;
    scan_position_ = other.scan_position_;
    counters_ = other.counters_;
    active_ = other.active_;
    seed_base_ = other.seed_base_;
    seed_ = other.seed_;
    random_ = other.random_;
    position_held_ = other.position_held_;
    start_request_ = other.start_request_;
    last_gate_ = other.last_gate_;
    last_trigger_ = other.last_trigger_;
    overflow_ = other.overflow_;
}

std::pair<bool, double> GrainCloud::cache_covers(std::uint64_t capacity, const GrainWindowSettings& settings,
                                                 double sample_rate) noexcept {
    const GrainWindowSettings s = GrainWindowSettings::sanitize(settings);
    if (s.grain_timing_spread != 0.0f || s.grain_size_spread != 0.0f || !(s.rate > 0.0f)) return {false, 0.0};
    const auto layout = GrainStorageLayout::create(capacity);
    check(layout.has_value(), "compiled grain capacity is valid");
    // Applies the mask test of GrainWindowMemo::lookup with capacity as the number of windows: 16
    // grains at 48000 Hz and 40 births a second need 19200 entries.
    const double span = output_rate(sample_rate) * static_cast<double>(capacity) / double(s.rate);
    return {static_cast<double>(layout->cache_size) >= span, span};
}

}  // namespace orrin::synth
