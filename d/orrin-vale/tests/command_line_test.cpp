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
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/base/cpu/features.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/testing/render_digest.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program in the scratch folder; output and error go to files there.
    ProgramRun run(const std::vector<std::string>& args) { return run_program(ORRIN_VALE_PROGRAM, args); }

    // With `out` the program's standard output goes there instead.
    ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& out = {}) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        const auto out_path = dir_ / "stdout";
        const auto err_path = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.empty() ? out_path.c_str() : out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ProgramRun result;
        if (rc != 0) return result;
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        if (out.empty()) result.out = slurp(out_path);
        result.err = slurp(err_path);
        fs::remove(out_path);
        fs::remove(err_path);
        return result;
    }

    // The scratch folder holds nothing but what a run left behind.
    bool scratch_empty() const { return fs::is_empty(dir_); }

    fs::path dir_;
};

TEST_F(CommandLine, HelpPrintsTheUsageTextExactly) {
    const ProgramRun r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.size(), 1787u);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 31);
    EXPECT_EQ(orrin::service::sha256_hex(r.out), "b7d54044fd007d74d69e99c34ad73933a08f437f0d185b0680f149c30a89f89c");
}

// The editor forms open the window; without a display they say so before
// the engine starts.
TEST_F(CommandLine, EditorFormsWithoutADisplaySaySo) {
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display != nullptr ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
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
    const std::string full = "Error: Io(No space left on device)\n";
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"--acceptance-midi-timed-create", "made", "48000", "X1"},
                                               {"--acceptance-midi-timed-replay", "made"}}) {
        const ProgramRun r = run_program(ORRIN_VALE_PROGRAM, args, "/dev/full");
        EXPECT_EQ(r.status, 1) << (args.empty() ? "editor" : args[0]);
        EXPECT_EQ(r.err, full) << (args.empty() ? "editor" : args[0]);
    }
    // The create wrote its folder before its line failed; the replay found it.
    EXPECT_TRUE(fs::exists(dir_ / "made" / "create.json"));
    EXPECT_TRUE(fs::exists(dir_ / "made" / "replay.json"));
}

TEST_F(CommandLine, RefusedListsExitOneWithTheQuotedMessage) {
    const std::string declined = "Error: \"expected --help, --acceptance-create or --acceptance-replay\"\n";
    const std::string empty = "Error: NumberError { kind: Empty }\n";
    const std::string digit = "Error: NumberError { kind: InvalidDigit }\n";
    const std::string large = "Error: NumberError { kind: TooLarge }\n";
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
        EXPECT_TRUE(scratch_empty()) << "a refused create made a folder";
    }
}

const std::vector<std::string> kArtifacts{"commands.json",      "create.json",       "mapping.json",
                                          "performance.bnproj", "performance.f32le", "performance.wav",
                                          "reference.f32le"};

// The compact line a summary prints: its pretty file without the indentation
// and the spaces after colons (no value in these summaries holds either).
std::string compact_line(std::string pretty) {
    std::erase_if(pretty, [](char c) { return c == ' ' || c == '\n'; });
    return pretty + "\n";
}

// The program lines of the README's "First run" section, split at spaces.
std::vector<std::vector<std::string>> first_run_commands() {
    const std::string readme = slurp(ORRIN_VALE_README);
    const std::size_t start = readme.find("\n## First run\n");
    const std::size_t end = readme.find("\n## ", start + 1);
    std::vector<std::vector<std::string>> commands;
    if (start == std::string::npos) return commands;
    std::size_t line = start;
    while ((line = readme.find("\n    ./build/d/orrin-vale/orrin-vale ", line)) < end) {
        line += 5;
        const std::size_t eol = readme.find('\n', line);
        std::vector<std::string> words;
        std::size_t at = line;
        while (at < eol) {
            const std::size_t space = std::min(readme.find(' ', at), eol);
            words.push_back(readme.substr(at, space - at));
            at = space + 1;
        }
        commands.push_back(std::move(words));
    }
    return commands;
}

TEST_F(CommandLine, FirstRunCommandsOfTheReadmeWorkAsWritten) {
    const auto commands = first_run_commands();
    ASSERT_EQ(commands.size(), 2u);
    const std::vector<std::string> create{"./build/d/orrin-vale/orrin-vale", "--acceptance-midi-timed-create",
                                          "midi-timed", "48000", "X1"};
    const std::vector<std::string> replay{"./build/d/orrin-vale/orrin-vale", "--acceptance-midi-timed-replay",
                                          "midi-timed"};
    EXPECT_EQ(commands[0], create);
    EXPECT_EQ(commands[1], replay);

    // Run from the scratch folder, where the build's program stands in for the
    // README's relative path.
    const ProgramRun created = run(std::vector<std::string>(commands[0].begin() + 1, commands[0].end()));
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.err, "");
    for (const auto& name : kArtifacts) EXPECT_TRUE(fs::exists(dir_ / "midi-timed" / name)) << name;
    EXPECT_EQ(created.out, compact_line(slurp(dir_ / "midi-timed" / "create.json")));

    const ProgramRun replayed = run(std::vector<std::string>(commands[1].begin() + 1, commands[1].end()));
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.err, "");
    EXPECT_TRUE(fs::exists(dir_ / "midi-timed" / "replayed.wav"));
    EXPECT_EQ(replayed.out, compact_line(slurp(dir_ / "midi-timed" / "replay.json")));
}

// Every run and every processor tier this machine offers write the same bytes;
// a second create into the folder fails and leaves it as it was.
TEST_F(CommandLine, CreateWritesTheSameBytesOnEveryRunAndTier) {
    const ProgramRun first = run({"--acceptance-midi-timed-create", "first", "+48000", "X2"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(slurp(dir_ / "first" / "create.json").find("\"rate\": 48000"), std::string::npos);

    const ProgramRun again = run({"--acceptance-midi-timed-create", "first", "48000", "X2"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "Error: Io(File exists at path \"first\")\n");

    std::vector<std::string> folders{"second"};
    ASSERT_EQ(run({"--acceptance-midi-timed-create", "second", "48000", "X2"}).status, 0);
    const auto machine = static_cast<std::size_t>(orrin::cpu_tier());
    for (std::size_t t = 0; t <= machine; ++t) {
        const std::string tier = orrin::cpu_tier_name(static_cast<orrin::CpuTier>(t));
        const ProgramRun r = run_program(ORRIN_VALE_TIER_CREATE, {tier, "tier-" + tier, "48000", "X2"});
        ASSERT_EQ(r.status, 0) << tier << ": " << r.err;
        folders.push_back("tier-" + tier);
    }
    for (const auto& name : kArtifacts) {
        const std::string expected = slurp(dir_ / "first" / name);
        EXPECT_FALSE(expected.empty()) << name;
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
        const ProgramRun r = run_program(ORRIN_VALE_TIER_CLOCK, {tier});
        ASSERT_EQ(r.status, 0) << tier << ": " << r.err;
        ASSERT_EQ(r.out.size(), 65u) << tier << ": " << r.out;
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
        return orrin::testing::digest({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    };
    EXPECT_EQ(digest("performance.f32le"), 9221814498226451353ull) << digest("performance.f32le");
    EXPECT_EQ(digest("reference.f32le"), 9221814498226451353ull) << digest("reference.f32le");
    EXPECT_EQ(digest("performance.wav"), 7002211288231024461ull) << digest("performance.wav");
}

// The front door without a display: says so, then the command line's help.
TEST_F(CommandLine, MakeRunWithoutADisplayPrintsTheHelp) {
    // make runs the program of the source tree's build/ folder: only this build's.
    const fs::path made = fs::path(ORRIN_VALE_ROOT) / "build" / "d" / "orrin-vale" / "orrin-vale";
    std::error_code same;
    if (!fs::equivalent(made, ORRIN_VALE_PROGRAM, same)) GTEST_SKIP() << "another build tree";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const ProgramRun r = run_program("/usr/bin/make", {"-s", "-C", ORRIN_VALE_ROOT, "-o", "build", "run"});
    EXPECT_EQ(r.status, 0);
    const std::string first = "No display found (DISPLAY and WAYLAND_DISPLAY are unset); the command line:\n";
    ASSERT_TRUE(r.out.starts_with(first)) << r.out.substr(0, 200);
    EXPECT_EQ(r.out.size(), first.size() + 1787u);
}

}  // namespace

// Lists that match no acceptance row, or a row's option with another count,
// fail with the usage error and touch no folder.
TEST_F(CommandLine, ListsOutsideTheAreaTableFailWithTheUsageError) {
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
// accepted one reaches the area (still a stand-in here, so its own error).
TEST_F(CommandLine, TheRateIsReadBeforeAnyArea) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--acceptance-effects-create", "D", "48000x", "X1"}, "Error: NumberError { kind: InvalidDigit }\n"},
        {{"--acceptance-effects-create", "D", "-0", "X1"}, "Error: NumberError { kind: InvalidDigit }\n"},
        {{"--acceptance-effects-create", "D", "", "X1"}, "Error: NumberError { kind: Empty }\n"},
        {{"--acceptance-create", "D", "f", "4294967296", "X1"}, "Error: NumberError { kind: TooLarge }\n"},
        {{"--acceptance-effects-create", "D", "+48000", "X1"},
         "Error: \"acceptance area not built yet: --acceptance-effects-create\"\n"},
        // Not in the usage text, but dispatched: the folder is made before the fixture is read.
        {{"--acceptance-library-create", "D", "f", "48000", "X1"}, "Error: \"unknown factory or fixture: f\"\n"},
        {{"--acceptance-automation-create", "D", "R", "small"},
         "Error: \"acceptance area not built yet: --acceptance-automation-create\"\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[2];
        EXPECT_EQ(r.err, c.err) << c.args[2];
        if (c.args[0] == "--acceptance-library-create") {
            EXPECT_TRUE(fs::is_empty(dir_ / "D"));
        }
        fs::remove(dir_ / "D");
    }
    EXPECT_TRUE(scratch_empty());
}
