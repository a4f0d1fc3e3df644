// Every acceptance area run from outside, as by someone who unpacks a folder
// that another person sent: a symbolic link planted at a name that a create
// or a replay writes, or at the new folder itself, pointing at a file
// outside, at a missing path outside or at a folder outside, leaves
// everything outside the folder as it was, and the run either puts its own
// file in place of the link or refuses. The names come from the areas' table
// of outputs, which the writers use too; a run that succeeds leaves nothing
// in its folder that the table does not list.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "automation_reference_fixture.hpp"
#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/vale/acceptance/acceptance_cli.hpp"
#include "orrin/vale/acceptance/acceptance_outputs.hpp"
#include "program_run.hpp"

namespace {

namespace fs = std::filesystem;
namespace app = orrin::vale::app;
using app::OutputKind;
using app::OutputRun;
using orrin::vale::testing::ProgramRun;

// The three ways in which following a link would show: an existing file gets new bytes, a missing
// path comes into being, or a folder receives entries.
enum class Target { OutsideFile, MissingPath, OutsideFolder };
constexpr Target kTargets[] = {Target::OutsideFile, Target::MissingPath, Target::OutsideFolder};
constexpr std::string_view kVictimBytes = "keep";

// A file that cannot be opened reads as empty, so a deleted victim differs from "keep" as well,
// and a missing list of planted links counts as no links.
std::string outside_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Splits at white space. Empty text gives an empty list, which applies() takes as no restriction.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool written_by(const app::AcceptanceOutput& o, OutputRun run) { return o.run == run || o.run == OutputRun::Both; }

// The fixture's create writes it: every create, or one of the fixtures named.
bool applies(const app::AcceptanceOutput& o, std::string_view fixture) {
    // Whole words are compared. The plain run's fixture "" is never among them, so an output
    // limited to named fixtures does not apply to that run.
    const auto named = words(o.only);
    return named.empty() || std::find(named.begin(), named.end(), fixture) != named.end();
}

// The links of one run: planting every name at once would let the first
// refusal hide the rest, so the names go in groups.
enum class Group { FolderFiles, Files, Folders, Absent };
constexpr Group kGroups[] = {Group::Files, Group::FolderFiles, Group::Folders, Group::Absent};

// A slash in the path tells a file inside a folder from one at the top. LibraryPresets belongs to
// no group, since the table gives its folder and not a fixed file name to plant a link at.
bool in_group(const app::AcceptanceOutput& o, Group g) {
    switch (g) {
        case Group::Files: return o.kind == OutputKind::File && o.path.find('/') == std::string::npos;
        case Group::FolderFiles: return o.kind == OutputKind::File && o.path.find('/') != std::string::npos;
        case Group::Folders: return o.kind == OutputKind::Folder;
        case Group::Absent: return o.kind == OutputKind::Absent;
    }
    return false;
}

std::string group_name(Group g) {
    switch (g) {
        case Group::Files: return "files";
        case Group::FolderFiles: return "files in folders";
        case Group::Folders: return "folders";
        case Group::Absent: return "names kept free";
    }
    return "";
}

// What counts as a refusal: status 1 and exactly one complete line. A crash, a second message or a
// line without its end does not pass.
bool one_error_line(const ProgramRun& r) {
    return r.status == 1 && r.err.starts_with("Error: ") && std::count(r.err.begin(), r.err.end(), '\n') == 1 &&
           r.err.ends_with('\n');
}

// The parameter is an index into acceptance_areas(). Each test has its own scratch folder, with
// work_, where the program runs, beside outside_, which must not change.
class AcceptanceOutside : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string,
        // and scratch_ is taken from it after the call.
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-outside-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        work_ = scratch_ / "work";
        outside_ = scratch_ / "outside";
        fs::create_directories(work_);
        fs::create_directories(outside_ / "folder");
        std::ofstream(outside_ / "victim", std::ios::binary) << kVictimBytes;
        // The inputs for these two areas lie directly in scratch_ and not in outside_, whose
        // entries are later compared with an exact list.
        if (area().create == "--acceptance-automation-create") {
            orrin::vale::automation_test::write_automation_reference(scratch_ / "reference");
        }
        if (area().create == "--acceptance-portable-preset-create") {
            const std::string patch =
                orrin::synth::validated_patch_to_json(orrin::service::fixture_patch("init").value()).value();
            std::ofstream(scratch_ / "preset.bnpreset", std::ios::binary)
                << "{\"version\":1,\"metadata\":{\"title\":\"Glass pad\",\"description\":\"d\",\"tags\":[\"pad\"],"
                   "\"favorite\":false},\"patch\":"
                << patch << ",\"recipe\":null,\"creation\":{\"brief\":\"a warm glass pad\",\"seed\":7}}\n";
        }
    }
    void TearDown() override { fs::remove_all(scratch_); }

    const app::AcceptanceArea& area() const { return app::acceptance_areas()[GetParam()]; }

    // The fixtures whose creates together write every output of the area; ""
    // is the area's plain run.
    std::vector<std::string> fixtures() const {
        // One fixture per restricted output is enough, so the first one named is taken unless it
        // is there already. Outputs limited to "a b" and to "b" give "", "a" and "b".
        std::vector<std::string> out{""};
        for (const app::AcceptanceOutput& o : area().outputs) {
            const auto named = words(o.only);
            if (!named.empty() && std::find(out.begin(), out.end(), named.front()) == out.end()) {
                out.push_back(named.front());
            }
        }
        return out;
    }

    // The fixture becomes an argument for the first three options alone; the other forms are
    // fixed. An empty fixture is passed as "init", while the checks against the table keep using
    // "".
    std::vector<std::string> create_args(const std::string& folder, const std::string& fixture) const {
        const std::string_view option = area().create;
        const std::string id = fixture.empty() ? "init" : fixture;
        if (option == "--acceptance-create" || option == "--acceptance-variations-create" ||
            option == "--acceptance-library-create") {
            return {std::string(option), folder, id, "8000", "X1"};
        }
        if (option == "--acceptance-portable-preset-create") {
            return {std::string(option), folder, (scratch_ / "preset.bnpreset").string(), "8000"};
        }
        if (option == "--acceptance-automation-create") {
            return {std::string(option), folder, (scratch_ / "reference").string()};
        }
        if (option == "--acceptance-precise-signals-create") return {std::string(option), folder};
        if (option == "--acceptance-midi-create") return {std::string(option), folder, "mpe-dual", "8000", "X1"};
        if (option == "--acceptance-performance-create") {
            return {std::string(option), folder, "single", "8000", "X1"};
        }
        // Areas without a form of their own above take the folder and the same two closing words.
        return {std::string(option), folder, "8000", "X1"};
    }

    // The number gives each run a missing path of its own, such as absent-3.
    fs::path target(Target t, std::size_t n) const {
        switch (t) {
            case Target::OutsideFile: return outside_ / "victim";
            case Target::MissingPath: return outside_ / ("absent-" + std::to_string(n));
            case Target::OutsideFolder: return outside_ / "folder";
        }
        return {};
    }

    // Outside as SetUp left it: the file's bytes, no missing path made, the folder empty.
    void expect_outside_unchanged(const std::string& context) const {
        EXPECT_EQ(outside_bytes(outside_ / "victim"), kVictimBytes) << context;
        std::set<std::string> names;
        // The names are compared as a whole set, so a temporary file left beside the victim fails
        // the check just like a missing path that was created.
        for (const auto& entry : fs::directory_iterator(outside_)) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"folder", "victim"})) << context;
        EXPECT_TRUE(fs::is_empty(outside_ / "folder")) << context;
    }

    // Every file and folder under `folder` is an output that the table lists
    // for runs of `fixture` by `runs`.
    void expect_only_listed(const fs::path& folder, const std::string& fixture, std::set<OutputRun> runs,
                            const std::string& context) const {
        // The iterator does not descend through links to folders by default, so a planted link is
        // seen as an entry and nothing behind it is walked.
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const std::string rel = it->path().lexically_relative(folder).generic_string();
            // is_directory follows links, so without the second test a link to the outside folder
            // would pass for a folder the run had made.
            const bool is_folder = it->is_directory() && !it->is_symlink();
            const std::string name = it->path().filename().string();
            const std::string parent = it->path().parent_path().lexically_relative(folder).generic_string();
            const bool listed = std::any_of(area().outputs.begin(), area().outputs.end(), [&](const auto& o) {
                const bool by = std::any_of(runs.begin(), runs.end(), [&](OutputRun r) { return written_by(o, r); });
                if (!by || !applies(o, fixture)) return false;
                switch (o.kind) {
                    case OutputKind::File: return !is_folder && o.path == rel;
                    case OutputKind::Folder: return is_folder && o.path == rel;
                    // The table gives the folder here, so the parent is compared and the file name
                    // just by its pattern. With "library" listed, library/preset-1.bnpreset passes
                    // and library/old/preset-1.bnpreset does not.
                    case OutputKind::LibraryPresets:
                        return !is_folder && o.path == parent && name.starts_with("preset-") &&
                               name.ends_with(".bnpreset");
                    case OutputKind::Absent: return false;
                }
                return false;
            });
            EXPECT_TRUE(listed) << context << ": " << rel << " is no listed output";
        }
    }

    // A planted name after a run: the run's own file or folder, or, where the
    // run needed the name free, still the link.
    static void expect_replaced(const fs::path& at, OutputKind kind, const std::string& context) {
        // symlink_status looks at the link itself; plain status would follow it and take the
        // victim for a regular file of the run's own.
        const fs::file_status status = fs::symlink_status(at);
        if (kind == OutputKind::Absent) {
            EXPECT_TRUE(fs::is_symlink(status)) << context << ": " << at;
        } else if (kind == OutputKind::Folder) {
            EXPECT_TRUE(fs::is_directory(status)) << context << ": " << at;
        } else {
            EXPECT_TRUE(fs::is_regular_file(status)) << context << ": " << at;
        }
    }

    // The planted names without those under another planted name.
    static std::vector<const app::AcceptanceOutput*> outermost(std::vector<const app::AcceptanceOutput*> planted) {
        // The added slash limits the match to real children: with "takes" planted, "takes/raw" is
        // dropped and "takes-old" stays.
        std::erase_if(planted, [&](const app::AcceptanceOutput* o) {
            return std::any_of(planted.begin(), planted.end(),
                               [&](const app::AcceptanceOutput* p) { return o->path.starts_with(p->path + "/"); });
        });
        return planted;
    }

    // Sets up a preloaded library that plants the links while the program runs: the root is the
    // folder to watch, the list names the links. An ASAN_OPTIONS value already set is kept and
    // extended, so "detect_leaks=0" becomes "detect_leaks=0:verify_asan_link_order=0".
    std::vector<std::string> plant_environment(const fs::path& root, const fs::path& list) const {
        const char* asan = std::getenv("ASAN_OPTIONS");
        // The sanitizer's runtime would want to be loaded first.
        const std::string asan_options =
            std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
        return {"ORRIN_PLANT_ROOT=" + root.string(), "ORRIN_PLANT_LINKS=" + list.string(),
                "LD_PRELOAD=" + orrin::testing::build_path(ORRIN_VALE_PLANT_LINKS), "ASAN_OPTIONS=" + asan_options};
    }

    // Runs with work_ as the current folder, so the bare folder names in the arguments end up
    // inside it.
    ProgramRun run(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) const {
        return orrin::vale::testing::run_program_in(work_, orrin::testing::build_path(ORRIN_VALE_PROGRAM), args, {},
                                                    environment);
    }

    fs::path scratch_;
    fs::path work_;
    fs::path outside_;
};

// Test names may hold letters, digits and underscores, so the dashes are replaced.
// "--acceptance-create" becomes "artifacts" and "--acceptance-portable-preset-create" becomes
// "portable_preset".
std::string area_name(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name(app::acceptance_areas()[info.param].create);
    name = name.substr(std::string_view("--acceptance-").size());
    name = name == "create" ? "artifacts" : name.substr(0, name.size() - std::string_view("-create").size());
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Links at each group of names of each fixture's create, each link made as
// soon as the folder it lies in is made.
TEST_P(AcceptanceOutside, LinksWhereACreateWritesLeaveTheOutsideAlone) {
    // Counts runs across fixtures, groups and targets, so that no two share a folder, a list file
    // or a missing path.
    std::size_t n = 0;
    for (const std::string& fixture : fixtures()) {
        for (const Group group : kGroups) {
            std::vector<const app::AcceptanceOutput*> planted;
            for (const app::AcceptanceOutput& o : area().outputs) {
                if (in_group(o, group) && written_by(o, OutputRun::Create) && applies(o, fixture)) {
                    planted.push_back(&o);
                }
            }
            // An area without names in this group has nothing to plant, and a run without links
            // would fail the check that some were made.
            if (planted.empty()) continue;
            for (const Target t : kTargets) {
                const std::string folder = "c" + std::to_string(++n);
                const std::string context = fixture + " " + group_name(group) + " " + folder;
                const fs::path list = scratch_ / (folder + ".links");
                {
                    // The inner block closes the stream, so the whole list is on disk before the
                    // program starts. A line holds the name, a tab and the target.
                    std::ofstream links(list);
                    for (const auto* o : planted) links << o->path << '\t' << target(t, n).string() << '\n';
                }
                // canonical needs a path that exists, so work_ is resolved first and the folder,
                // which the run has yet to create, is appended afterwards.
                const ProgramRun r =
                    run(create_args(folder, fixture), plant_environment(fs::canonical(work_) / folder, list));
                // Checked before the status is looked at, because a run that refuses must leave
                // the outside alone too.
                expect_outside_unchanged(context);
                // Without this a run that never met a link would pass and prove nothing.
                const auto made = words(outside_bytes(fs::path(list.string() + ".planted")));
                EXPECT_FALSE(made.empty()) << context << ": no link was planted";
                if (r.status == 0) {
                    // A name below another planted name is not expected to have a link of its own:
                    // "takes" and "takes/raw" together count as one.
                    EXPECT_EQ(made.size(), outermost(planted).size()) << context;
                    for (const auto* o : planted) expect_replaced(work_ / folder / o->path, o->kind, context);
                    expect_only_listed(work_ / folder, fixture, {OutputRun::Create}, context);
                } else {
                    EXPECT_TRUE(one_error_line(r)) << context << ": " << r.err;
                }
            }
        }
    }
}

// Links at each group of names a replay writes, in copies of a created folder.
TEST_P(AcceptanceOutside, LinksWhereAReplayWritesLeaveTheOutsideAlone) {
    // One create serves the whole test. It must succeed, as the replays below work on copies of
    // its folder.
    const ProgramRun created = run(create_args("made", ""));
    ASSERT_EQ(created.status, 0) << created.err;
    std::size_t n = 0;
    for (const Group group : kGroups) {
        std::vector<const app::AcceptanceOutput*> planted;
        for (const app::AcceptanceOutput& o : area().outputs) {
            if (in_group(o, group) && written_by(o, OutputRun::Replay) && applies(o, "")) planted.push_back(&o);
        }
        // Needed before the links are made by hand: with a link at a folder, making a second one
        // below it would go through the first and change the outside from the test itself.
        planted = outermost(std::move(planted));
        if (planted.empty()) continue;
        for (const Target t : kTargets) {
            const std::string folder = "r" + std::to_string(++n);
            const std::string context = group_name(group) + " " + folder;
            // copy_symlinks copies a link as a link, so the copies hold what the create made and
            // not what a link points at.
            fs::copy(work_ / "made", work_ / folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            for (const auto* o : planted) {
                // create_symlink fails on a name in use, so the created output goes first;
                // remove_all also copes with full folders and with names that do not exist.
                fs::remove_all(work_ / folder / o->path);
                fs::create_symlink(target(t, n), work_ / folder / o->path);
            }
            const ProgramRun r = run({std::string(area().replay), folder});
            expect_outside_unchanged(context);
            if (r.status == 0) {
                for (const auto* o : planted) expect_replaced(work_ / folder / o->path, o->kind, context);
                // The copy still holds the created files, so outputs of both runs are allowed.
                expect_only_listed(work_ / folder, "", {OutputRun::Create, OutputRun::Replay}, context);
            } else {
                EXPECT_TRUE(one_error_line(r)) << context << ": " << r.err;
            }
        }
    }
    // The folder itself replays and keeps to the table.
    const ProgramRun replayed = run({std::string(area().replay), "made"});
    // Shows that the replay works without planted links, so that a refusal above is not due to a
    // folder that could never replay. It comes last because it writes into "made", from which the
    // copies were taken.
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    expect_only_listed(work_ / "made", "", {OutputRun::Create, OutputRun::Replay}, "made");
}

TEST_P(AcceptanceOutside, ANewFolderThatIsALinkIsRefused) {
    std::size_t n = 0;
    for (const Target t : kTargets) {
        const fs::path linked = work_ / "linked";
        // The link stands at the new folder's own name. Here a refusal is required for all three
        // targets; putting a folder in its place would fail.
        fs::create_symlink(target(t, ++n), linked);
        const ProgramRun r = run(create_args("linked", ""));
        EXPECT_TRUE(one_error_line(r)) << r.err;
        // The refusal must also leave the link where it was.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linked)));
        expect_outside_unchanged("linked " + std::to_string(n));
        // Removes the link and not its target, which frees the name for the next round.
        fs::remove(linked);
    }
}

// A file a run cannot read (missing, a FIFO, past its cap) is named, as the
// run was given it, with the reason: the first file each replay reads, and
// the inputs a create is given.
TEST_P(AcceptanceOutside, AFileThatCannotBeReadIsNamedWithTheReason) {
    // The ways to make a file unreadable, with the words expected in the message. The first does
    // nothing because the loop has already removed the file. Opening a FIFO to read normally waits
    // for a writer, so the run has to notice the file type instead of just reading.
    const struct {
        std::string_view reason;
        void (*make)(const fs::path&);
    } tampers[] = {
        {"No such file or directory", [](const fs::path&) {}},
        {"Not a regular file", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"Larger than its ",
         [](const fs::path& at) {
             std::ofstream(at, std::ios::binary) << "{}";
             // Extends the file to 1073741824 bytes without writing them one by one.
             fs::resize_file(at, std::uintmax_t{1} << 30);
         }},
    };
    // The arguments of a run, the file to spoil, and the name the message must contain.
    struct Read {
        std::vector<std::string> args;
        fs::path file;
        std::string named;
    };
    const bool automation = area().replay == "--acceptance-automation-replay";
    // The automation replay reads the saved curves first; the other replays start with the create
    // record.
    const std::string first(automation ? app::out::kSavedCurves : app::out::kCreateRecord);
    // The replay is given the relative folder "m", so the message has to say "m/" and the file
    // name, while the inputs below are given and named by their full paths.
    std::vector<Read> reads{{{std::string(area().replay), "m"}, work_ / "m" / first, "m/" + first}};
    if (area().create == "--acceptance-portable-preset-create") {
        const fs::path preset = scratch_ / "preset.bnpreset";
        reads.push_back({create_args("p", ""), preset, preset.string()});
    }
    if (automation) {
        const fs::path curves = scratch_ / "reference" / "authoring.bnauto";
        reads.push_back({create_args("p", ""), curves, curves.string()});
    }
    for (const Read& read : reads) {
        for (const auto& tamper : tampers) {
            // Both folders are cleared for each round: "m" is made again to hold nothing but the
            // spoiled file, and "p" must be free for the create.
            fs::remove_all(work_ / "m");
            fs::remove_all(work_ / "p");
            fs::create_directory(work_ / "m");
            // Has to come before the tampering: mkfifo fails on a name in use, and opening a FIFO
            // left from the round before for writing would wait for a reader.
            fs::remove(read.file);
            tamper.make(read.file);
            const ProgramRun r = run(read.args);
            EXPECT_TRUE(one_error_line(r)) << r.err;
            EXPECT_NE(r.err.find(tamper.reason), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(read.named), std::string::npos) << r.err;
            // A replay that cannot read its input must stop before it writes its record.
            EXPECT_FALSE(fs::exists(work_ / "m" / app::out::kReplayRecord)) << read.named;
        }
    }
}

// Range leaves out its end, so the indices run from 0 to one less than the number of areas, and an
// area added to the table gets these tests without a change here.
INSTANTIATE_TEST_SUITE_P(EveryArea, AcceptanceOutside, ::testing::Range<std::size_t>(0, app::acceptance_areas().size()),
                         area_name);

// Every option the command line dispatches belongs to an area of the table.
TEST(AcceptanceOutputs, EveryDispatchedOptionHasItsArea) {
    std::set<std::string_view> options;
    for (const app::AcceptanceArea& a : app::acceptance_areas()) {
        options.insert(a.create);
        options.insert(a.replay);
    }
    for (const app::AcceptanceRow& row : app::acceptance_rows())
        EXPECT_TRUE(options.contains(row.option)) << row.option;
    // Named outright, so the test still checks something if the list of dispatched rows is empty.
    EXPECT_TRUE(options.contains("--acceptance-midi-timed-create"));
}

}  // namespace
