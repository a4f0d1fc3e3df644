// The acceptance sets that go through the performance and MIDI windows, run
// as a user would: the built program creates a folder, then a fresh process
// replays it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation_reference_fixture.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"
#include "performance_fixture.hpp"
#include "program_run.hpp"

// Checks the acceptance commands from outside, by running the built program and comparing its exit
// status, output and files. The fixture gives each test its own temporary folder, which is also
// where the program runs. Most tests there create a set, replay it in a second process, then
// damage a file or reuse a folder and expect a refusal, so later steps depend on the files of
// earlier ones. The plain tests call the program's functions directly for clock records, MIDI
// scripts and the derived automation reference.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using SetRun = orrin::vale::testing::ProgramRun;

// A file that cannot be opened reads as an empty string, the same as an empty file. Tests that
// care about the difference ask `is_regular_file` first.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put_bytes(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a program run can read the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The compact form of a pretty record: the same members re-written.
std::string compact_of(const std::string& pretty) {
    auto doc = orrin::json::Document::parse(pretty);
    // The failure words are not JSON, so a record that does not parse cannot equal the line the
    // program printed.
    if (!doc) return "unparsed";
    orrin::json::Writer w(orrin::json::Layout::Compact);
    w.value(doc->root());
    auto text = std::move(w).finish();
    return text ? *text : "unwritten";
}

class PerformanceSets : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` writes the final name over the six X characters in place, so it needs this
        // writable string and not a constant.
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-sets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The program starts in `dir_`, so a relative argument such as "D" names a folder inside the
    // fixture's own.
    SetRun run(const std::vector<std::string>& args) {
        return orrin::vale::testing::run_program_in(dir_, orrin::testing::build_path(ORRIN_VALE_PROGRAM), args);
    }

    // The printed line is the compact form of the folder's record.
    void expect_published(const SetRun& r, const fs::path& record) {
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string pretty = file_bytes(record);
        // The two forms differ at the end as well: the file stops at its last brace, while the
        // printed line has exactly one newline after it.
        EXPECT_FALSE(pretty.ends_with('\n'));
        // A newline, two spaces and a quote show that the members are indented, so a file already
        // in compact form would fail here.
        EXPECT_NE(pretty.find("\n  \""), std::string::npos);
        EXPECT_EQ(r.out, compact_of(pretty) + "\n");
    }

    static orrin::json::Document record_of(const fs::path& path) {
        auto doc = orrin::json::Document::parse(file_bytes(path));
        EXPECT_TRUE(doc.has_value()) << path;
        return std::move(*doc);
    }

    // An absent member and one that is not a string give the same marker, so the comparison fails
    // with a readable value and nothing is dereferenced.
    static std::string text_of(const orrin::json::Document& doc, std::string_view key) {
        const auto v = doc.root().find(key);
        return v && v->is_string() ? std::string(v->string()) : std::string("<missing>");
    }
    // Gives the value as it is written in the JSON, so numbers and booleans are compared with text
    // such as "12" or "true", without a conversion that could round.
    static std::string raw_of(const orrin::json::Document& doc, std::string_view key) {
        const auto v = doc.root().find(key);
        return v ? std::string(v->raw()) : std::string("<missing>");
    }

    fs::path dir_;
};

TEST(MusicalClockRecord, WritesBitPatternsAndNullForAbsentFields) {
    // Doubles are written as the integer value of their 64 bits. For example 120.0 is
    // 0x405E000000000000, which is 4638144666238189568. This keeps -0.0, where only the top bit is
    // set (9223372036854775808), apart from 0.0, which is 0. An absent field becomes null and not
    // 0, since 0 is a real value.
    const struct {
        orrin::synth::MusicalTimeRecord time;
        std::string json;
    } cases[] = {
        {{-4.25, std::nullopt, true}, R"({"playing":true,"quarter_bits":13839843129886244864,"tempo_bits":null})"},
        {{std::nullopt, 120.0, false}, R"({"playing":false,"quarter_bits":null,"tempo_bits":4638144666238189568})"},
        {{-0.0, 0.0, false}, R"({"playing":false,"quarter_bits":9223372036854775808,"tempo_bits":0})"},
    };
    for (const auto& c : cases) {
        orrin::json::Writer w(orrin::json::Layout::Compact);
        orrin::vale::app::musical_clock_json(w, c.time);
        EXPECT_EQ(*std::move(w).finish(), c.json);
    }
    // Another command writes nothing.
    orrin::json::Writer w(orrin::json::Layout::Compact);
    // The return value tells the caller that no record was made, and the empty text below shows
    // that the writer was left untouched.
    EXPECT_FALSE(orrin::vale::app::musical_command_json(w, {orrin::synth::command::Nop{}, 3, 1}));
    EXPECT_EQ(*std::move(w).finish(), "");
}

TEST_F(PerformanceSets, PerformanceFilesSurviveTheBackgroundWorkAndReplay) {
    for (const std::string mode : {"single", "mpe"}) {
        const fs::path d = dir_ / mode;
        const SetRun created = run({"--acceptance-performance-create", d.string(), mode, "48000", "X1"});
        expect_published(created, d / "create.json");
        for (const char* name : {"performance.bnproj", "performance.f32le", "performance.wav", "saved-again.bnproj"}) {
            EXPECT_TRUE(fs::is_regular_file(d / name)) << mode << " " << name;
        }
        // Saving the project a second time must not change a byte.
        EXPECT_EQ(file_bytes(d / "saved-again.bnproj"), file_bytes(d / "performance.bnproj")) << mode;
        const auto record = record_of(d / "create.json");
        EXPECT_EQ(raw_of(record, "graph_changes"), "12");
        // A frame takes 8 bytes, two 32-bit floats, so a file of 384000 bytes would have to be
        // recorded as 48000 frames.
        EXPECT_EQ(raw_of(record, "frames"), std::to_string(fs::file_size(d / "performance.f32le") / 8));
        EXPECT_EQ(text_of(record, "mode"), mode);
        EXPECT_EQ(text_of(record, "pcm_sha256"), orrin::service::sha256_hex(file_bytes(d / "performance.f32le")));

        const SetRun replayed = run({"--acceptance-performance-replay", d.string()});
        expect_published(replayed, d / "replay.json");
        EXPECT_TRUE(fs::is_regular_file(d / "replayed.wav"));
        EXPECT_EQ(raw_of(record_of(d / "replay.json"), "exact_pcm"), "true");
    }
    // The same create gives the same bytes.
    const fs::path again = dir_ / "again";
    // Fatal, because the comparisons below mean nothing without this folder.
    ASSERT_EQ(run({"--acceptance-performance-create", again.string(), "single", "48000", "X1"}).status, 0);
    // `create.json` is in the list too, so the record may not depend on the folder's name, which
    // differs between the two runs.
    for (const char* name : {"performance.bnproj", "performance.f32le", "performance.wav", "create.json"}) {
        EXPECT_EQ(file_bytes(again / name), file_bytes(dir_ / "single" / name)) << name;
    }
    // One changed PCM byte fails at the digests.
    std::string pcm = file_bytes(again / "performance.f32le");
    // Byte 100 is the lowest byte of the little-endian float at index 25, so flipping its last bit
    // is the smallest change that sample can have. The digest must still notice it.
    pcm[100] = static_cast<char>(pcm[100] ^ 1);
    put_bytes(again / "performance.f32le", pcm);
    const SetRun changed = run({"--acceptance-performance-replay", again.string()});
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.err, "Error: \"Performance artifact hash differs\"\n");
    // This folder was never replayed before, so a record here could only come from the refused
    // run.
    EXPECT_FALSE(fs::exists(again / "replay.json"));
}

TEST_F(PerformanceSets, MusicalClockMatchesItsLiteralReferenceAndReplays) {
    const fs::path d = dir_ / "musical";
    const SetRun created = run({"--acceptance-musical-create", d.string(), "48000", "X1"});
    expect_published(created, d / "create.json");
    const auto record = record_of(d / "create.json");
    // Only the presence of the members is checked, because null is a valid value for a quarter or
    // tempo that is not set.
    for (const char* key : {"initial", "final"}) {
        const auto clock = record.root().find(key);
        ASSERT_TRUE(clock && clock->is_object()) << key;
        for (const char* member : {"playing", "quarter_bits", "tempo_bits"}) {
            EXPECT_TRUE(clock->find(member).has_value()) << key << "." << member;
        }
    }
    // The rendered performance has to equal the reference file bit for bit, with no tolerance.
    EXPECT_EQ(file_bytes(d / "performance.f32le"), file_bytes(d / "reference.f32le"));
    EXPECT_EQ(text_of(record, "wav_sha256"), orrin::service::sha256_hex(file_bytes(d / "performance.wav")));
    const auto musical = record.root().find("musical_commands");
    ASSERT_TRUE(musical && musical->is_array());

    const SetRun replayed = run({"--acceptance-musical-replay", d.string()});
    expect_published(replayed, d / "replay.json");
    EXPECT_EQ(file_bytes(d / "replayed.wav"), file_bytes(d / "performance.wav"));
    // The same create gives the same bytes.
    const fs::path again = dir_ / "again";
    ASSERT_EQ(run({"--acceptance-musical-create", again.string(), "48000", "X1"}).status, 0);
    for (const char* name : {"performance.bnproj", "performance.f32le", "performance.wav", "create.json"}) {
        EXPECT_EQ(file_bytes(again / name), file_bytes(d / name)) << name;
    }

    // The two PCM files unequal, each with its digest updated.
    std::string pcm = file_bytes(d / "performance.f32le");
    // Byte 8 begins the second frame, so the first frame stays as it was.
    pcm[8] = static_cast<char>(pcm[8] ^ 1);
    put_bytes(d / "performance.f32le", pcm);
    std::string text = file_bytes(d / "create.json");
    const std::string old_digest = text_of(record, "pcm_sha256");
    // The digest must be present in the text: `find` would otherwise return `npos` and `replace`
    // would throw. Old and new digest have the same length, so the rest of the record keeps its
    // place.
    text.replace(text.find(old_digest), old_digest.size(), orrin::service::sha256_hex(pcm));
    put_bytes(d / "create.json", text);
    // The successful replay above left this file. It has to go first, or the last check could not
    // tell whether the refused replay wrote one.
    fs::remove(d / "replay.json");
    const SetRun changed = run({"--acceptance-musical-replay", d.string()});
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.err, "Error: \"Musical performance artifact hash differs\"\n");
    EXPECT_FALSE(fs::exists(d / "replay.json"));
}

TEST_F(PerformanceSets, RaggedMidiPacketsPlayAndReplayInEveryMode) {
    const struct {
        std::string mode;
        std::string rate;
        std::string quality;
    } cases[] = {{"mpe-dual", "48000", "X1"},
                 {"mpe-await", "48000", "X1"},
                 {"channel-6", "48000", "X1"},
                 {"mpe-dual", "8000", "X4"}};
    for (const auto& c : cases) {
        // The rate is part of the name because "mpe-dual" runs twice, and the second run needs a
        // folder of its own.
        const fs::path d = dir_ / (c.mode + "-" + c.rate);
        const SetRun created = run({"--acceptance-midi-create", d.string(), c.mode, c.rate, c.quality});
        expect_published(created, d / "create.json");
        for (const char* name : {"patch.bnpatch", "performance.bnproj", "performance.f32le", "performance.wav"}) {
            EXPECT_TRUE(fs::is_regular_file(d / name)) << c.mode << " " << name;
        }
        const auto record = record_of(d / "create.json");
        // As many frames as the rate means exactly one second of audio, 48000 frames at 48000 and
        // 8000 at 8000.
        EXPECT_EQ(raw_of(record, "frames"), c.rate) << c.mode;
        EXPECT_EQ(raw_of(record, "physical_device"), "false");
        EXPECT_EQ(text_of(record, "quality"), c.quality);
        EXPECT_EQ(text_of(record, "pcm_sha256"), orrin::service::sha256_hex(file_bytes(d / "performance.f32le")));
        EXPECT_EQ(text_of(record, "project_sha256"), orrin::service::sha256_hex(file_bytes(d / "performance.bnproj")));

        const SetRun replayed = run({"--acceptance-midi-replay", d.string()});
        expect_published(replayed, d / "replay.json");
        const auto replay = record_of(d / "replay.json");
        // The replay reports on the sound and on the project file separately, and both have to be
        // exact.
        EXPECT_EQ(raw_of(replay, "exact_pcm"), "true");
        EXPECT_EQ(raw_of(replay, "exact_project_bytes"), "true");
        EXPECT_EQ(raw_of(replay, "frames"), c.rate);
    }
    // The same create gives the same bytes.
    const fs::path again = dir_ / "again";
    ASSERT_EQ(run({"--acceptance-midi-create", again.string(), "channel-6", "48000", "X1"}).status, 0);
    for (const char* name :
         {"patch.bnpatch", "performance.bnproj", "performance.f32le", "performance.wav", "create.json"}) {
        // The counterpart is the folder the loop made for the same mode, rate and quality.
        EXPECT_EQ(file_bytes(again / name), file_bytes(dir_ / "channel-6-48000" / name)) << name;
    }
    // One changed PCM byte fails at the digests, before any replay.
    std::string pcm = file_bytes(again / "performance.f32le");
    // One flipped bit in the middle of the file shows that the digest covers more than its
    // beginning.
    pcm[pcm.size() / 2] = static_cast<char>(pcm[pcm.size() / 2] ^ 0x10);
    put_bytes(again / "performance.f32le", pcm);
    const SetRun changed = run({"--acceptance-midi-replay", again.string()});
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.err, "Error: \"Artifact hash differs\"\n");
    EXPECT_FALSE(fs::exists(again / "replay.json"));
    // A record past its 1 MiB cap is refused as such, whatever it holds.
    const fs::path capped = dir_ / "channel-6-48000";
    // 2 to the power 20 is 1048576, so the spaces alone fill the limit and the old record goes
    // past it. Leading spaces are legal in JSON, so the text would still parse and only its size
    // can be the reason for the refusal.
    put_bytes(capped / "create.json", std::string(std::size_t{1} << 20, ' ') + file_bytes(capped / "create.json"));
    fs::remove(capped / "replay.json");
    const SetRun oversized = run({"--acceptance-midi-replay", capped.string()});
    // The message holds the full path because the folder was passed as an absolute one.
    EXPECT_EQ(oversized.err,
              "Error: Io(Larger than its 1048576-byte limit at path \"" + (capped / "create.json").string() + "\")\n");
    EXPECT_FALSE(fs::exists(capped / "replay.json"));
}

TEST_F(PerformanceSets, RefusedArgumentsCreateNothing) {
    // Each row has one wrong argument among otherwise good ones. Names are matched exactly: "x1"
    // is not "X1", and "mpe" is a mode of the performance set but not of the MIDI set.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--acceptance-performance-create", "D", "poly", "48000", "X1"}, "expected single or mpe"},
        {{"--acceptance-performance-create", "D", "single", "48000", "X3"}, "invalid quality"},
        {{"--acceptance-musical-create", "D", "48000", "x1"}, "invalid quality"},
        {{"--acceptance-midi-create", "D", "mpe", "48000", "X1"}, "expected mpe-dual, mpe-await or channel-6"},
        {{"--acceptance-midi-create", "D", "mpe-dual", "48000", "X3"}, "invalid quality"},
    };
    for (const auto& c : cases) {
        const SetRun r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, "Error: \"" + c.err + "\"\n");
    }
    // A folder that already exists is refused even when it is empty, and nothing may be written
    // into it.
    fs::create_directory(dir_ / "taken");
    const SetRun taken = run({"--acceptance-musical-create", "taken", "48000", "X1"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_TRUE(fs::is_empty(dir_ / "taken"));
    fs::remove(dir_ / "taken");
    // With "taken" removed, an empty fixture folder proves that none of the refused commands above
    // left a "D" behind.
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace

namespace {

TEST(MidiScript, StepFramesDoNotWrap) {
    using orrin::vale::app::midi_step_frame;
    // The script's steps, then half, three fifths, four fifths and the whole second.
    const std::uint64_t times[] = {0, 100, 200, 350, 500, 600, 800, 1000};
    // The frame is the time in milliseconds times the rate, divided by 1000. For example 350 ms at
    // 48000 is 16800000 / 1000 = 16800.
    const std::uint64_t at_48000[] = {0, 4800, 9600, 16800, 24000, 28800, 38400, 48000};
    const std::uint64_t at_384000[] = {0, 38400, 76800, 134400, 192000, 230400, 307200, 384000};
    for (std::size_t i = 0; i < std::size(times); ++i) {
        EXPECT_EQ(midi_step_frame(times[i], 48000), at_48000[i]) << times[i];
        EXPECT_EQ(midi_step_frame(times[i], 384000), at_384000[i]) << times[i];
        EXPECT_EQ(midi_step_frame(times[i], 8000), times[i] * 8) << times[i];
    }
    // 32-bit arithmetic would wrap here.
    EXPECT_EQ(midi_step_frame(1000, 4'294'967'295u), 4'294'967'295u);
    // The division rounds down: 999 * 7 / 1000 is 6.993 and gives 6, where rounding to the nearest
    // would give 7.
    EXPECT_EQ(midi_step_frame(999, 7), 6u);
}

TEST(MidiScript, ModesChooseTheirScriptAndProbe) {
    using orrin::vale::app::midi_acceptance_script;
    const auto mpe = midi_acceptance_script("mpe-dual");
    // The two MPE modes share one script, so whatever sets them apart lies outside it.
    EXPECT_EQ(midi_acceptance_script("mpe-await"), mpe);
    const auto channel = midi_acceptance_script("channel-6");
    // Fatal, since the loop and the packet checks below index into both scripts.
    ASSERT_EQ(mpe.size(), 4u);
    ASSERT_EQ(channel.size(), 4u);
    const std::uint32_t times[] = {0, 100, 200, 350};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mpe[i].time_ms, times[i]);
        EXPECT_EQ(channel[i].time_ms, mpe[i].time_ms);
    }
    // Ragged: the first note's status and key end one packet, its velocity starts the next.
    ASSERT_EQ(mpe[0].packets.size(), 3u);
    // A packet may end in the middle of a message, so the receiver has to keep its state from one
    // packet to the next.
    EXPECT_EQ(mpe[0].packets[0], (std::vector<std::uint8_t>{0xB0, 0x65}));
    EXPECT_EQ(mpe[0].packets[1].back(), 0x3C);
    EXPECT_EQ(mpe[0].packets[2].front(), 0x64);
    // The low four bits of the status byte hold the channel counted from zero, so 5 here is
    // channel 6.
    EXPECT_EQ(channel[0].packets[0], (std::vector<std::uint8_t>{0x95, 0x3C}));
    // The probe's key, 0x41, differs from the 0x3C of the script's first note, so the two cannot
    // be confused.
    EXPECT_EQ(orrin::vale::app::midi_disconnect_probe("channel-6"), (std::vector<std::uint8_t>{0x95, 0x41, 0x64}));
    EXPECT_EQ(orrin::vale::app::midi_disconnect_probe("mpe-dual").size(), 6u);
}

}  // namespace

// ---- Automation curves ----

namespace {

namespace synth = orrin::synth;

using orrin::vale::automation_test::fine_command;
using orrin::vale::automation_test::marked_project;
using orrin::vale::automation_test::write_automation_reference;

// Success gives a text of its own. A project accepted by mistake then shows up as a plain
// mismatch, and `error()` is never called on a result that holds a value.
std::string derived_error(const synth::PerformanceProject& project) {
    const auto derived = orrin::vale::app::derive_automation_reference(project);
    return derived ? std::string("(derived)") : derived.error().message();
}

}  // namespace

// The one change is found after the third marker and compared exactly.
TEST(AutomationReference, TheThirdMarkerLeadsToTheOneExactFineCommand) {
    // The closest float above 71. Between 64 and 128 floats lie 2 to the power -17 apart, about
    // 0.0000076, so any tolerance in the comparison would let this value through.
    const float above = std::nextafter(71.0f, 100.0f);
    // The rows go through the checks in order: no markers or too few, no command after the third
    // marker, then a command whose value or paired number (640 for 512) is off.
    const struct {
        synth::PerformanceProject project;
        std::string error;
    } refused[] = {
        {orrin::service::performance_test::chord_project(48000), "reference markers"},
        {marked_project({{fine_command(71.0f), 512}}, 2), "reference markers"},
        // The third marker at the command count: nothing follows it.
        {marked_project({}, 3, 4, 40000), "reference new-generation fine"},
        {marked_project({{fine_command(above), 512}}), "reference command differs"},
        {marked_project({{fine_command(71.0f), 640}}), "reference command differs"},
    };
    for (const auto& c : refused) EXPECT_EQ(derived_error(c.project), c.error);

    const synth::PerformanceProject reference = marked_project({{fine_command(71.0f), 512}});
    const auto derived = orrin::vale::app::derive_automation_reference(reference);
    ASSERT_TRUE(derived) << derived.error().message();
    std::vector<synth::RecordedCommand> expected(reference.take().commands().begin(),
                                                 reference.take().commands().end());
    // The expectation is a copy of the original commands with a new value at index 2 only.
    // Comparing the whole list therefore also proves that the other commands, and everything else
    // recorded with this one, are unchanged.
    expected[2].command = fine_command(-80.0f);
    EXPECT_TRUE(std::ranges::equal(derived->take().commands(), expected));
    EXPECT_EQ(derived->take().metadata(), reference.take().metadata());
    ASSERT_NE(derived->replacements(), nullptr);
    // The derived project must still carry its replacements, all three of them.
    EXPECT_EQ(derived->replacements()->entries.size(), 3u);
}

TEST_F(PerformanceSets, AutomationCurvesAreEditedExactlyThroughTheEditorAndReplay) {
    write_automation_reference(dir_ / "R");
    // A fatal assertion inside the helper only returns from the helper, so the test has to ask for
    // it here and stop before running on a partial reference.
    ASSERT_FALSE(HasFatalFailure());
    const SetRun created = run({"--acceptance-automation-create", "D", "R"});
    ASSERT_EQ(created.status, 0) << created.err;
    for (const char* name : {"reference.bnproj", "reference.f32le", "performance.bnauto", "performance.wav",
                             "compiled.bnproj", "create.json"}) {
        EXPECT_TRUE(fs::is_regular_file(dir_ / "D" / name)) << name;
    }
    // Edits that were never applied must leave no file in the finished set.
    EXPECT_FALSE(fs::exists(dir_ / "D" / "unapplied.bnauto"));
    const std::string record = file_bytes(dir_ / "D" / "create.json");
    EXPECT_EQ(created.out, compact_of(record) + "\n");
    // The search is on the text of the record, so it relies on the space after the colon in the
    // indented form.
    EXPECT_NE(record.find("\"minimum_size\": false"), std::string::npos);
    EXPECT_NE(record.find("\"authoring_sha256\": \"" +
                          orrin::service::sha256_hex(file_bytes(dir_ / "D" / "performance.bnauto")) + "\""),
              std::string::npos);
    // Compiling the edited curves has to lead back to the reference project exactly, byte for
    // byte.
    EXPECT_EQ(file_bytes(dir_ / "D" / "compiled.bnproj"), file_bytes(dir_ / "D" / "reference.bnproj"));

    const SetRun replayed = run({"--acceptance-automation-replay", "D"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, compact_of(file_bytes(dir_ / "D" / "replay.json")) + "\n");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "D" / "reencoded.bnauto"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "D" / "replayed.wav"));

    // The small screen runs the same scenario.
    const SetRun small = run({"--acceptance-automation-create", "S", "R", "small"});
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_NE(file_bytes(dir_ / "S" / "create.json").find("\"minimum_size\": true"), std::string::npos);
    // Both runs write the same artifact bytes.
    for (const char* name :
         {"reference.f32le", "reference.bnproj", "performance.bnauto", "compiled.bnproj", "performance.wav"}) {
        // `create.json` is left out of this list because its `minimum_size` differs between the
        // two runs.
        EXPECT_EQ(file_bytes(dir_ / "S" / name), file_bytes(dir_ / "D" / name)) << name;
    }

    // A fourth argument other than "small" is no automation option.
    EXPECT_EQ(run({"--acceptance-automation-create", "B", "R", "bogus"}).err,
              "Error: \"expected --help, --acceptance-create or --acceptance-replay\"\n");
    // The arguments are refused before the folder is made.
    EXPECT_FALSE(fs::exists(dir_ / "B"));
    // An existing folder fails once the reference is derived; nothing goes in.
    fs::create_directory(dir_ / "E");
    EXPECT_EQ(run({"--acceptance-automation-create", "E", "R"}).status, 1);
    EXPECT_TRUE(fs::is_empty(dir_ / "E"));
    // A changed PCM byte is a changed replay.
    std::string pcm = file_bytes(dir_ / "D" / "reference.f32le");
    pcm[pcm.size() / 2] ^= 1;
    put_bytes(dir_ / "D" / "reference.f32le", pcm);
    // The first replay already left its files in this folder, so here the message tells the
    // outcome and not the absence of a record.
    EXPECT_EQ(run({"--acceptance-automation-replay", "D"}).err, "Error: \"fresh process changed curves or PCM\"\n");
}
