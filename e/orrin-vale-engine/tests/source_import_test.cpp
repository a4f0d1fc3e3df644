/*
 * Imports scales, keyboard mappings, tuning documents, audio and JSON frames from a scratch folder
 * and checks the patch that each one produces. An import takes a path, a kind of source and an
 * open edit transaction, and returns either a prepared edit or an error text. Most tests call it
 * directly; the last one runs it as a background job. Passing the patch from one import into the
 * next transaction shows what an import keeps from the sound and what it replaces.
 */
#include "orrin/service/performance/source_import.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <numbers>
#include <string>
#include <thread>

#include "orrin/codec/audio/wav.hpp"
#include "orrin/synth/modular/patch/tuning_json.hpp"
#include "performance_fixture.hpp"
#include "sound_fixtures.hpp"

namespace orrin::service {
namespace {

using namespace performance_test;
using SourceImports = ScratchFolder;
namespace sdt = sound_design::testing;
using synth::tuning::ScaleTuning;

// The 12 announces the number of pitch lines that follow, the last being the octave, 2/1. The
// third degree is an unusual 350 cents, and a later test changes it to get a different scale.
constexpr std::string_view kScale =
    "! test.scl\nStretched\n 12\n 100.0\n 200.0\n 350.0\n 400.0\n 500.0\n 600.0\n 700.0\n 800.0\n 900.0\n 1000.0\n "
    "1100.0\n 2/1\n";
// Key 62 is tuned to 392 Hz, which differs from the default of key 69 at 440 Hz, so a test can
// tell which mapping a sound has.
constexpr std::string_view kMapping = "! test.kbm\n0\n0\n127\n60\n62\n392.0\n0\n";

sound_design::EditTransaction import_design(const synth::Patch& patch = sdt::small_patch("design")) {
    // A deque does not move its elements when it grows at the end, so transactions handed out
    // earlier stay valid; a vector could move their sessions.
    static std::deque<sound_design::EditSession> sessions;  // the transaction's session must outlive it
    auto session = sound_design::EditSession::open(patch, 64, 134'217'728, sound_design::IdentityReservations::fresh(),
                                                   std::nullopt);
    EXPECT_TRUE(session) << session.error().message();
    sessions.push_back(std::move(*session));
    return sessions.back().begin("Import");
}

// Turns success into a text too, so an import that wrongly succeeds fails the comparison and shows
// up in the output.
std::string failure(const auto& result) { return result ? std::string("(success)") : result.error(); }

// A successful result may still hold no document when the edit changed nothing. Both cases are
// reported as failures, and the empty patch lets the calling test go on.
synth::Patch imported(const Result<sound_design::PreparedEdit, std::string>& result) {
    if (!result || !result->has_document()) {
        ADD_FAILURE() << (result ? "the import changed nothing" : result.error());
        return {};
    }
    return result->document()->patch()->document;
}

void write_text(const fs::path& path, std::string_view text) { write_bytes(path, Bytes(text.begin(), text.end())); }

TEST_F(SourceImports, TextSourcesAreRegularFilesWithinOneMebibyte) {
    EXPECT_EQ(failure(import_source(dir_, source_import::ScalaScale{}, import_design())),
              "Source must be a regular file");
    const fs::path fifo = dir_ / "pipe.scl";
    // No process writes to this pipe, so an ordinary blocking open for reading would hang here
    // instead of returning the error.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(failure(read_source_file(fifo)), "Source must be a regular file");

    const fs::path big = dir_ / "big.scl";
    write_text(big, std::string(kMaxSourceFileBytes + 1, ' '));
    EXPECT_EQ(failure(import_source(big, source_import::ScalaScale{}, import_design())),
              "Source exceeds 1048576 encoded bytes");
    // Exactly at the limit the file is still read in full; one byte more was refused above.
    write_text(big, std::string(kMaxSourceFileBytes, ' '));
    EXPECT_EQ(read_source_file(big)->size(), kMaxSourceFileBytes);

    write_text(big, "not a scale");
    EXPECT_TRUE(
        failure(import_source(big, source_import::ScalaScale{}, import_design())).starts_with("invalid tuning: "));
}

TEST_F(SourceImports, ScalesAndMappingsBuildTheSoundsTuning) {
    const fs::path scale = dir_ / "q.scl";
    const fs::path mapping = dir_ / "q.kbm";
    write_text(scale, kScale);
    write_text(mapping, kMapping);

    // Refused before the mapping is read: the path does not even exist.
    EXPECT_EQ(failure(import_source(dir_ / "missing.kbm", source_import::KeyboardMappingFile{}, import_design())),
              "Import a scale before its keyboard mapping");

    const synth::Patch scaled = imported(import_source(scale, source_import::ScalaScale{}, import_design()));
    const auto* tuning = std::get_if<ScaleTuning>(&scaled.tuning);
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(tuning->scale.intervals.size(), 12u);
    // The sound had no mapping of its own, so the import fills in the default one.
    EXPECT_EQ(tuning->mapping, default_keyboard_mapping());
    EXPECT_EQ(tuning->mapping.reference_key, 69);
    EXPECT_EQ(tuning->mapping.reference_hz, 440.0);
    EXPECT_EQ(tuning->mapping.first_key, 0);
    EXPECT_EQ(tuning->mapping.last_key, 127);

    // The mapping goes with the sound's scale; a new scale keeps the sound's mapping.
    const synth::Patch mapped =
        imported(import_source(mapping, source_import::KeyboardMappingFile{}, import_design(scaled)));
    const auto& remapped = std::get<ScaleTuning>(mapped.tuning);
    EXPECT_EQ(remapped.scale, tuning->scale);
    EXPECT_EQ(remapped.mapping.reference_key, 62);
    EXPECT_EQ(remapped.mapping.reference_hz, 392.0);
    std::string other(kScale);
    // Any other value would do, as long as the scale really differs. The mapping that survives
    // must then come from the sound and not from the file.
    other.replace(other.find("350.0"), 5, "300.0");
    write_text(scale, other);
    const synth::Patch rescaled = imported(import_source(scale, source_import::ScalaScale{}, import_design(mapped)));
    EXPECT_EQ(std::get<ScaleTuning>(rescaled.tuning).mapping, remapped.mapping);

    // The file still holds the changed scale, so the first one is written back before the
    // comparison with the earlier result.
    write_text(scale, kScale);
    // Importing both files in one step must give the same tuning as importing the scale and then
    // the mapping.
    const synth::Patch both = imported(import_source(scale, source_import::ScaleWithMapping{mapping}, import_design()));
    EXPECT_EQ(std::get<ScaleTuning>(both.tuning), remapped);

    const fs::path document = dir_ / "tuning.json";
    write_text(document, synth::tuning_document_to_json(both.tuning).value());
    EXPECT_EQ(imported(import_source(document, source_import::TuningDocument{}, import_design())).tuning, both.tuning);
    write_text(document, "{");
    EXPECT_NE(failure(import_source(document, source_import::TuningDocument{}, import_design())), "(success)");
}

TEST_F(SourceImports, AudioImportsAsASampleOrAWavetableWithinTheirLimits) {
    // Two seconds of mono at 48000 Hz: past the wavetable's frames, within a sample's.
    std::vector<float> tone(96000);
    // One sine period takes 256 samples, so every 256-point frame cut from the tone is a whole
    // cycle.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * i / 256);
    const fs::path wav = dir_ / "tone.wav";
    ASSERT_TRUE(codec::write_wav_f32(wav, pcm::PcmBuffer::with_channels(1, 48000, tone)));

    // 96000 samples at 256 points a frame would make 375 frames, which is refused; the same file
    // is accepted as a sample just below.
    EXPECT_NE(failure(import_source(wav, source_import::WavetableFromAudio{3, 256}, import_design())), "(success)");
    const synth::Patch sampled = imported(import_source(wav, source_import::AudioSample{3, 220.0f}, import_design()));
    ASSERT_EQ(sampled.samples.size(), 1u);
    EXPECT_EQ(sampled.samples[0].id, 3u);
    EXPECT_EQ(sampled.samples[0].pcm.size(), 96000u);
    EXPECT_EQ(sampled.samples[0].root_frequency, 220.0f);

    // Four periods of 256 points make a four-frame bank.
    tone.resize(1024);
    ASSERT_TRUE(codec::write_wav_f32(wav, pcm::PcmBuffer::with_channels(1, 48000, tone)));
    const synth::Patch table = imported(import_source(wav, source_import::WavetableFromAudio{5, 256}, import_design()));
    ASSERT_EQ(table.wavetables.size(), 1u);
    EXPECT_EQ(table.wavetables[0].frames.size(), 4u);

    const fs::path frames = dir_ / "frames.json";
    // Builds a single frame of 256 numbers: a zero, then 255 times 0.25.
    std::string lists = "[[0";
    for (int i = 1; i < 256; ++i) lists += ", 0.25";
    lists += "]]";
    write_text(frames, lists);
    const synth::Patch listed = imported(import_source(frames, source_import::JsonSource{7}, import_design()));
    ASSERT_EQ(listed.wavetables.size(), 1u);
    EXPECT_EQ(listed.wavetables[0].frames.at(0).size(), 256u);
    // A wrong shape is the edit's refusal; a wrong value the JSON reader's.
    write_text(frames, "[[0, 0.5]]");
    EXPECT_NE(failure(import_source(frames, source_import::JsonSource{7}, import_design())), "(success)");
    write_text(frames, "[[0, \"x\"]]");
    EXPECT_TRUE(
        failure(import_source(frames, source_import::JsonSource{1}, import_design())).starts_with("invalid type"));
}

// A spectral JSON document is frames of partial records, as objects or as
// arrays of their three numbers, each read as the binary32 it spells.
TEST_F(SourceImports, SpectralFramesFillASpectrumBankFromPartialRecords) {
    using synth::SpectralPartial;
    // The source names its frame type because the same JSON reader also fills wavetables, which is
    // what it does when no type is given.
    const source_import::JsonSource spectrum{4, source_import::JsonFrames::Spectrum};
    const fs::path frames = dir_ / "spectral-frames.json";
    write_text(frames,
               R"([[{"ratio": 1.0, "level": 0.1, "phase": 0.0}, {"ratio": 3.0, "level": 0.033333335, "phase": 0.0}],)"
               R"( [[1.0, -0.05, 0.125], {"ratio": 3.0, "level": 0.016666668, "phase": 0.125}]])");
    const synth::Patch added = imported(import_source(frames, spectrum, import_design()));
    ASSERT_EQ(added.spectra.size(), 1u);
    EXPECT_EQ(added.spectra[0].id, 4u);
    // The comparison is exact, so a level that is one float step away from the written number
    // would fail.
    const std::vector<std::vector<SpectralPartial>> expected = {{{1.0f, 0.1f, 0.0f}, {3.0f, 0.033333335f, 0.0f}},
                                                                {{1.0f, -0.05f, 0.125f}, {3.0f, 0.016666668f, 0.125f}}};
    EXPECT_EQ(added.spectra[0].frames, expected);
    EXPECT_TRUE(added.wavetables.empty());

    // The same slot again replaces the bank instead of adding a second one.
    write_text(frames, R"([[{"ratio": 2.0, "level": 0.5, "phase": 0.25}]])");
    // The transaction starts from the patch that already has a bank in slot 4. One bank with only
    // the new partial shows that nothing of the old frames was kept.
    const synth::Patch replaced = imported(import_source(frames, spectrum, import_design(added)));
    ASSERT_EQ(replaced.spectra.size(), 1u);
    EXPECT_EQ(replaced.spectra[0].frames, (std::vector<std::vector<SpectralPartial>>{{{2.0f, 0.5f, 0.25f}}}));

    // Only the beginning of each error is compared, which is enough to tell a wrong type from an
    // unknown or a missing field.
    struct Refused {
        const char* text;
        const char* starts;
    };
    for (const Refused& c : {
             Refused{"[[0.5, 0.25]]", "invalid type"},  // a wavetable's number lists
             Refused{R"([[{"ratio": 1.0, "level": 0.5, "phase": 0.0, "gain": 1.0}]])", "unknown field"},
             Refused{R"([[{"ratio": 1.0, "level": 0.5}]])", "missing field"},
             Refused{R"([[{"level": 0.5, "ratio": 1.0, "phase": "x"}]])", "invalid type"},
             Refused{R"({"frames": []})", "invalid type"},
         }) {
        write_text(frames, c.text);
        const std::string text = failure(import_source(frames, spectrum, import_design()));
        EXPECT_TRUE(text.starts_with(c.starts)) << c.text << " -> " << text;
    }
}

TEST_F(SourceImports, ConcurrentImportJobsPrepareTheDesignOrFail) {
    // The test waits at its end until the starter reports no active threads, so no job is still
    // running when the local objects go away.
    const auto starter = JobStarter::create(std::make_shared<WakeListener>());
    const fs::path scale = dir_ / "q.scl";
    write_text(scale, kScale);
    const auto run = [&](fs::path path) {
        // The transaction is created on the test's own thread before the job starts, which matters
        // because import_design() adds to an unguarded static list.
        auto job = spawn_source_import(starter, std::move(path), source_import::ScalaScale{}, import_design());
        while (!job.is_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // join() is called on an rvalue, so it uses up the job and hands over its result.
        return std::move(job).join();
    };
    auto prepared = run(scale);
    ASSERT_TRUE(prepared) << prepared.error();
    // The reference points into prepared, which therefore has to stay alive and unmoved while edit
    // is used.
    const auto& edit = std::get<outcome::DesignPrepared>(*prepared).edit;
    EXPECT_TRUE(std::holds_alternative<ScaleTuning>(edit.document()->patch()->document.tuning));
    // A refusal inside the job comes back through join() with the same text as a direct import.
    EXPECT_EQ(run(dir_).error(), "Source must be a regular file");
    while (starter->active_threads() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace orrin::service
