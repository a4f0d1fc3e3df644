// The plucked-string instruments across the keyboard: pinned renders of keys
// whose loop design was already stable, and every key's spectrum and decay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "orrin/synth/instruments/guitar/guitar_string.hpp"
#include "orrin/synth/instruments/guitar/guitar_synth.hpp"
#include "orrin/synth/instruments/models/pluck.hpp"
#include "render_digest.hpp"

namespace orrin::synth {
namespace {

using testing_render::digest;

constexpr float kPluckedRate = 48000.0f;

enum class Model { Pluck, Guitar, GuitarString };

std::unique_ptr<Instrument> build(Model model) {
    switch (model) {
        case Model::Pluck: return std::make_unique<PluckInstrument>(PluckConfig{}, 1, kPluckedRate);
        case Model::Guitar: return std::make_unique<GuitarInstrument>(default_guitar_config(), 1, kPluckedRate);
        case Model::GuitarString:
            return std::make_unique<GuitarStringInstrument>(
                GuitarStringConfig{
                    .guitar = default_guitar_config(), .base_open_midi = 40, .capo = 0, .string_index = 0},
                kPluckedRate);
    }
    return nullptr;
}

// Left channel of one note at velocity 0.8, rendered in 512-frame blocks; a
// note off after `held` frames when that is below `frames`.
std::vector<float> play(Model model, std::uint8_t key, std::size_t frames, std::size_t held) {
    const auto inst = build(model);
    inst->note_on(key, 0.0f, 0.8f);
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += 512) {
        if (at == held) inst->note_off(key);
        const std::size_t n = std::min<std::size_t>(512, frames - at);
        inst->render(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    return left;
}

// Keys whose loop gain never let any frequency grow: their renders (held a
// quarter second, then released) keep every bit.
TEST(PluckedKeys, StableLoopsRenderAsPinned) {
    struct Case {
        Model model;
        std::uint8_t key;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {Model::Pluck, 28, 18306938718108298022ull},        {Model::Pluck, 45, 6882583371420154559ull},
        {Model::Pluck, 69, 10162809140600458560ull},        {Model::Pluck, 83, 17797001998199308207ull},
        {Model::Guitar, 28, 445074644246179862ull},         {Model::Guitar, 45, 14925047876201649862ull},
        {Model::Guitar, 69, 5772927734508724288ull},        {Model::Guitar, 83, 4302703163663655505ull},
        {Model::GuitarString, 40, 2809045456560452601ull},  {Model::GuitarString, 52, 15441569172053672190ull},
        {Model::GuitarString, 64, 16447242411252363029ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digest(play(c.model, c.key, 24000, 12288)), c.digest)
            << "model " << int(c.model) << " key " << int(c.key);
    }
}

using Complex = std::complex<double>;

void fft(std::vector<Complex>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const Complex step = std::polar(1.0, -2.0 * std::numbers::pi / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            Complex w = 1.0;
            for (std::size_t j = 0; j < len / 2; ++j, w *= step) {
                const Complex u = a[i + j];
                const Complex v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
            }
        }
    }
}

// Sine amplitudes of a Hann-windowed stretch, zero padded to `size` bins.
struct Spectrum {
    std::vector<double> amplitude;
    double bin_hz = 0.0;

    Spectrum(std::span<const float> x, std::size_t size)
        : amplitude(size / 2), bin_hz(double(kPluckedRate) / double(size)) {
        std::vector<Complex> a(size);
        double sum = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(x.size() - 1));
            sum += w;
            a[i] = double(x[i]) * w;
        }
        fft(a);
        for (std::size_t k = 0; k < amplitude.size(); ++k) amplitude[k] = 2.0 * std::abs(a[k]) / sum;
    }
    // Largest amplitude between two frequencies, and its bin.
    std::pair<double, std::size_t> peak(double from_hz, double to_hz) const {
        std::pair<double, std::size_t> best{0.0, 0};
        const auto lo = std::size_t(std::max(from_hz / bin_hz, 1.0));
        const auto hi = std::min(std::size_t(to_hz / bin_hz), amplitude.size() - 1);
        for (std::size_t k = lo; k <= hi; ++k) best = std::max(best, {amplitude[k], k});
        return best;
    }
};

// Frequency of the spectral peak near `hz`, refined on the windowed DTFT by
// golden-section search.
double refine(std::span<const float> x, double hz, double width) {
    std::vector<double> windowed(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        windowed[i] = double(x[i]) * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(x.size() - 1)));
    }
    const auto level = [&](double f) {
        Complex acc = 0.0;
        const Complex step = std::polar(1.0, -2.0 * std::numbers::pi * f / double(kPluckedRate));
        Complex turn = 1.0;
        for (std::size_t i = 0; i < windowed.size(); ++i, turn *= step) acc += windowed[i] * turn;
        return std::abs(acc);
    };
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = hz - width, b = hz + width;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = level(c), fd = level(d);
    for (int i = 0; i < 24; ++i) {
        if (fc > fd) {
            b = d, d = c, fd = fc;
            c = b - g * (b - a), fc = level(c);
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a), fd = level(d);
        }
    }
    return 0.5 * (a + b);
}

// A held note at velocity 0.8: its left channel from the start until it is
// 60 dB below its loudest 10 ms (at least one second), the string's
// frequency and requested decay.
struct Note {
    std::vector<float> samples;
    double frequency = 0.0;
    double decay_s = 0.0;
    double quiet_at_s = 0.0;  // first 10 ms block 60 dB down
};

Note hold(Model model, std::uint8_t key) {
    const auto inst = build(model);
    inst->note_on(key, 0.0f, 0.8f);
    const PluckedString& string = model == Model::Pluck    ? static_cast<PluckInstrument&>(*inst).voice(0).string()
                                  : model == Model::Guitar ? static_cast<GuitarInstrument&>(*inst).voice(0).string()
                                                           : static_cast<GuitarStringInstrument&>(*inst).string();
    Note note{.samples = {}, .frequency = string.frequency(), .decay_s = string.decay()};
    const std::size_t block = 480;
    const auto limit = std::size_t(1.5 * note.decay_s * kPluckedRate) + block;
    double loudest = 0.0;
    std::vector<float> right(block);
    while (note.samples.size() < limit && (note.quiet_at_s == 0.0 || note.samples.size() < std::size_t(kPluckedRate))) {
        const std::size_t at = note.samples.size();
        note.samples.resize(at + block, 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        inst->render(std::span(note.samples).subspan(at, block), right);
        double sum = 0.0;
        for (std::size_t i = at; i < at + block; ++i) sum += double(note.samples[i]) * note.samples[i];
        loudest = std::max(loudest, sum);
        if (note.quiet_at_s == 0.0 && sum <= loudest * 1e-6) note.quiet_at_s = double(at + block) / kPluckedRate;
    }
    return note;
}

// Every key of the pluck and the guitar, and the guitar string's whole range.
// After the first 0.1 s nothing from 20 Hz to 0.8 × the fundamental comes
// within 20 dB of it (once the fundamental itself has died away, nothing
// there may stay within 60 dB of where it started); while the fundamental
// sounds it is within half a cent of the string's frequency; and the note is
// 60 dB down within 1.5 × its decay time.
TEST(PluckedKeys, EveryKeyKeepsItsPitchAndDiesAway) {
    struct Range {
        Model model;
        int first, last;
    };
    for (const Range& range :
         {Range{Model::Pluck, 21, 127}, Range{Model::Guitar, 21, 127}, Range{Model::GuitarString, 40, 64}}) {
        for (int key = range.first; key <= range.last; ++key) {
            SCOPED_TRACE("model " + std::to_string(int(range.model)) + " key " + std::to_string(key));
            const Note note = hold(range.model, std::uint8_t(key));
            EXPECT_GT(note.quiet_at_s, 0.0);
            EXPECT_LE(note.quiet_at_s, 1.5 * note.decay_s);

            const std::span<const float> all(note.samples);
            const double f0 = note.frequency;
            const Spectrum start(all.first(4800), 8192);
            const Spectrum rest(all.subspan(4800, 43200), 65536);
            const auto around = [&](const Spectrum& s) {
                const double width = std::max(0.03 * f0, 3.0 * s.bin_hz);
                return s.peak(f0 - width, f0 + width);
            };
            const double onset = around(start).first;
            const auto [fundamental, bin] = around(rest);
            const double low = rest.peak(20.0, 0.8 * f0).first;
            EXPECT_LE(low, std::max(0.1 * fundamental, 1e-3 * onset))
                << "low " << 20.0 * std::log10(low / onset) << " dB, fundamental "
                << 20.0 * std::log10(fundamental / onset) << " dB against the onset";
            if (fundamental > 1e-3 * onset) {
                const double pitch = refine(all.subspan(4800, 43200), double(bin) * rest.bin_hz, 2.0 * rest.bin_hz);
                EXPECT_NEAR(1200.0 * std::log2(pitch / f0), 0.0, 0.5);
            }
        }
    }
}

}  // namespace
}  // namespace orrin::synth
