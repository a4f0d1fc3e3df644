/*
 * Exports performance projects to WAV files and checks the sound, the exact bytes and what is left
 * on disk when an export fails. The projects come from a stored fixture, a mixed scene built here,
 * or the shared replay helpers with special instruments. Exported files are either decoded again
 * to inspect their samples or compared as raw bytes, by digest or with another export. The fixture
 * class gives each test a folder of its own, while the processor tier test shares one folder
 * between a parent and its child processes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <vector>

#include "orrin/base/cpu/features.hpp"
#include "orrin/codec/audio/decode.hpp"
#include "orrin/fft/prepared/fft.hpp"
#include "orrin/synth/instruments/models/fm.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/project/export/performance_wav.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/testing/cpu_tiers.hpp"
#include "orrin/testing/render_digest.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using namespace replay_test;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const fs::path kPhrase = fs::path(orrin::testing::build_path(ORRIN_SYNTH_TEST_DATA)) / "phrase.bnproj";
constexpr std::uint64_t kPhraseFrames = 24000;

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison.
Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes can be read
    // back as soon as the function returns. Existing content is replaced.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One additive track of single sine partials sounding A4 and E5 together
// for 20000 frames of a 24000-frame take.
PerformanceProject phrase_project() {
    AdditiveConfig sine;
    sine.partial_count = 1;
    sine.inharmonicity = 0.0f;
    sine.gain = 1.0f;
    SceneDescription d;
    d.tracks = {SceneTrack{InstrumentSpec{sine, 4}, std::nullopt, 1.0f}};
    SavedScene scene = *SavedScene::capture(48000, std::move(d), SceneEngineConfig{});
    // Keys 69 and 76 are 440 Hz and 659.26 Hz in equal temperament, the two peaks that the
    // spectrum test looks for.
    const Take take =
        take_of(kPhraseFrames, {{note_on(69), 0}, {note_on(76), 0}, {note_off(69), 20000}, {note_off(76), 20000}});
    return *PerformanceProject::create(std::move(scene), take, std::nullopt);
}

class PerformanceWavExport : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests apart when several processes run
        // them at the same time.
        dir_ = fs::temp_directory_path() / ("performance-wav-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // Runs after a failed assertion as well, so a failing test does not leave its files behind.
    void TearDown() override { fs::remove_all(dir_); }

    // Returns bare names in whatever order the file system lists them. The callers expect one file
    // or none, so the order does not matter to them.
    std::vector<fs::path> files() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename());
        return found;
    }

    fs::path dir_;
};

// The fixture is the project encoder's own output; ORRIN_WRITE_FIXTURES=1
// writes it anew after a deliberate format change.
TEST_F(PerformanceWavExport, ThePhraseFixtureIsWhatTheEncoderWrites) {
    const Bytes encoded = *phrase_project().encode();
    // Any value of the variable counts, since it is just tested for presence. The file is written
    // before it is read below, so in that mode the comparison confirms the write.
    if (std::getenv("ORRIN_WRITE_FIXTURES") != nullptr) write_bytes(kPhrase, encoded);
    EXPECT_EQ(read_bytes(kPhrase), encoded);
}

// The strongest bin of a Hann-windowed spectrum between two frequencies.
double peak_frequency(std::span<const float> samples, double low, double high) {
    // The caller must pass at least 16384 samples, because the loop below reads that many without
    // a check.
    constexpr std::size_t kSize = 16384;
    std::vector<double> re(kSize), im(kSize, 0.0);
    for (std::size_t i = 0; i < kSize; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSize);
        re[i] = samples[i] * hann;
    }
    fft::PreparedFft<double>(kSize).forward(re, im);
    // One bin is 48000 / 16384, about 2.93 Hz, so the result holds for audio at 48000 Hz and is
    // rounded to a bin. A 440 Hz tone peaks in bin 150 and comes back as 439.45.
    const double bin = 48000.0 / kSize;
    std::size_t best = 0;
    // Starting below zero means that the first bin is taken even in silence, when the result is
    // the low edge of the band. Callers therefore have to rule out silence themselves.
    double best_power = -1.0;
    for (auto k = static_cast<std::size_t>(low / bin); k <= static_cast<std::size_t>(high / bin); ++k) {
        const double power = re[k] * re[k] + im[k] * im[k];
        if (power > best_power) {
            best_power = power;
            best = k;
        }
    }
    return static_cast<double>(best) * bin;
}

TEST_F(PerformanceWavExport, RendersTheFixtureToTheTakesFramesAtItsNotes) {
    const Bytes file = read_bytes(kPhrase);
    auto project = PerformanceProject::decode(file);
    ASSERT_TRUE(project.has_value()) << project.error().message();
    const fs::path target = dir_ / "phrase.wav";
    auto exported = export_performance_wav(target, *project);
    ASSERT_TRUE(exported.has_value()) << exported.error().message();

    codec::DecodeLimits limits = codec::DecodeLimits::long_import();
    auto pcm = codec::decode_audio_file(target, limits);
    ASSERT_TRUE(pcm.has_value()) << pcm.error().message();
    const pcm::PcmBuffer read = pcm->to_interleaved();
    ASSERT_EQ(read.channels(), 2u);
    // The samples are interleaved, so 24000 stereo frames give 48000 values, and the left channel
    // is at the even indices.
    ASSERT_EQ(read.samples.size(), 2 * kPhraseFrames);
    EXPECT_EQ(read.sample_rate, 48000u);
    std::vector<float> left;
    for (std::size_t i = 0; i < kPhraseFrames; ++i) left.push_back(read.samples[2 * i]);
    float loudest = 0.0f;
    for (const float s : left) loudest = std::max(loudest, std::fabs(s));
    // Rules out a silent file, for which the peak search would still return a frequency.
    EXPECT_GT(loudest, 0.01f);

    // 2.9 Hz bins: each note's fundamental is the strongest in its band.
    const auto sounding = std::span<const float>(left).subspan(2048);
    // The analysed window covers frames 2048 to 18432. It skips the onset of the notes and ends
    // before they are released at 20000. The bands meet at 550 Hz, between the two notes, so
    // neither peak can be taken for the other.
    EXPECT_NEAR(peak_frequency(sounding, 300.0, 550.0), 440.0, 3.0);
    EXPECT_NEAR(peak_frequency(sounding, 550.0, 800.0), 659.26, 3.0);

    const fs::path again = dir_ / "again.wav";
    // A second export of the same project has to match byte for byte, so nothing in the file may
    // depend on its name or on when it was written.
    ASSERT_TRUE(export_performance_wav(again, *project));
    EXPECT_EQ(read_bytes(again), read_bytes(target));
}

// Three real instruments (a modular factory patch, a sequenced FM track and
// a subtractive one) at their own gains under a master gain, played for
// 36000 frames: the mix, the sequencer and the master stage in one file.
PerformanceProject mixed_project() {
    auto warm = compile::compile_patch(presets::warm_poly(), nullptr, nullptr);
    EXPECT_TRUE(warm) << warm.error().message();
    // This sequence is what plays the FM track: the take's commands below address tracks 0 and 2
    // and leave track 1 alone.
    const std::vector<ScheduledNote> sequence = {
        {0, 12000, 0.0f, 0.7f, 48}, {12000, 6000, 25.0f, 0.5f, 55}, {24000, 9000, 0.0f, 0.9f, 52}};
    SceneDescription d;
    d.tracks = {SceneTrack{InstrumentSpec{ModularInstrumentSpec{*warm}, 4}, std::nullopt, 0.8f},
                SceneTrack{InstrumentSpec{default_fm_config(), 4}, sequence, 0.6f},
                SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}};
    d.master_gain = 0.75f;
    SavedScene scene = *SavedScene::capture(48000, std::move(d), SceneEngineConfig{});
    const auto on = [](std::uint8_t track, std::uint8_t key, float velocity) -> EngineCommand {
        return command::Note{track, note_command::NoteOn{key, 0.0f, velocity}};
    };
    const auto off = [](std::uint8_t track, std::uint8_t key) -> EngineCommand {
        return command::Note{track, note_command::NoteOff{key}};
    };
    // Frame 6001 is odd, so that note starts inside a block for any even block length, and not on
    // a boundary. The commands are listed in frame order.
    const Take take = take_of(36000, {{on(0, 60, 0.9f), 0},
                                      {on(0, 67, 0.6f), 6001},
                                      {on(2, 72, 0.8f), 10000},
                                      {off(0, 60), 20000},
                                      {off(2, 72), 26000},
                                      {off(0, 67), 30000}});
    return *PerformanceProject::create(std::move(scene), take, std::nullopt);
}

// The exported files keep every byte: the fixture's phrase and the mixed
// project above.
TEST_F(PerformanceWavExport, ExportedFilesKeepTheirBytes) {
    // The digests cover the whole file, header included. Changing the stored phrase or any setting
    // of the mixed project changes them just as a change in rendering does.
    const struct {
        const char* name;
        PerformanceProject project;
        std::uint64_t digest;
    } cases[] = {
        {"phrase", *PerformanceProject::decode(read_bytes(kPhrase)), 11609857248627843841ull},
        {"mixed", mixed_project(), 3604393603893100329ull},
    };
    for (const auto& c : cases) {
        const fs::path target = dir_ / (std::string(c.name) + ".wav");
        ASSERT_TRUE(export_performance_wav(target, c.project)) << c.name;
        const std::uint64_t got = orrin::testing::digest(read_bytes(target));
        // The message prints the new digest with its suffix, ready to be put into the table after
        // an intended change.
        EXPECT_EQ(got, c.digest) << c.name << ": " << got << "ull";
    }
}

// Kernel tiers are chosen once per process, so each tier exports in a fresh
// child process whose features are narrowed before anything runs; the
// children write into the parent's folder, named through the environment.
TEST(PerformanceWavExportTiers, GiveTheSameBytesOnEveryProcessorTier) {
    // In this style the child runs the test binary afresh and enters this test from the top, so no
    // kernel choice is inherited from the parent. A plain fork would carry over whatever the
    // parent had already chosen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr const char* kFolder = "ORRIN_TIER_EXPORT_DIR";
    // A child finds the variable set and uses the parent's folder. Without this check it would
    // make one under its own process id, and the parent would not find the file.
    if (std::getenv(kFolder) == nullptr) {
        const fs::path made = fs::temp_directory_path() / ("performance-wav-tiers-" + std::to_string(::getpid()));
        fs::create_directories(made);
        ::setenv(kFolder, made.c_str(), 1);
    }
    const fs::path dir = std::getenv(kFolder);
    const std::vector<std::uint8_t> tiers = orrin::testing::cpu_tiers();
    for (const std::uint8_t tier : tiers) {
        // The tier is stored before anything is rendered, because the kernels are picked on first
        // use. The exit code carries the result of the export back to the parent.
        EXPECT_EXIT(
            {
                cpu_detail::g_features.store(tier);
                const Bytes file = read_bytes(kPhrase);
                const bool ok =
                    export_performance_wav(dir / (std::to_string(tier) + ".wav"), *PerformanceProject::decode(file))
                        .has_value();
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << int{tier};
    }
    // The parent exports with its own features, as the narrowing above happens in the children
    // alone. Its file is the reference for all the tiers.
    const Bytes file = read_bytes(kPhrase);
    ASSERT_TRUE(export_performance_wav(dir / "widest.wav", *PerformanceProject::decode(file)));
    const Bytes widest = read_bytes(dir / "widest.wav");
    // A child that failed to export leaves no file, which reads as empty and so fails here too.
    for (const std::uint8_t tier : tiers)
        EXPECT_EQ(read_bytes(dir / (std::to_string(tier) + ".wav")), widest) << int{tier};
    // This test does not use the fixture class and has to clean up itself. Unsetting the variable
    // lets a repeated run in the same process make a new folder.
    fs::remove_all(dir);
    ::unsetenv(kFolder);
}

TEST_F(PerformanceWavExport, AFailedRenderLeavesTheTargetAsItWas) {
    // The instrument's staged render stops the engine in the second block,
    // after the writer has taken the first.
    ReplayServices stopping;
    stopping.instruments = [](const InstrumentSpec&) -> InstrumentBuilder {
        return [](const dsp::SynthesisBudget*, float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            auto level = std::make_unique<Level>(0.125f, false);
            level->staged = std::make_unique<Staged>();
            // Frame 1500 lies within the 3000 frames of the take, so the export is stopped with
            // part of the audio already written.
            level->staged->fire_at = 1500;
            return level;
        };
    };
    const fs::path target = dir_ / "take.wav";
    // Known content in the target lets the test tell an untouched file from one that was
    // truncated, replaced or deleted.
    write_bytes(target, {'o', 'l', 'd'});
    auto failed = export_performance_wav(target, plain_project(take_of(3000, {{note_on(60), 10}})), stopping);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "DSP rendering stopped after a committed frame and command prefix");
    EXPECT_EQ(read_bytes(target), (Bytes{'o', 'l', 'd'}));
    // The target is the one file left, so a failed export has to remove any working file it made
    // beside it.
    EXPECT_EQ(files(), std::vector<fs::path>{"take.wav"});
}

TEST_F(PerformanceWavExport, NonFiniteInstrumentOutputLeavesTheFileSilent) {
    // The engine's soft clip turns NaN into silence before the writer, whose
    // own refusal of non-finite blocks is never reached from a replay.
    ReplayServices nan_services;
    nan_services.instruments = [](const InstrumentSpec&) -> InstrumentBuilder {
        return [](const dsp::SynthesisBudget*, float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<Level>(std::numeric_limits<float>::quiet_NaN(), false);
        };
    };
    const fs::path target = dir_ / "take.wav";
    ASSERT_TRUE(export_performance_wav(target, plain_project(take_of(3000, {{note_on(60), 10}})), nan_services));
    auto pcm = codec::decode_audio_file(target, codec::DecodeLimits::long_import());
    ASSERT_TRUE(pcm.has_value());
    // 3000 stereo frames make 6000 values. NaN equals nothing, so one that got through would fail
    // this comparison.
    EXPECT_EQ(pcm->samples, std::vector<float>(6000, 0.0f));
}

TEST_F(PerformanceWavExport, RefusesATakeTooLongForTheFileBeforeWriting) {
    const fs::path target = dir_ / "long.wav";
    // The take is one frame over the limit and has no commands, so its length alone is the reason
    // for the refusal.
    auto refused = export_performance_wav(target, plain_project(take_of(kMaxExportFrames + 1, {})));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "Performance exceeds the stereo float WAV size limit");
    // The folder has to be empty: the length is checked before the target or any working file is
    // created.
    EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace orrin::synth
