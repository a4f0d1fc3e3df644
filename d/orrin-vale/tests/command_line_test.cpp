// Runs the built program with argument lists and checks its exit status and output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/base/cpu/features.hpp"
#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/testing/render_digest.hpp"
#include "program_run.hpp"

// Starts built programs as child processes and compares their exit status, output, error text and
// the files they leave. Each test has its own scratch folder, in which the programs run, so names
// such as "D" or "first" in the arguments are folders below dir_. An acceptance create writes a
// folder with a create.json record; the matching replay reads that folder, so it has to run
// second, and tests then alter a file or the record and expect a fixed error. Other tests repeat a
// create, or run it once per processor tier, and compare the bytes, leaving out process ids where
// a record holds one.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using orrin::vale::testing::ProgramRun;

// Reads a file as raw bytes, without newline translation. A file that cannot be opened gives an
// empty string, so two missing files would compare equal; that is why several tests first check
// that the expected bytes are not empty.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Owns the scratch folder of one test. gtest builds a new fixture for each test, so the same
// folder name can be used in many tests without their meeting.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real name over the six X characters in this buffer, so it has to be a
        // mutable string, and dir_ can be set only after the call has succeeded.
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // gtest calls this after a failed assertion in the test body too, so the folder and all that
    // is in it go away in either case.
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program in the scratch folder; output and error go to files there.
    ProgramRun run(const std::vector<std::string>& args) {
        // Shorthand for the main program. The shell, make and the per-tier programs go through
        // run_program with a path of their own.
        return run_program(orrin::testing::build_path(ORRIN_VALE_PROGRAM), args);
    }

    // With `out` the program's standard output goes there instead.
    ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& out = {}) {
        return orrin::vale::testing::run_program_in(dir_, program, args, out);
    }

    // The scratch folder holds nothing but what a run left behind.
    bool scratch_empty() const { return fs::is_empty(dir_); }

    fs::path dir_;
};

TEST_F(CommandLine, HelpPrintsTheUsageTextExactly) {
    const ProgramRun r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Size and line count are checked next to the digest because a failed digest alone does not
    // tell how the text changed.
    EXPECT_EQ(r.out.size(), 1787u);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 31);
    EXPECT_EQ(orrin::service::sha256_hex(r.out), "b7d54044fd007d74d69e99c34ad73933a08f437f0d185b0680f149c30a89f89c");
}

// The editor forms open the window; without a display they say so before
// the engine starts.
TEST_F(CommandLine, EditorFormsWithoutADisplaySaySo) {
    const char* display = std::getenv("DISPLAY");
    // The text is copied before the variable is removed, since the pointer from getenv need not
    // stay valid after that; the copy is what is put back at the end.
    const std::string kept = display != nullptr ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // No argument, an empty one, a bare file name and "help" without dashes are all editor forms;
    // "--help" is not among them.
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {""},
                                                                  {"help"},
                                                                  {"song.bnpatch"},
                                                                  {"--open", "a.bnpatch"},
                                                                  {"--open-performance", "a.bnproj"},
                                                                  {"--open", "a.bnpatch", "--library", "/lib"}}) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out, "") << args.size();
        EXPECT_EQ(r.err, "Error: \"no display found: neither DISPLAY nor WAYLAND_DISPLAY is set\"\n") << args.size();
    }
    if (display != nullptr) ::setenv("DISPLAY", kept.c_str(), 1);
    EXPECT_TRUE(scratch_empty());
}

// Output that cannot be written is a failure, not a success.
TEST_F(CommandLine, AFullOutputDeviceFailsEveryCommand) {
    // /dev/full can be opened, but each write to it fails with "No space left on device", which is
    // the text expected here.
    const std::string full = "Error: Io(No space left on device)\n";
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"--acceptance-midi-timed-create", "made", "48000", "X1"},
                                               {"--acceptance-midi-timed-replay", "made"}}) {
        const ProgramRun r = run_program(orrin::testing::build_path(ORRIN_VALE_PROGRAM), args, "/dev/full");
        EXPECT_EQ(r.status, 1) << (args.empty() ? "editor" : args[0]);
        EXPECT_EQ(r.err, full) << (args.empty() ? "editor" : args[0]);
    }
    // The create wrote its folder before its line failed; the replay found it.
    EXPECT_TRUE(fs::exists(dir_ / "made" / "create.json"));
    EXPECT_TRUE(fs::exists(dir_ / "made" / "replay.json"));
}

TEST_F(CommandLine, RefusedListsExitOneWithTheQuotedMessage) {
    // The answer when no command has this option with this number of arguments. The number and
    // quality errors below can arise only once the list has the right shape.
    const std::string declined = "Error: \"expected --help, --acceptance-create or --acceptance-replay\"\n";
    const std::string empty = "Error: NumberError { kind: Empty }\n";
    const std::string digit = "Error: NumberError { kind: InvalidDigit }\n";
    // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit rate can hold. A lone "+"
    // gives InvalidDigit and not Empty, because there is a character but no digit.
    const std::string large = "Error: NumberError { kind: TooLarge }\n";
    // In the last row "+48000" passes as a rate, so the run gets as far as the quality, where the
    // lower-case "x1" is refused.
    const std::string quality = "Error: \"Invalid quality\"\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // clang-format off
    const std::vector<Case> cases{
        {{"--help", "x"}, declined},
        {{"-h"}, declined},
        {{"--HELP"}, declined},
        {{"--open"}, declined},
        {{"--acceptance-midi-timed-create", "out", "48000"}, declined},
        {{"--acceptance-midi-timed-create", "out", "48000", "X1", "more"}, declined},
        {{"--acceptance-midi-timed-replay"}, declined},
        {{"--acceptance-midi-timed-replay", "out", "more"}, declined},
        {{"--acceptance-midi-timed-create", "out", "", "X1"}, empty},
        {{"--acceptance-midi-timed-create", "out", "-48000", "X1"}, digit},
        {{"--acceptance-midi-timed-create", "out", "48k", "X1"}, digit},
        {{"--acceptance-midi-timed-create", "out", "+", "X1"}, digit},
        {{"--acceptance-midi-timed-create", "out", "4294967296", "X1"}, large},
        {{"--acceptance-midi-timed-create", "out", "48000", "X3"}, quality},
        {{"--acceptance-midi-timed-create", "out", "+48000", "x1"}, quality},
    };
    // clang-format on
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args.size();
        EXPECT_EQ(r.out, "") << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args.size();
        // The rows share one scratch folder, so anything left by one row also fails the rows after
        // it.
        EXPECT_TRUE(scratch_empty()) << "a refused create made a folder";
    }
}

// What a timed MIDI create leaves, used for existence checks and for byte comparisons, so a name
// belongs here only if its file is the same on each run. The replay's own files, replay.json and
// replayed.wav, are not part of it.
const std::vector<std::string> kArtifacts{"commands.json",      "create.json",       "mapping.json",
                                          "performance.bnproj", "performance.f32le", "performance.wav",
                                          "reference.f32le"};

// The compact line a summary prints: its pretty file without the indentation
// and the spaces after colons (no value in these summaries holds either).
std::string compact_line(std::string pretty) {
    // Takes out spaces and newlines wherever they stand, inside strings too, then adds the one
    // newline that ends the printed line: "rate": 8000 becomes "rate":8000.
    std::erase_if(pretty, [](char c) { return c == ' ' || c == '\n'; });
    return pretty + "\n";
}

// The shell lines of the README's "First run" section: its indented block.
std::vector<std::string> first_run_lines() {
    const std::string readme = slurp(orrin::testing::build_path(ORRIN_VALE_README));
    const std::size_t start = readme.find("\n## First run\n");
    std::vector<std::string> lines;
    // Without the heading the list stays empty, and the caller's check for four lines reports it.
    if (start == std::string::npos) return lines;
    // `at` is the newline in front of an indented line, not the line itself. The block ends at the
    // first line that does not start with four spaces, a blank one included.
    std::size_t at = readme.find("\n    ", start);
    while (at != std::string::npos && readme.compare(at, 5, "\n    ") == 0) {
        const std::size_t eol = readme.find('\n', at + 1);
        // The text starts 5 characters after `at`, past the newline and four spaces. With `at` 100
        // and the next newline at 120, the line is the 15 characters from 105 to 119.
        lines.push_back(readme.substr(at + 5, eol - at - 5));
        at = eol;
    }
    return lines;
}

// The lines run as written by a shell, twice, with the build's program for
// the README's relative path: each run makes its own temporary folder, and
// nothing lands in the folder they run in.
TEST_F(CommandLine, FirstRunLinesOfTheReadmeWorkAsWrittenAndAgain) {
    const std::vector<std::string> lines = first_run_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "dir=$(mktemp -d)");
    const std::string program = "./build/d/orrin-vale/orrin-vale ";
    std::string script;
    for (std::string line : lines) {
        // The prefix ends with a space, and the replacement takes one character less, so that the
        // space stays between the new path and its arguments.
        if (line.starts_with(program))
            line.replace(0, program.size() - 1, orrin::testing::build_path(ORRIN_VALE_PROGRAM));
        script += line + "\n";
    }
    // mktemp makes its folders under TMPDIR, so pointing that variable here lets the test find
    // them and removes them with the scratch folder.
    const fs::path temporary = dir_ / "tmp";
    fs::create_directory(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    std::set<fs::path> wavs;
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        // With -e the shell stops at the first line that fails, so a failed create gives a
        // non-zero status and is not hidden by a later line that succeeds.
        const ProgramRun ran = run_program("/bin/sh", {"-ec", script});
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        // The output is three lines: the create's summary, the replay's summary and the path of
        // the WAV file. These two positions are the newlines that end the first two.
        const std::size_t created = ran.out.find('\n');
        const std::size_t replayed = ran.out.find('\n', created + 1);
        ASSERT_NE(replayed, std::string::npos) << ran.out;
        // Takes the third line without its newline. For 300 characters with `replayed` at 250,
        // that is 300 - 250 - 2 = 48 characters, from 251 to 298.
        const fs::path wav = ran.out.substr(replayed + 1, ran.out.size() - replayed - 2);
        const fs::path folder = wav.parent_path();
        EXPECT_EQ(wav.filename(), "performance.wav");
        // The artifact folder lies in the folder mktemp made, and that one lies in TMPDIR, hence
        // two steps up.
        EXPECT_EQ(folder.parent_path().parent_path(), temporary);
        for (const auto& name : kArtifacts) EXPECT_TRUE(fs::exists(folder / name)) << name;
        EXPECT_TRUE(fs::exists(folder / "replayed.wav"));
        // Both slices keep their closing newline, because compact_line ends its result with one.
        EXPECT_EQ(ran.out.substr(0, created + 1), compact_line(slurp(folder / "create.json")));
        EXPECT_EQ(ran.out.substr(created + 1, replayed - created), compact_line(slurp(folder / "replay.json")));
        wavs.insert(wav);
    }
    ::unsetenv("TMPDIR");
    // Two different paths show that the second pass made a folder of its own and did not reuse the
    // first.
    EXPECT_EQ(wavs.size(), 2u);
    // The folder the lines ran in holds only the temporary folder.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{temporary});
}

// Every run and every processor tier this machine offers write the same bytes;
// a second create into the folder fails and leaves it as it was.
TEST_F(CommandLine, CreateWritesTheSameBytesOnEveryRunAndTier) {
    // Written with a plus sign here and without one for the folders below, so the byte comparison
    // also shows that both spellings give the same rate.
    const ProgramRun first = run({"--acceptance-midi-timed-create", "first", "+48000", "X2"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(slurp(dir_ / "first" / "create.json").find("\"rate\": 48000"), std::string::npos);

    // This refused create must not touch "first": the comparison at the end reads that folder and
    // would show a change.
    const ProgramRun again = run({"--acceptance-midi-timed-create", "first", "48000", "X2"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "Error: Io(File exists at path \"first\")\n");

    std::vector<std::string> folders{"second"};
    ASSERT_EQ(run({"--acceptance-midi-timed-create", "second", "48000", "X2"}).status, 0);
    // Tiers count up from 0 to the machine's own, which is included: a machine at tier 2 runs
    // tiers 0, 1 and 2 and adds three folders to "second".
    const auto machine = static_cast<std::size_t>(orrin::cpu_tier());
    for (std::size_t t = 0; t <= machine; ++t) {
        const std::string tier = orrin::cpu_tier_name(static_cast<orrin::CpuTier>(t));
        // This program takes the tier's name first, then folder, rate and quality, without the
        // option name the main program needs.
        const ProgramRun r =
            run_program(orrin::testing::build_path(ORRIN_VALE_TIER_CREATE), {tier, "tier-" + tier, "48000", "X2"});
        ASSERT_EQ(r.status, 0) << tier << ": " << r.err;
        folders.push_back("tier-" + tier);
    }
    for (const auto& name : kArtifacts) {
        const std::string expected = slurp(dir_ / "first" / name);
        EXPECT_FALSE(expected.empty()) << name;
        // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both files, audio
        // data included, on a mismatch.
        for (const auto& folder : folders)
            EXPECT_TRUE(slurp(dir_ / folder / name) == expected) << folder << "/" << name;
    }
}

// The musical clock run gives the same native PCM bytes on every tier.
TEST_F(CommandLine, TheMusicalClockRunSoundsTheSameOnEveryTier) {
    std::string expected;
    const auto machine = static_cast<std::size_t>(orrin::cpu_tier());
    for (std::size_t t = 0; t <= machine; ++t) {
        const std::string tier = orrin::cpu_tier_name(static_cast<orrin::CpuTier>(t));
        const ProgramRun r = run_program(orrin::testing::build_path(ORRIN_VALE_TIER_CLOCK), {tier});
        ASSERT_EQ(r.status, 0) << tier << ": " << r.err;
        ASSERT_EQ(r.out.size(), 65u) << tier << ": " << r.out;
        // The lowest tier sets the expected text for the others, so this test compares the tiers
        // with one another and holds no pinned value.
        if (expected.empty()) expected = r.out;
        EXPECT_EQ(r.out, expected) << tier;
    }
}

// The README's create writes the same PCM on every processor and under any
// libm variant the loader picks: its performance and reference renders are
// pinned byte for byte.
class AcceptanceDigest : public CommandLine {};

TEST_F(AcceptanceDigest, TheFirstRunCreateWritesThePinnedPcm) {
    const ProgramRun r = run({"--acceptance-midi-timed-create", "midi-timed", "48000", "X1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto digest = [&](const char* name) {
        const std::string bytes = slurp(dir_ / "midi-timed" / name);
        // The digest takes unsigned bytes, so the string's characters are viewed as such. `bytes`
        // has to stay alive through the call, since a pointer into it is passed.
        return orrin::testing::digest({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    };
    // Performance and reference have the same pinned value, so the two renders must also equal
    // each other. A change meant to alter the sound has to update all three numbers.
    EXPECT_EQ(digest("performance.f32le"), 9221814498226451353ull) << digest("performance.f32le");
    EXPECT_EQ(digest("reference.f32le"), 9221814498226451353ull) << digest("reference.f32le");
    EXPECT_EQ(digest("performance.wav"), 7002211288231024461ull) << digest("performance.wav");
}

// The front door without a display: says so, then the command line's help.
TEST_F(CommandLine, MakeRunWithoutADisplayPrintsTheHelp) {
    // make runs the program of the source tree's build/ folder: only this build's.
    const fs::path made =
        fs::path(orrin::testing::build_path(ORRIN_VALE_ROOT)) / "build" / "d" / "orrin-vale" / "orrin-vale";
    // Compares the files themselves and not the path texts, so a link to this program counts as
    // the same. With the error code, a missing file gives false instead of an exception, and the
    // test is skipped.
    std::error_code same;
    if (!fs::equivalent(made, orrin::testing::build_path(ORRIN_VALE_PROGRAM), same))
        GTEST_SKIP() << "another build tree";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // -s keeps make from echoing commands ahead of the expected first line, -C runs it in the
    // source root, and -o build treats that target as up to date, so the test does not start a
    // build.
    const ProgramRun r =
        run_program("/usr/bin/make", {"-s", "-C", orrin::testing::build_path(ORRIN_VALE_ROOT), "-o", "build", "run"});
    EXPECT_EQ(r.status, 0);
    const std::string first = "No display found (DISPLAY and WAYLAND_DISPLAY are unset); the command line:\n";
    ASSERT_TRUE(r.out.starts_with(first)) << r.out.substr(0, 200);
    // The message and then the help's 1787 bytes, the size the help test pins: a change to the
    // help text changes both places.
    EXPECT_EQ(r.out.size(), first.size() + 1787u);
}

}  // namespace

// Lists that match no acceptance row, or a row's option with another count,
// fail with the usage error and touch no folder.
TEST_F(CommandLine, ListsOutsideTheAreaTableFailWithTheUsageError) {
    // Options must match in spelling, letter case and argument count. The automation row has the
    // right count, but its last word has to be "small"; the effects row gives two arguments where
    // three are needed.
    const std::string usage = "Error: \"expected --help, --acceptance-create or --acceptance-replay\"\n";
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help", "x"},
                                                                  {"-v"},
                                                                  {"--acceptance-replay", "a", "b"},
                                                                  {"--acceptance-automation-create", "a", "b", "Small"},
                                                                  {"--Acceptance-replay", "a"},
                                                                  {"--acceptance-effects-create", "a", "48000"}}) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage) << args[0] << " " << args.size();
    }
    EXPECT_TRUE(scratch_empty());
}

// The rate is read before the area runs: a refused one leaves no folder; an
// accepted one reaches the area, which gives its own error.
TEST_F(CommandLine, TheRateIsReadBeforeAnyArea) {
    // The first four rows fail on the rate; in the signals row "+48000" is accepted and the
    // quality refused. "-0" fails on the minus sign, which is no valid digit, whatever value
    // follows it.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--acceptance-effects-create", "D", "48000x", "X1"}, "Error: NumberError { kind: InvalidDigit }\n"},
        {{"--acceptance-effects-create", "D", "-0", "X1"}, "Error: NumberError { kind: InvalidDigit }\n"},
        {{"--acceptance-effects-create", "D", "", "X1"}, "Error: NumberError { kind: Empty }\n"},
        {{"--acceptance-create", "D", "f", "4294967296", "X1"}, "Error: NumberError { kind: TooLarge }\n"},
        {{"--acceptance-signals-create", "D", "+48000", "X3"}, "Error: \"Invalid quality\"\n"},
        // Not in the usage text, but dispatched: the folder is made before the fixture is read.
        {{"--acceptance-library-create", "D", "f", "48000", "X1"}, "Error: \"unknown factory or fixture: f\"\n"},
        // The automation create reads its reference folder first.
        {{"--acceptance-automation-create", "D", "R", "small"},
         "Error: Io(No such file or directory at path \"R/authoring.bnauto\")\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[2];
        EXPECT_EQ(r.err, c.err) << c.args[2];
        if (c.args[0] == "--acceptance-library-create") {
            // is_empty throws for a folder that does not exist, so this shows both that D was made
            // and that nothing was written into it.
            EXPECT_TRUE(fs::is_empty(dir_ / "D"));
        }
        // Clears the folder for the next row, and does nothing when there is none. A folder with
        // files in it would make remove throw, which fails the test as well.
        fs::remove(dir_ / "D");
    }
    EXPECT_TRUE(scratch_empty());
}

namespace {

// Adds to the base fixture paths into an artifact folder and a one-byte change that can be undone.
class ArtifactsAcceptance : public CommandLine {
protected:
    fs::path at(const std::string& folder, const std::string& name = {}) const {
        // An empty name returns the folder itself; appending it would add a trailing separator to
        // the path.
        return name.empty() ? dir_ / folder : dir_ / folder / name;
    }
    // One byte of a folder's file replaced, or put back.
    void flip_byte(const fs::path& path, std::size_t offset) {
        std::string bytes = slurp(path);
        // A fatal assertion leaves only this helper, not the test that called it. The offset has
        // to lie inside the file.
        ASSERT_LT(offset, bytes.size());
        // Flips the lowest bit, so a second call with the same offset restores the file: 0x41
        // becomes 0x40 and then 0x41 again.
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before the next program starts.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(ArtifactsAcceptance, TheCreateEditsTheSoundThroughTheEditorAndTheReplayChecksItsFolder) {
    const ProgramRun created = run({"--acceptance-create", "D", "init", "8000", "X1"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.err, "");
    for (const char* name : {"baseline.bnpatch", "edited.bnpatch", "preview.f32le", "preview.wav", "preview.bnproj"}) {
        EXPECT_TRUE(fs::is_regular_file(at("D", name))) << name;
    }
    // A factory fixture has no baseline preview and no last-control record.
    EXPECT_FALSE(fs::exists(at("D", "baseline-preview.f32le")));
    const std::string record = slurp(at("D", "create.json"));
    EXPECT_EQ(created.out, compact_line(record));
    const std::string pcm = slurp(at("D", "preview.f32le"));
    // A frame takes 8 bytes, the size of two 32-bit samples: 64,000 bytes of PCM have to be
    // recorded as 8000 frames.
    EXPECT_NE(record.find("\"frames\": " + std::to_string(pcm.size() / 8) + ",\n"), std::string::npos) << record;
    // The digests are computed again from the files in the folder, so the record is held to these
    // bytes and not just to a plausible form.
    EXPECT_NE(record.find("\"pcm_sha256\": \"" + orrin::service::sha256_hex(pcm) + "\""), std::string::npos);
    EXPECT_NE(record.find("\"patch_sha256\": \"" + orrin::service::sha256_hex(slurp(at("D", "edited.bnpatch"))) + "\""),
              std::string::npos);
    EXPECT_NE(record.find("\"atomic_rejection\": true"), std::string::npos);
    EXPECT_NE(record.find("\"id\": \"fine\""), std::string::npos);
    EXPECT_NE(record.find("\"physical_value\": 37.25"), std::string::npos);
    EXPECT_NE(record.find("\"quality\": \"X1\""), std::string::npos);
    // The renamed sound reads back byte for byte, non-ASCII included.
    EXPECT_NE(slurp(at("D", "edited.bnpatch")).find("\"Orrin Vale · init · 验收\""), std::string::npos);
    // The new name must not appear in the baseline, which holds the sound as it was before the
    // edit.
    EXPECT_EQ(slurp(at("D", "baseline.bnpatch")).find("验收"), std::string::npos);

    const ProgramRun replayed = run({"--acceptance-replay", "D"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    const std::string replay = slurp(at("D", "replay.json"));
    EXPECT_EQ(replayed.out, compact_line(replay));
    for (const char* key : {"\"exact_fresh_patch_pcm\": true", "\"exact_project_bytes\": true",
                            "\"exact_project_pcm\": true", "\"factory\": \"init\"", "\"rate\": 8000"}) {
        EXPECT_NE(replay.find(key), std::string::npos) << key;
    }

    // A changed PCM byte is found before any rendering; then the record's
    // missing patch digest.
    flip_byte(at("D", "preview.f32le"), 1000);
    EXPECT_EQ(run({"--acceptance-replay", "D"}).err, "Error: \"PCM hash differs\"\n");
    flip_byte(at("D", "preview.f32le"), 1000);
    // With the byte put back the replay has to succeed again, so the refused one left the folder
    // usable and the next failure belongs to the record alone.
    ASSERT_EQ(run({"--acceptance-replay", "D"}).status, 0);
    std::string without = record;
    // Takes out the member's whole line, from its indentation up to and including its newline, so
    // the other members stay as they were.
    const std::size_t key = without.find("  \"patch_sha256\"");
    without.erase(key, without.find('\n', key) + 1 - key);
    std::ofstream(at("D", "create.json"), std::ios::binary | std::ios::trunc) << without;
    const ProgramRun missing = run({"--acceptance-replay", "D"});
    EXPECT_EQ(missing.status, 1);
    // An absent digest is reported in the same words as one that does not match.
    EXPECT_EQ(missing.err, "Error: \"patch hash differs\"\n");
}

TEST_F(ArtifactsAcceptance, RefusedQualitiesMakeNoFolderAndAnExistingFolderIsRefused) {
    // "X10" shows that the whole text has to match and not just its first two characters; "x1"
    // shows that letter case counts.
    for (const char* quality : {"X3", "x1", "X10", ""}) {
        const ProgramRun r = run({"--acceptance-create", "D", "init", "8000", quality});
        EXPECT_EQ(r.status, 1) << quality;
        EXPECT_EQ(r.err, "Error: \"expected X1, X2 or X4\"\n") << quality;
    }
    EXPECT_TRUE(scratch_empty());
    // An unknown sound is refused before the folder is made, whereas the library create, given an
    // unknown fixture, leaves an empty folder behind.
    EXPECT_EQ(run({"--acceptance-create", "D", "no-such-sound", "8000", "X1"}).err,
              "Error: \"unknown factory or fixture: no-such-sound\"\n");
    EXPECT_TRUE(scratch_empty());
    fs::create_directory(at("D"));
    EXPECT_EQ(run({"--acceptance-create", "D", "init", "8000", "X1"}).err, "Error: Io(File exists at path \"D\")\n");
    EXPECT_TRUE(fs::is_empty(at("D")));
}

// A generator fixture proves its edit changed the PCM and records the control.
TEST_F(ArtifactsAcceptance, AGeneratorFixtureRecordsItsLastControl) {
    const ProgramRun r = run({"--acceptance-create", "W", "wavefolder", "8000", "X2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string last = slurp(at("W", "wavefolder-drive.json"));
    EXPECT_NE(last.find("\"after\": 7.125"), std::string::npos) << last;
    EXPECT_NE(last.find("\"parameter\": \"drive\""), std::string::npos) << last;
    // Both digests are taken from the preview files in the folder, so the record's before and
    // after are tied to these two renders.
    EXPECT_NE(last.find("\"baseline_pcm_sha256\": \"" +
                        orrin::service::sha256_hex(slurp(at("W", "baseline-preview.f32le"))) + "\""),
              std::string::npos);
    EXPECT_NE(
        last.find("\"edited_pcm_sha256\": \"" + orrin::service::sha256_hex(slurp(at("W", "preview.f32le"))) + "\""),
        std::string::npos);
    EXPECT_NE(slurp(at("W", "create.json")).find("\"quality\": \"X2\""), std::string::npos);
}

TEST_F(ArtifactsAcceptance, TheTuningSourcesWriteTheirInputsAndReplay) {
    ASSERT_EQ(run({"--acceptance-create", "S", "source-scala", "8000", "X1"}).status, 0);
    // Compared as a whole, so a change in the title line, a number's format or a line end of the
    // exported map fails here.
    EXPECT_EQ(slurp(at("S", "inputs/reference.kbm")),
              "! Exported by raver-uzad\n0\n0\n127\n69\n69\n432.123456789\n12\n");
    EXPECT_TRUE(fs::is_regular_file(at("S", "inputs/19-tritave.scl")));
    EXPECT_TRUE(fs::is_regular_file(at("S", "source-authored.bnpatch")));
    EXPECT_EQ(run({"--acceptance-replay", "S"}).status, 0);

    ASSERT_EQ(run({"--acceptance-create", "A", "source-absolute", "8000", "X1"}).status, 0);
    // This source has no input files, yet its "inputs" folder is made all the same and stays
    // empty.
    EXPECT_TRUE(fs::is_directory(at("A", "inputs")));
    EXPECT_TRUE(fs::is_empty(at("A", "inputs")));
    EXPECT_TRUE(fs::is_regular_file(at("A", "source-authored.bnpatch")));
    EXPECT_EQ(run({"--acceptance-replay", "A"}).status, 0);
}

// The imported sample, wavetable and spectrum arrive unchanged (the check
// compares the first two sample for sample) and the design is rebound to
// them and replays. The spectral node goes from 32 partials to the imported
// 8, so its stored values of the other partials must go with the rebinding.
TEST_F(ArtifactsAcceptance, TheSampleWavetableAndSpectrumSourcesImportExactlyAndReplay) {
    // The id serves both as the fixture's name and as the folder's.
    for (const char* id : {"source-sample", "source-wave", "source-spectrum"}) {
        const ProgramRun r = run({"--acceptance-create", id, id, "8000", "X1"});
        ASSERT_EQ(r.status, 0) << id << ": " << r.err;
        EXPECT_TRUE(fs::is_regular_file(at(id, "source-authored.bnpatch"))) << id;
        EXPECT_EQ(run({"--acceptance-replay", id}).status, 0) << id;
    }
    // 4096 stereo frames at 44,100 Hz: the header, then 32,768 bytes of samples.
    EXPECT_EQ(fs::file_size(at("source-sample", "inputs/stereo.wav")) % 4, 0u);
    // 4096 frames times 2 channels times 4 bytes a sample make the 32,768; the file has to be
    // larger, because the header comes on top.
    EXPECT_GT(fs::file_size(at("source-sample", "inputs/stereo.wav")), 32768u);
    EXPECT_GT(fs::file_size(at("source-wave", "inputs/periodic-frames.wav")), 4096u);
    // The design now holds the imported sample (id 2): the old one was removed.
    const std::string authored = slurp(at("source-sample", "edited.bnpatch"));
    EXPECT_NE(authored.find("44100"), std::string::npos);
    // The spectrum's binary32 levels come through the import and the shape
    // edits; the old 32-partial bank is gone.
    const std::string spectral = slurp(at("source-spectrum", "inputs/spectral-frames.json"));
    // This is 1/30 rounded to binary32 and printed in the fewest digits that read back to it. The
    // same fraction in binary64 would print as 0.03333333333333333, so the text also shows the
    // precision was kept.
    EXPECT_NE(spectral.find("\"level\": 0.033333335"), std::string::npos);
    const std::string spectrum = slurp(at("source-spectrum", "source-authored.bnpatch"));
    EXPECT_NE(spectrum.find("0.033333335"), std::string::npos);
    EXPECT_NE(spectrum.find("-0.003125"), std::string::npos);
}

// Every run and every processor tier this machine offers write the same
// bytes; the effects record differs only in its "pid".
TEST_F(ArtifactsAcceptance, TheCreatesWriteTheSameBytesOnEveryRunAndTier) {
    ASSERT_EQ(run({"--acceptance-create", "one", "fm-bell", "8000", "X1"}).status, 0);
    ASSERT_EQ(run({"--acceptance-effects-create", "fx-one", "8000", "X1"}).status, 0);
    // The sound create is repeated by the main program as "two" and then on each tier. The effects
    // list starts empty: "fx-one" is its reference, and only the tier runs are held against it.
    std::vector<std::string> folders{"two"}, effects{};
    ASSERT_EQ(run({"--acceptance-create", "two", "fm-bell", "8000", "X1"}).status, 0);
    const auto machine = static_cast<std::size_t>(orrin::cpu_tier());
    for (std::size_t t = 0; t <= machine; ++t) {
        const std::string tier = orrin::cpu_tier_name(static_cast<orrin::CpuTier>(t));
        // This program takes the tier's name and then a complete argument list as the main program
        // would get it, option included.
        const ProgramRun a = run_program(orrin::testing::build_path(ORRIN_VALE_TIER_ACCEPTANCE),
                                         {tier, "--acceptance-create", "tier-" + tier, "fm-bell", "8000", "X1"});
        ASSERT_EQ(a.status, 0) << tier << ": " << a.err;
        folders.push_back("tier-" + tier);
        const ProgramRun e = run_program(orrin::testing::build_path(ORRIN_VALE_TIER_ACCEPTANCE),
                                         {tier, "--acceptance-effects-create", "fx-" + tier, "8000", "X1"});
        ASSERT_EQ(e.status, 0) << tier << ": " << e.err;
        effects.push_back("fx-" + tier);
    }
    for (const char* name :
         {"baseline.bnpatch", "edited.bnpatch", "preview.f32le", "preview.wav", "preview.bnproj", "create.json"}) {
        const std::string first = slurp(at("one", name));
        EXPECT_FALSE(first.empty()) << name;
        for (const auto& folder : folders) EXPECT_TRUE(first == slurp(at(folder, name))) << folder << "/" << name;
    }
    const auto without_pid = [](std::string text) {
        // Removes the whole "pid" line with its indentation and newline; a record without one
        // comes back unchanged. Everything else still has to match byte for byte.
        const std::size_t key = text.find("  \"pid\"");
        if (key != std::string::npos) text.erase(key, text.find('\n', key) + 1 - key);
        return text;
    };
    for (const char* name : {"plain.bnpatch", "sound.bnpreset", "library.bnpreset", "preview.f32le", "preview.bnproj",
                             "live-single.f32le", "live-single.bnproj", "live-mpe.f32le", "live-mpe.bnproj"}) {
        const std::string first = slurp(at("fx-one", name));
        EXPECT_FALSE(first.empty()) << name;
        for (const auto& folder : effects) EXPECT_TRUE(first == slurp(at(folder, name))) << folder << "/" << name;
    }
    const std::string record = without_pid(slurp(at("fx-one", "create.json")));
    for (const auto& folder : effects) EXPECT_EQ(without_pid(slurp(at(folder, "create.json"))), record) << folder;
}

}  // namespace

namespace {

// Adds nothing to the base; it gives these tests a suite name of their own, by which a gtest
// filter can select them.
class EffectsAcceptance : public CommandLine {};

// A refused quality leaves the new folder, empty; a replay refuses a rate that
// is not an exact integer before reading anything else.
TEST_F(EffectsAcceptance, TheQualityIsCheckedInTheNewFolderAndTheReplayWantsAnIntegerRate) {
    const ProgramRun refused = run({"--acceptance-effects-create", "D", "8000", "x2"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Error: \"expected X1/X2/X4\"\n");
    // Fatal, because the loop below writes its records into this folder.
    ASSERT_TRUE(fs::is_directory(dir_ / "D"));
    EXPECT_TRUE(fs::is_empty(dir_ / "D"));
    // 48000.0 is a number but not written as an integer, the quoted one is a string, -1 is
    // negative, 4342967296 is above the 32-bit limit of 4294967295, and null is no number. Each is
    // reported as if the rate were absent.
    for (const char* rate : {"48000.0", "\"48000\"", "-1", "4342967296", "null"}) {
        std::ofstream(dir_ / "D" / "create.json", std::ios::binary | std::ios::trunc)
            << "{\"rate\": " << rate << ", \"live\": []}";
        const ProgramRun r = run({"--acceptance-effects-replay", "D"});
        EXPECT_EQ(r.status, 1) << rate;
        EXPECT_EQ(r.err, "Error: \"missing rate\"\n") << rate;
    }
    // With a good rate the replay goes on to read sound.bnpreset and stops there. This record has
    // no "live" member, and that is not what is reported, so the file is read first.
    std::ofstream(dir_ / "D" / "create.json", std::ios::binary | std::ios::trunc) << "{\"rate\": 8000}";
    EXPECT_EQ(run({"--acceptance-effects-replay", "D"}).err,
              "Error: Io(No such file or directory at path \"D/sound.bnpreset\")\n");
}

// The create's compact line with the "live" member replaced by `live` (none: removed).
std::string with_live(const std::string& line, const std::optional<std::string>& live) {
    // Works on the printed line, where members have no spaces between them and "minimum_size"
    // comes right after "live".
    const std::size_t start = line.find(",\"live\":[");
    const std::size_t end = line.find("],\"minimum_size\"", start);
    // If either text is not found the line is returned as it was; the replay then accepts it, and
    // a test that expects an error fails.
    if (start == std::string::npos || end == std::string::npos) return line;
    // The comma before "live" goes with the member and the one after its closing bracket stays, so
    // the result is still valid JSON when nothing is put in its place.
    return line.substr(0, start) + (live ? ",\"live\":" + *live : std::string()) + line.substr(end + 1);
}

TEST_F(EffectsAcceptance, TheChainKeepsEveryTypedBitThroughTheLibraryAndReplaysLive) {
    const ProgramRun created = run({"--acceptance-effects-create", "E", "8000", "X1"});
    ASSERT_EQ(created.status, 0) << created.err;
    const std::string record = slurp(dir_ / "E" / "create.json");
    for (const char* key : {"\"effect_nodes\": 5", "\"signed_zero\": true", "\"f64_bits\": true",
                            "\"library_effects\": true", "\"rate\": 8000"}) {
        EXPECT_NE(record.find(key), std::string::npos) << key;
    }
    const std::size_t single = record.find("\"name\": \"live-single\"");
    ASSERT_NE(single, std::string::npos);
    EXPECT_GT(record.find("\"name\": \"live-mpe\""), single);
    for (const char* name : {"plain.bnpatch", "sound.bnpreset", "library.bnpreset", "preview.f32le", "preview.bnproj",
                             "live-single.f32le", "live-single.bnproj", "live-mpe.f32le", "live-mpe.bnproj"}) {
        EXPECT_TRUE(fs::is_regular_file(dir_ / "E" / name)) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "E" / "sounds"));
    EXPECT_FALSE(fs::is_empty(dir_ / "E" / "sounds"));

    const ProgramRun replayed = run({"--acceptance-effects-replay", "E"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_NE(slurp(dir_ / "E" / "replay.json").find("\"rate\": 8000"), std::string::npos);

    // The printed line without its newline stands in for the record from here on. Its layout
    // differs from the file's, and the replay has to accept it as well.
    const std::string line = created.out.substr(0, created.out.size() - 1);
    const auto replay_with = [&](const std::string& text) {
        std::ofstream(dir_ / "E" / "create.json", std::ios::binary | std::ios::trunc) << text;
        return run({"--acceptance-effects-replay", "E"});
    };
    EXPECT_EQ(replay_with(with_live(line, std::nullopt)).err, "Error: \"missing live captures\"\n");
    // An object where the array should be counts as missing, while the empty array after it is a
    // valid record with no captures to replay.
    EXPECT_EQ(replay_with(with_live(line, "{}")).err, "Error: \"missing live captures\"\n");
    EXPECT_EQ(replay_with(with_live(line, "[]")).status, 0);
    // Names other than the two fixed ones never become paths.
    for (const char* name : {"../x", "/etc/passwd", "live-single.f32le", ""}) {
        std::string renamed = line;
        const std::string from = "\"name\":\"live-mpe\"";
        renamed.replace(renamed.find(from), from.size(), "\"name\":\"" + std::string(name) + "\"");
        EXPECT_EQ(replay_with(renamed).err, "Error: \"missing live name\"\n") << name;
    }
    // Puts the unaltered record back and shows that it replays, so that the next refusal can come
    // only from the changed project file.
    EXPECT_EQ(replay_with(line).status, 0);
    std::string project = slurp(dir_ / "E" / "live-mpe.bnproj");
    // Flips one bit in the middle of the file; its length stays the same, so only a look at the
    // content can tell.
    project[project.size() / 2] = static_cast<char>(project[project.size() / 2] ^ 0x10);
    std::ofstream(dir_ / "E" / "live-mpe.bnproj", std::ios::binary | std::ios::trunc) << project;
    EXPECT_EQ(replay_with(line).err, "Error: \"live artifact changed\"\n");
}

TEST_F(ArtifactsAcceptance, TheProgramRunsTheGraphAndBankChecksAndTheirFoldersReplay) {
    const struct {
        const char* fixture;
        const char* evidence;
    } cases[] = {{"graph-feedback", "graph-authoring.json"}, {"hold32", "hold-authoring.json"}};
    for (const auto& c : cases) {
        const ProgramRun created = run({"--acceptance-create", c.fixture, c.fixture, "8000", "X1"});
        ASSERT_EQ(created.status, 0) << c.fixture << ": " << created.err;
        EXPECT_TRUE(fs::is_regular_file(at(c.fixture, c.evidence))) << c.fixture;
        const ProgramRun replayed = run({"--acceptance-replay", c.fixture});
        EXPECT_EQ(replayed.status, 0) << c.fixture << ": " << replayed.err;
    }
    EXPECT_TRUE(fs::is_regular_file(at("graph-feedback", "graph-authored.bnpatch")));
}

}  // namespace

// The variations and portable preset rows hand their texts to their areas.
TEST_F(CommandLine, VariationsAndPortablePresetRowsReachTheirAreas) {
    ProgramRun r = run({"--acceptance-variations-create", "V", "init", "8000", "x2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: \"expected X1, X2 or X4\"\n");
    // This create checks the quality before it makes its folder, unlike the effects create, which
    // leaves an empty one.
    EXPECT_TRUE(scratch_empty());

    r = run({"--acceptance-variations-create", "V", "init", "8000", "X1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("{\"actual_widgets\":true,")) << r.out;
    // The largest unsigned 64-bit value. A seed that passed through a double would be rounded up
    // to 18446744073709551616, so this shows that it was kept as an integer.
    EXPECT_NE(r.out.find("\"seed\":18446744073709551615,"), std::string::npos);
    r = run({"--acceptance-variations-replay", "V"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("{\"exact_fresh_pcm\":true,")) << r.out;
    const ProgramRun second = run({"--acceptance-variations-replay", "V"});
    ASSERT_EQ(second.status, 0) << second.err;
    // Takes 16 characters: 6 for the key with its colon, which leaves 10 for the number. Different
    // texts show that each replay wrote the id of its own process.
    const auto pid = [](const std::string& out) { return out.substr(out.find("\"pid\":"), 16); };
    EXPECT_NE(pid(second.out), pid(r.out));

    // A device as the preset file is refused before anything is read from it.
    r = run({"--acceptance-portable-preset-create", "P", "/dev/zero", "8000"});
    // /dev/zero delivers bytes without end, so a program that tried to read the whole preset would
    // not come back with an error.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err, "");
    EXPECT_TRUE(fs::is_empty(dir_ / "P"));
}

// The variations create writes the same bytes on every tier, "pid" aside.
namespace {
// A record's text without its "pid" member: each process writes its own.
std::string without_pid_member(std::string text) {
    const auto at = text.find("\"pid\": ");
    // The cut stops before the comma after the value, so a lone comma stays behind: the result is
    // for comparing, not for parsing. Files without this text, such as PCM, pass through
    // unchanged.
    if (at != std::string::npos) text.erase(at, text.find(',', at) - at);
    return text;
}
}  // namespace

TEST_F(CommandLine, VariationsCreateWritesTheSameBytesOnEveryTier) {
    ASSERT_EQ(run({"--acceptance-variations-create", "first", "init", "8000", "X1"}).status, 0);
    std::vector<std::string> folders;
    const auto machine = static_cast<std::size_t>(orrin::cpu_tier());
    for (std::size_t t = 0; t <= machine; ++t) {
        const std::string tier = orrin::cpu_tier_name(static_cast<orrin::CpuTier>(t));
        const ProgramRun r =
            run_program(orrin::testing::build_path(ORRIN_VALE_TIER_ACCEPTANCE),
                        {tier, "--acceptance-variations-create", "tier-" + tier, "init", "8000", "X1"});
        ASSERT_EQ(r.status, 0) << tier << ": " << r.err;
        folders.push_back("tier-" + tier);
    }
    // The names come from the folder itself and not from a list, so a new artifact of this create
    // is compared without a change to the test.
    for (const auto& entry : fs::directory_iterator(dir_ / "first")) {
        const std::string name = entry.path().filename().string();
        const std::string expected = without_pid_member(slurp(entry.path()));
        for (const auto& folder : folders)
            EXPECT_TRUE(without_pid_member(slurp(dir_ / folder / name)) == expected) << folder << "/" << name;
    }
}

// The library create at 48000 Hz on every processor tier up to this machine's
// writes the same sound bytes (the library names its own files at random, so
// only the fixed-name artifacts are compared), and its folder replays.
TEST_F(CommandLine, LibraryCreateAt48000WritesTheSameBytesOnEveryTier) {
    std::vector<std::string> folders;
    const auto machine = static_cast<std::size_t>(orrin::cpu_tier());
    for (std::size_t t = 0; t <= machine; ++t) {
        const std::string tier = orrin::cpu_tier_name(static_cast<orrin::CpuTier>(t));
        const ProgramRun r = run_program(orrin::testing::build_path(ORRIN_VALE_TIER_ACCEPTANCE),
                                         {tier, "--acceptance-library-create", "lib-" + tier, "init", "48000", "X1"});
        ASSERT_EQ(r.status, 0) << tier << ": " << r.err;
        folders.push_back("lib-" + tier);
    }
    for (const char* name :
         {"baseline.f32le", "baseline.bnproj", "baseline.bnpatch", "candidate.f32le", "candidate.bnproj",
          "candidate.bnpatch", "bound.f32le", "bound.bnproj", "bound.bnpreset", "candidate.bnpreset",
          "baseline.bnpreset", "bound.bnpatch", "selected.bnpatch", "request.json", "candidates.json"}) {
        // No separate reference run is made here: the folder of the lowest tier is the one the
        // others are held against.
        const std::string expected = slurp(dir_ / folders.front() / name);
        EXPECT_FALSE(expected.empty()) << name;
        for (const auto& folder : folders)
            EXPECT_TRUE(slurp(dir_ / folder / name) == expected) << folder << "/" << name;
    }
    // The main program is given no tier, so it replays with its own choice a folder that was
    // created on the lowest one.
    const ProgramRun replayed = run({"--acceptance-library-replay", folders.front()});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_NE(slurp(dir_ / folders.front() / "replay.json").find("\"rate\": 48000"), std::string::npos);
}

// The portable preset create on every processor tier up to this machine's
// writes the same bytes, "pid" aside.
TEST_F(CommandLine, PortablePresetCreateWritesTheSameBytesOnEveryTier) {
    // value() throws if the fixture is unknown or cannot be written as JSON, so the test ends here
    // and not in a run on a broken preset file.
    const std::string patch =
        orrin::synth::validated_patch_to_json(orrin::service::fixture_patch("init").value()).value();
    std::ofstream(dir_ / "P.bnpreset", std::ios::binary)
        << "{\"version\":1,\"metadata\":{\"title\":\"Glass pad\",\"description\":\"d\",\"tags\":[\"pad\"],"
           "\"favorite\":false},\"patch\":"
        << patch << ",\"recipe\":null,\"creation\":{\"brief\":\"a warm glass pad\",\"seed\":7}}\n";
    std::vector<std::string> folders;
    const auto machine = static_cast<std::size_t>(orrin::cpu_tier());
    for (std::size_t t = 0; t <= machine; ++t) {
        const std::string tier = orrin::cpu_tier_name(static_cast<orrin::CpuTier>(t));
        const ProgramRun r =
            run_program(orrin::testing::build_path(ORRIN_VALE_TIER_ACCEPTANCE),
                        {tier, "--acceptance-portable-preset-create", "port-" + tier, "P.bnpreset", "8000"});
        ASSERT_EQ(r.status, 0) << tier << ": " << r.err;
        folders.push_back("port-" + tier);
    }
    std::size_t compared = 0;
    // The files of the folder itself; its library folder names its files at random.
    for (const auto& entry : fs::directory_iterator(dir_ / folders.front())) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        const std::string expected = without_pid_member(slurp(entry.path()));
        for (const auto& folder : folders)
            EXPECT_TRUE(without_pid_member(slurp(dir_ / folder / name)) == expected) << folder << "/" << name;
        ++compared;
    }
    // Keeps the loop from passing on a nearly empty folder: at least eight files must have been
    // compared.
    EXPECT_GE(compared, 8u);
}

// The built program runs the sequence, switch and sync checks, and replays a
// portable preset folder, refusing a rate above 32 bits.
TEST_F(CommandLine, GeneratorChecksAndThePortableReplayThroughTheProgram) {
    // Each pair is a fixture, whose name is also the folder's, and the file in which its check
    // leaves its evidence.
    for (const auto& [fixture, evidence] :
         {std::pair{"sequence32", "sequence-authoring.json"}, std::pair{"switch16", "switch-authoring.json"},
          std::pair{"sync-sine", "sync-authoring.json"}}) {
        const ProgramRun r = run({"--acceptance-create", fixture, fixture, "8000", "X1"});
        ASSERT_EQ(r.status, 0) << fixture << ": " << r.err;
        EXPECT_TRUE(fs::is_regular_file(dir_ / fixture / evidence)) << fixture;
    }

    const std::string patch =
        orrin::synth::validated_patch_to_json(orrin::service::fixture_patch("init").value()).value();
    // The recipe has a form the program does not know, and there is no "creation" member; the
    // create and the replay have to succeed all the same.
    std::ofstream(dir_ / "F.bnpreset", std::ios::binary)
        << "{\"version\":1,\"metadata\":{\"title\":\"Glass pad\",\"description\":\"d\",\"tags\":[\"pad\"],"
           "\"favorite\":false},\"patch\":"
        << patch << ",\"recipe\":{\"shape\":\"from a later version\"}}\n";
    ProgramRun r = run({"--acceptance-portable-preset-create", "F", "F.bnpreset", "8000"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"--acceptance-portable-preset-replay", "F"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("{\"exact_fresh_pcm\":true,\"exact_project_bytes\":true,")) << r.out;
    // 64,000 frames at 8000 Hz are 8 seconds of sound.
    EXPECT_NE(r.out.find("\"frames\":64000,"), std::string::npos) << r.out;

    std::string record = slurp(dir_ / "F" / "create.json");
    // 4294975296 is 2 to the power 32 plus 8000, so a reader that kept just the low 32 bits would
    // get the true rate and go on. The 12 is the length of the text replaced, so what follows it
    // stays.
    record.replace(record.find("\"rate\": 8000"), 12, "\"rate\": 4294975296");
    std::ofstream(dir_ / "F" / "create.json", std::ios::binary | std::ios::trunc) << record;
    // The replay above left this file. It is removed so that its absence at the end shows that the
    // refused replay wrote none.
    fs::remove(dir_ / "F" / "replay.json");
    r = run({"--acceptance-portable-preset-replay", "F"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: \"missing rate\"\n");
    EXPECT_FALSE(fs::exists(dir_ / "F" / "replay.json"));
}

// Variation recipes the create's restoration refused, each of its own kind:
// one of a later version, one with a member this version does not know, one
// aimed at a module the sound lacks. Each folder replays, with the record a
// folder of the same sound gives.
TEST_F(CommandLine, PortableRecipesTheCreateRefusedReplayAsCreated) {
    const std::string patch =
        orrin::synth::validated_patch_to_json(orrin::service::fixture_patch("init").value()).value();
    // Version and node are all that varies. Version 1 on node 1 is the ordinary request, so each
    // case differs from it in one point: version 2, an extra member beside the request, or node
    // 999.
    const auto request = [](int version, int node) {
        return "{\"version\":" + std::to_string(version) +
               ",\"seed\":7,\"amount\":0.5,\"candidates\":3,\"sample_rate\":8000,\"targets\":[{\"key\":{\"node\":" +
               std::to_string(node) + ",\"parameter\":\"fine\"},\"minimum\":-10,\"maximum\":10}]}";
    };
    const struct {
        const char* name;
        std::string recipe;
    } cases[] = {
        {"later", "{\"baseline\":" + patch + ",\"request\":" + request(2, 1) + ",\"candidate\":0}"},
        {"extra", "{\"baseline\":" + patch + ",\"request\":" + request(1, 1) + ",\"candidate\":0,\"later\":true}"},
        {"absent", "{\"baseline\":" + patch + ",\"request\":" + request(1, 999) + ",\"candidate\":0}"},
    };
    std::string first_replay;
    for (const auto& c : cases) {
        const std::string preset = std::string(c.name) + ".bnpreset";
        std::ofstream(dir_ / preset, std::ios::binary)
            << "{\"version\":1,\"metadata\":{\"title\":\"Glass pad\",\"description\":\"d\",\"tags\":[\"pad\"],"
               "\"favorite\":false},\"patch\":"
            << patch << ",\"recipe\":" << c.recipe << "}\n";
        const ProgramRun created = run({"--acceptance-portable-preset-create", c.name, preset, "8000"});
        ASSERT_EQ(created.status, 0) << c.name << ": " << created.err;
        const std::string record = slurp(dir_ / c.name / "create.json");
        EXPECT_NE(record.find("\"recipe_kind\": \"variation\""), std::string::npos) << c.name;
        // The create succeeds although it cannot restore the recipe; the reason goes into the
        // record, so the error must not be null.
        EXPECT_EQ(record.find("\"recipe_error\": null"), std::string::npos) << c.name;

        const ProgramRun replayed = run({"--acceptance-portable-preset-replay", c.name});
        ASSERT_EQ(replayed.status, 0) << c.name << ": " << replayed.err;
        // A replay reads the create's record and must leave it as it was.
        EXPECT_EQ(slurp(dir_ / c.name / "create.json"), record) << c.name;
        const std::string replay = without_pid_member(slurp(dir_ / c.name / "replay.json"));
        // The first case sets the text for the other two, so all three replays must read the same
        // although their recipes were refused for different reasons.
        if (first_replay.empty()) first_replay = replay;
        EXPECT_EQ(replay, first_replay) << c.name;
    }
    EXPECT_NE(first_replay.find("\"exact_raw_recipe\": true"), std::string::npos) << first_replay;
}

// At 8000 Hz a filter bank's centre frequency lies above the rate's limit:
// the variations create refuses before it makes anything, naming the
// parameter and the rate, and the library create before it writes into its
// new folder. At 16000 Hz the range exists and the create runs.
TEST_F(CommandLine, AVariationRangeEmptyAtTheRateIsRefusedFirst) {
    const ProgramRun variations = run({"--acceptance-variations-create", "V", "filter-bank", "8000", "X1"});
    EXPECT_EQ(variations.status, 1);
    EXPECT_TRUE(variations.err.starts_with("Error: \"no variation range for ")) << variations.err;
    EXPECT_NE(variations.err.find(" at 8000 Hz: "), std::string::npos) << variations.err;
    EXPECT_TRUE(scratch_empty());

    const ProgramRun library = run({"--acceptance-library-create", "L", "filter-bank", "8000", "X1"});
    // Compared with the whole text of the variations run, so both creates have to report the range
    // in the same words.
    EXPECT_EQ(library.err, variations.err);
    EXPECT_TRUE(fs::is_empty(dir_ / "L"));

    // The record pins every candidate's bytes, as they were before ranges were checked.
    ASSERT_EQ(run({"--acceptance-variations-create", "W", "filter-bank", "16000", "X1"}).status, 0);
    // The process id is cut out first, since it differs from run to run. What is left is pinned,
    // so a change to the record's layout fails here just as a changed candidate does.
    EXPECT_EQ(orrin::service::sha256_hex(without_pid_member(slurp(dir_ / "W" / "create.json"))),
              "ed8acab79ef7be53e7964563a3930957ff2ab1b99d49df9719d64dacabab2c3c");
    EXPECT_EQ(run({"--acceptance-variations-replay", "W"}).status, 0);
}

// The candidate's file name in "sounds" is the one it has after its way
// through the trash; the replay finds the candidate's bytes there and
// refuses a record that names another file.
TEST_F(CommandLine, TheLibraryRecordNamesTheCandidateFileItLeaves) {
    ASSERT_EQ(run({"--acceptance-library-create", "L", "init", "8000", "X1"}).status, 0);
    const std::string record = slurp(dir_ / "L" / "create.json");
    const std::size_t key = record.find("\"candidate_id\": \"");
    ASSERT_NE(key, std::string::npos);
    const std::size_t start = key + std::string_view("\"candidate_id\": \"").size();
    const std::string id = record.substr(start, record.find('"', start) - start);
    // The bytes are compared and not just the name, so the record has to point at the file that
    // holds the candidate now.
    EXPECT_EQ(slurp(dir_ / "L" / "sounds" / id), slurp(dir_ / "L" / "candidate.bnpreset")) << id;
    ASSERT_EQ(run({"--acceptance-library-replay", "L"}).status, 0);

    // The baseline's preset: the imported copy holds the candidate's bytes as well.
    std::string other;
    // Any preset whose bytes differ from the candidate's will do, so the loop needs neither a
    // break nor a fixed order of the folder's entries.
    for (const auto& entry : fs::directory_iterator(dir_ / "L" / "sounds")) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".bnpreset") && slurp(entry.path()) != slurp(dir_ / "L" / "candidate.bnpreset"))
            other = name;
    }
    ASSERT_FALSE(other.empty());
    // A real preset with other bytes, a path that leads out of "sounds" to a file with the right
    // bytes, and an empty name. The second shows that matching bytes are not enough: the file has
    // to be one of the library's.
    for (const std::string& named : {other, std::string("../candidate.bnpreset"), std::string()}) {
        std::string changed = record;
        // Each round starts again from the original record, so `start` and the length of `id`
        // still fit.
        changed.replace(start, id.size(), named);
        std::ofstream(dir_ / "L" / "create.json", std::ios::binary | std::ios::trunc) << changed;
        fs::remove(dir_ / "L" / "replay.json");
        EXPECT_EQ(run({"--acceptance-library-replay", "L"}).err, "Error: \"candidate_id names no library preset\"\n")
            << named;
        EXPECT_FALSE(fs::exists(dir_ / "L" / "replay.json")) << named;
    }
}

// ---- The live-signals sets ----

#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/vale/acceptance/acceptance_signal_sets.hpp"

namespace {

// A replay-signals folder as its create leaves it, its PCM the fixture
// project's offline render, written in this process (the render starts
// threads); the program replays it.
void write_signal_folder(const fs::path& dir) {
    namespace app = orrin::vale::app;
    fs::create_directory(dir);
    auto project = app::build_replay_fixture_project(48000, orrin::synth::RenderQuality::X1);
    // The assertions in this helper end only the helper; a caller goes on, and its first replay
    // then fails on the incomplete folder.
    ASSERT_TRUE(project) << project.error();
    ASSERT_TRUE(orrin::service::write_artifact_project(dir / "performance.bnproj", *project));
    auto pcm = orrin::service::replay_preview(*project);
    ASSERT_TRUE(pcm);
    // One render is passed for both sample arguments, so the two agree from the start and the
    // program's replay is what is under test.
    const auto written = app::write_replay_signals_folder(dir, *project, {48000, "X1", pcm->samples, pcm->samples, {}});
    ASSERT_TRUE(written) << written.error().message();
}

TEST_F(CommandLine, ConcurrentSignalSetFoldersReplayInAFreshProcessAndRefuseAChangedPacketLog) {
    write_signal_folder(dir_ / "S");
    const std::string frames = "\"frames\": " + std::to_string(orrin::vale::app::replay_fixture_frames(48000).take_end);
    // Both options accept the same folder. The second run writes its replay.json over the first
    // one's, so the checks have to stay inside the loop.
    for (const char* option : {"--acceptance-replay-signals-replay", "--acceptance-signals-replay"}) {
        const ProgramRun r = run({option, "S"});
        ASSERT_EQ(r.status, 0) << option << ": " << r.err;
        const std::string replay = slurp(dir_ / "S" / "replay.json");
        EXPECT_NE(replay.find("\"exact_pcm\": true"), std::string::npos) << option;
        EXPECT_NE(replay.find(frames), std::string::npos) << option << replay;
    }
    // The file is now that of the loop's last option, the signals replay, which reports on the
    // project's bytes as well.
    EXPECT_NE(slurp(dir_ / "S" / "replay.json").find("\"exact_project_bytes\": true"), std::string::npos);

    std::string packets = slurp(dir_ / "S" / "packets.json");
    // Changes one byte and keeps the length, so the packet log can be told apart by its content
    // alone. Both options must refuse it, each in its own words.
    packets[0] = ' ';
    std::ofstream(dir_ / "S" / "packets.json", std::ios::binary | std::ios::trunc) << packets;
    // Left by the replays above and removed first, so that its absence at the end shows that
    // neither refused replay wrote audio.
    fs::remove(dir_ / "S" / "replayed.wav");
    const ProgramRun saved = run({"--acceptance-replay-signals-replay", "S"});
    EXPECT_EQ(saved.status, 1);
    EXPECT_EQ(saved.err, "Error: \"Saved replay signal hashes differ\"\n");
    const ProgramRun signals = run({"--acceptance-signals-replay", "S"});
    EXPECT_EQ(signals.err, "Error: \"Signal evidence hash/reference differs\"\n");
    EXPECT_FALSE(fs::exists(dir_ / "S" / "replayed.wav"));
}

TEST_F(CommandLine, ReplaySignalsCreateRefusesABadQualityAndAnExistingFolder) {
    const ProgramRun bad = run({"--acceptance-replay-signals-create", "X", "48000", "X3"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Error: \"Invalid quality\"\n");
    // The quality is refused before the folder is made, so nothing is left behind.
    EXPECT_TRUE(scratch_empty());
    fs::create_directory(dir_ / "E");
    const ProgramRun existing = run({"--acceptance-replay-signals-create", "E", "48000", "X1"});
    EXPECT_EQ(existing.status, 1);
    EXPECT_NE(existing.err.find("File exists"), std::string::npos) << existing.err;
    EXPECT_TRUE(fs::is_empty(dir_ / "E"));
}

}  // namespace

// ---- The live-signals sets, created by the program ----

namespace {

// The signals set created by the program, then replayed in a fresh process,
// at 48000 X1 and 44100 X4; the replay-signals set at 48000 X1 and 44100 X2.
TEST_F(CommandLine, SignalSetsAreCreatedThroughTheirViewsAndReplayInAFreshProcess) {
    const struct {
        const char* create;
        const char* replay;
        const char* rate;
        const char* quality;
        std::vector<std::string> record_texts;
        bool project_bytes;  // the signals replay also reports the project's bytes
    } cases[] = {
        {"--acceptance-signals-create",
         "--acceptance-signals-replay",
         "48000",
         "X1",
         {"\"graph_changes\": 1", "\"physical_device\": false",
          "\"timestamp\": \"source block end before voice gain/decimation/effects\""},
         true},
        {"--acceptance-signals-create", "--acceptance-signals-replay", "44100", "X4", {"\"graph_changes\": 1"}, true},
        {"--acceptance-replay-signals-create",
         "--acceptance-replay-signals-replay",
         "48000",
         "X1",
         {"\"commands\": 7", "\"graph_changes\": 1", "\"physical_device\": false"},
         false},
        // Oversampled: the replacement (to X4) needs the latency the scene reserves.
        {"--acceptance-replay-signals-create",
         "--acceptance-replay-signals-replay",
         "44100",
         "X2",
         {"\"commands\": 7", "\"quality\": \"X2\""},
         false},
    };
    for (const auto& c : cases) {
        // Skips the 13 characters of "--acceptance-", which gives folder names such as
        // "signals-create48000X1", different for each row.
        const std::string folder = std::string(c.create + 13) + c.rate + c.quality;
        const ProgramRun created = run({c.create, folder, c.rate, c.quality});
        ASSERT_EQ(created.status, 0) << folder << ": " << created.err;
        const std::string record = slurp(dir_ / folder / "create.json");
        for (const std::string& text : c.record_texts) EXPECT_NE(record.find(text), std::string::npos) << folder;
        // The PCM of the performance has to equal the reference byte for byte, at the oversampled
        // qualities too.
        EXPECT_EQ(slurp(dir_ / folder / "performance.f32le"), slurp(dir_ / folder / "reference.f32le")) << folder;

        const ProgramRun replayed = run({c.replay, folder});
        ASSERT_EQ(replayed.status, 0) << folder << ": " << replayed.err;
        const std::string replay = slurp(dir_ / folder / "replay.json");
        EXPECT_NE(replay.find("\"exact_pcm\": true"), std::string::npos) << folder;
        EXPECT_TRUE(fs::exists(dir_ / folder / "replayed.wav")) << folder;
        if (c.project_bytes) {
            EXPECT_NE(replay.find("\"exact_project_bytes\": true"), std::string::npos) << folder;
        }
        // The create's frame count is the fresh render's.
        const auto frames_of = [](const std::string& text) {
            // Cuts from the key to the comma or newline that ends the value, so two records can be
            // compared whatever follows the member: "frames": 1234, gives "frames": 1234.
            const std::size_t at = text.find("\"frames\": ");
            return at == std::string::npos ? std::string() : text.substr(at, text.find_first_of(",\n", at) - at);
        };
        EXPECT_EQ(frames_of(replay), frames_of(record)) << folder;
    }
}

}  // namespace

TEST_F(CommandLine, TheParameterModulationCreateRunsItsCheckThroughTheWindow) {
    const ProgramRun r = run({"--acceptance-create", "M", "parameter-modulation", "8000", "X1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string before = slurp(dir_ / "M" / "modulation-scale-before.f32le");
    // A missing file reads as empty and would differ from the other render as well, so the first
    // render is checked for content before the two are compared.
    EXPECT_FALSE(before.empty());
    EXPECT_NE(before, slurp(dir_ / "M" / "modulation-scale-after.f32le"));
    const std::string evidence = slurp(dir_ / "M" / "modulation-authoring.json");
    // Each text includes the comma after its value, so 903 cannot match as the beginning of a
    // longer number such as 9031.
    for (const char* part : {"\"controls\": 903,", "\"eligible_targets\": 837,", "\"before_scale\": 0.5,",
                             "\"after_scale\": 0.625,", "\"actual_pcm_changed\": true,"}) {
        EXPECT_NE(evidence.find(part), std::string::npos) << part << "\n" << evidence;
    }
}
