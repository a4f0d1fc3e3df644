// MPE on a factory-built modular pool: each member channel's note keeps its
// own pitch, bend and release; the spectrum shows which note went where.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "factory_tracks.hpp"
#include "orrin/fft/prepared/fft.hpp"

namespace orrin::synth {
namespace {

using namespace factory_tracks;
using midi::ChannelKind;
using midi::ChannelMessage;

constexpr std::size_t kWindow = 32768;  // 1.46 Hz bins at 48 kHz
constexpr double kRate = 48000.0;
// warm_poly's two saws sit 7 cents either side of the note; the strongest
// bin may be either one.
constexpr double kDetune = 0.006;

struct Spectrum {
    std::vector<double> magnitude;

    // Of the last kWindow samples, Hann-windowed.
    explicit Spectrum(std::span<const float> samples) {
        const std::span<const float> tail = samples.last(kWindow);
        std::vector<double> re(kWindow), im(kWindow, 0.0);
        for (std::size_t i = 0; i < kWindow; ++i) {
            re[i] = double(tail[i]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(kWindow)));
        }
        fft::PreparedFft<double>(kWindow).forward(re, im);
        magnitude.resize(kWindow / 2);
        for (std::size_t k = 0; k < kWindow / 2; ++k) magnitude[k] = std::hypot(re[k], im[k]);
    }

    // The strongest bin between lo and hi Hz, refined by a parabola through
    // its neighbours: (frequency, magnitude).
    std::pair<double, double> peak(double lo, double hi) const {
        const double bin = kRate / double(kWindow);
        std::size_t best = std::size_t(std::ceil(lo / bin));
        for (std::size_t k = best; double(k) * bin <= hi; ++k) {
            if (magnitude[k] > magnitude[best]) best = k;
        }
        const double a = magnitude[best - 1], b = magnitude[best], c = magnitude[best + 1];
        const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
        return {(double(best) + offset) * bin, b};
    }
};

TimedCommand midi_at(ChannelKind kind, std::uint8_t channel, std::uint8_t a, std::uint8_t b, std::uint64_t frame) {
    return {command::Midi{0, ChannelMessage::make(kind, channel, a, b)}, frame};
}

// A lower zone of 7 members on a warm poly pool of 8 voices: member 1 plays
// key 57, member 2 key 64. A full bend of member 1 moves its note 48
// semitones either way and leaves the other alone; control 123 on member 1
// releases only its note.
TEST(FactoryMpe, MemberNotesBendAndReleaseOnTheirOwnChannels) {
    // The upper zone is unused; its track must still be its own.
    auto hosted = Engine::with_midi_inputs(engine_of({warm_poly(8), warm_poly(1)}), {MpeInputConfig{7, 0, 0, 0, 1}});
    ASSERT_TRUE(hosted) << hosted.error().message();
    Engine engine = std::move(*hosted);
    std::uint64_t at = 0;
    Rendered out;
    const auto phase = [&](std::vector<TimedCommand> commands) {
        for (TimedCommand& c : commands) c.frame = at;
        render(engine, at, 8192 + kWindow, commands, out);
        return Spectrum(out.left);
    };

    const Spectrum both =
        phase({midi_at(ChannelKind::NoteOn, 1, 57, 100, 0), midi_at(ChannelKind::NoteOn, 2, 64, 100, 0)});
    EXPECT_EQ(engine.telemetry()->midi_input(0).active_notes, 2u);
    EXPECT_NEAR(both.peak(150, 280).first, 220.0, 220.0 * kDetune);
    EXPECT_NEAR(both.peak(280, 400).first, 329.63, 329.63 * kDetune);
    const double upper_level = both.peak(280, 400).second;

    const Spectrum up = phase({midi_at(ChannelKind::PitchBend, 1, 0x7F, 0x7F, 0)});
    // 16383 is 8191/8192 of the 48 semitones.
    EXPECT_NEAR(up.peak(3300, 3750).first, 3520.0, 3520.0 * kDetune);
    EXPECT_LT(up.peak(200, 240).second, 0.05 * upper_level) << "nothing is left at 220 Hz";
    EXPECT_NEAR(up.peak(280, 400).first, 329.63, 329.63 * kDetune);
    EXPECT_GT(up.peak(280, 400).second, 0.5 * upper_level);

    const Spectrum down = phase({midi_at(ChannelKind::PitchBend, 1, 0, 0, 0)});
    EXPECT_NEAR(down.peak(8, 60).first, 13.75, 1.0);
    EXPECT_LT(down.peak(3300, 3750).second, 0.05 * upper_level);
    EXPECT_NEAR(down.peak(280, 400).first, 329.63, 329.63 * kDetune);

    const Spectrum released = phase({midi_at(ChannelKind::ControlChange, 1, 123, 0, 0)});
    EXPECT_LT(released.peak(8, 60).second, 0.01 * down.peak(8, 60).second) << "member 1 fell silent";
    EXPECT_NEAR(released.peak(280, 400).first, 329.63, 329.63 * kDetune);
    EXPECT_GT(released.peak(280, 400).second, 0.5 * upper_level) << "member 2 still sounds";

    phase({midi_at(ChannelKind::NoteOff, 2, 64, 0, 0)});
    EXPECT_FALSE(engine.track_is_busy(0));
    EXPECT_EQ(engine.telemetry()->midi_input(0).active_notes, 0u);
    EXPECT_TRUE(all_finite(out.left));
}

}  // namespace
}  // namespace orrin::synth
