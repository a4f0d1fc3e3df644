// The precise-signals set as a user runs it: the built program creates the
// folder once per test run; the stored-set checks then run on copies of it,
// each edited the way a damaged or forged folder would be.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"
#include "program_run.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace orrin::vale::app;

std::string precise_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void precise_put_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
void precise_replace(const fs::path& path, std::string_view from, std::string_view to) {
    std::string text = precise_file_bytes(path);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << path << ": " << from;
    text.replace(at, from.size(), to);
    precise_put_bytes(path, text);
}

using PreciseRun = orrin::vale::testing::ProgramRun;

PreciseRun precise_program(const fs::path& cwd, const std::vector<std::string>& args) {
    return orrin::vale::testing::run_program_in(cwd, orrin::testing::build_path(ORRIN_VALE_PROGRAM), args);
}

class PreciseSignalsSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-precise-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        created_ =
            new PreciseRun(precise_program(root_, {"--acceptance-precise-signals-create", (root_ / "set").string()}));
    }
    static void TearDownTestSuite() {
        fs::remove_all(root_);
        delete created_;
        created_ = nullptr;
    }
    // A copy of the created set, to be edited.
    fs::path copy(const std::string& name) {
        const fs::path to = root_ / name;
        fs::remove_all(to);
        fs::copy(root_ / "set", to, fs::copy_options::recursive);
        return to;
    }
    // The digest of `file` in its case's summary, and the summary's in
    // "create.json", made to match the edited bytes again.
    static void reseal_artifact(const fs::path& dir, const std::string& name, const std::string& file) {
        const fs::path folder = dir / name;
        const std::string old_bytes = precise_file_bytes(root_ / "set" / name / file);
        const std::string key = "\"" + file + "\": \"";
        precise_replace(folder / "case.json", key + evidence_digest(old_bytes),
                        key + evidence_digest(precise_file_bytes(folder / file)));
    }
    static void reseal_cases(const fs::path& dir) {
        auto create = orrin::json::Document::parse(precise_file_bytes(dir / "create.json"));
        ASSERT_TRUE(create);
        orrin::json::Writer w(orrin::json::Layout::Pretty);
        w.begin_object();
        for (const auto member : create->root().members()) {
            w.key(member.name);
            if (member.name != "cases") {
                w.value(member.value);
                continue;
            }
            w.begin_array();
            std::vector<orrin::json::Document> keep;
            for (const auto entry : member.value.elements()) {
                const std::string name(entry.find("case")->string());
                const std::string bytes = precise_file_bytes(dir / name / "case.json");
                auto summary = orrin::json::Document::parse(bytes);
                ASSERT_TRUE(summary) << name;
                w.begin_object();
                w.key("case");
                w.string(name);
                w.key("case_sha256");
                w.string(evidence_digest(bytes));
                w.key("result");
                w.value(summary->root());
                w.end_object();
            }
            w.end_array();
        }
        w.end_object();
        auto text = std::move(w).finish();
        ASSERT_TRUE(text);
        precise_put_bytes(dir / "create.json", *text);
    }

    // "create.json" with its cases as `pick` lists them.
    static void rewrite_cases(const fs::path& dir, const std::vector<int>& pick) {
        const auto doc = orrin::json::Document::parse(precise_file_bytes(dir / "create.json"));
        ASSERT_TRUE(doc);
        std::vector<orrin::json::Value> entries;
        for (const auto entry : doc->root().find("cases")->elements()) entries.push_back(entry);
        orrin::json::Writer w(orrin::json::Layout::Pretty);
        w.begin_object();
        for (const auto member : doc->root().members()) {
            w.key(member.name);
            if (member.name != "cases") {
                w.value(member.value);
                continue;
            }
            w.begin_array();
            for (const int i : pick) w.value(entries[static_cast<std::size_t>(i)]);
            w.end_array();
        }
        w.end_object();
        precise_put_bytes(dir / "create.json", *std::move(w).finish());
    }

    static inline fs::path root_;
    static inline PreciseRun* created_ = nullptr;
};

TEST_F(PreciseSignalsSet, CreateWritesFourCasesPinnedByTheirDigests) {
    ASSERT_EQ(created_->status, 0) << created_->err;
    const fs::path dir = root_ / "set";
    auto create = orrin::json::Document::parse(precise_file_bytes(dir / "create.json"));
    ASSERT_TRUE(create);
    EXPECT_EQ(create->root().find("rate")->raw(), "32768");
    EXPECT_EQ(create->root().find("schema")->string(), "orrin-vale.precise-signals-acceptance.v1");
    std::vector<std::string> names;
    for (const auto entry : create->root().find("cases")->elements()) {
        const std::string name(entry.find("case")->string());
        names.push_back(name);
        EXPECT_EQ(entry.find("case_sha256")->string(), evidence_digest(precise_file_bytes(dir / name / "case.json")));
        for (const std::string_view file : kPreciseCaseFiles) EXPECT_TRUE(fs::is_regular_file(dir / name / file));
        const std::string pcm = precise_file_bytes(dir / name / "performance.f32le");
        EXPECT_EQ(pcm.size(), 262'144u);
        EXPECT_EQ(pcm, precise_file_bytes(dir / name / "reference.f32le"));
        const auto result = *entry.find("result");
        EXPECT_EQ(result.find("adapter_snapshot_present")->boolean(), name == "adapter");
        if (name == "positive") {
            EXPECT_EQ(result.find("expected_current_bits64")->raw(), "4607182418808406016");
            EXPECT_EQ(result.find("expected_text")->string(), "1.0000000018626451");
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"positive", "negative", "ulp", "adapter"}));
    // The printed line is the record, compact.
    orrin::json::Writer w(orrin::json::Layout::Compact);
    w.value(create->root());
    EXPECT_EQ(created_->out, *std::move(w).finish() + "\n");

    const PreciseRun again = precise_program(root_, {"--acceptance-precise-signals-create", dir.string()});
    EXPECT_NE(again.status, 0);
    EXPECT_NE(again.err.find("File exists"), std::string::npos) << again.err;
}

// A copy of the created set replays once in a fresh process; a second run
// stops at the first replayed file, which already exists, and writes no record.
TEST_F(PreciseSignalsSet, ReplaySucceedsOnceAndASecondRunWritesNothing) {
    ASSERT_EQ(created_->status, 0) << created_->err;
    const fs::path dir = copy("replayed");
    const PreciseRun first = precise_program(root_, {"--acceptance-precise-signals-replay", dir.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    auto replay = orrin::json::Document::parse(precise_file_bytes(dir / "replay.json"));
    ASSERT_TRUE(replay);
    std::size_t records = 0;
    for (const auto entry : replay->root().find("cases")->elements()) {
        ++records;
        EXPECT_EQ(entry.find("first_note_id")->raw(), "1");
        EXPECT_EQ(entry.find("changed_note_id")->raw(), "3");
    }
    EXPECT_EQ(records, 4u);
    orrin::json::Writer w(orrin::json::Layout::Compact);
    w.value(replay->root());
    EXPECT_EQ(first.out, *std::move(w).finish() + "\n");
    for (const char* name : {"positive", "negative", "ulp", "adapter"}) {
        for (const char* file : {"replayed-case.json", "replayed-galleys.json", "replayed-packets-precise.json",
                                 "replayed-performance.f32le", "replayed-reference.f32le"}) {
            EXPECT_TRUE(fs::is_regular_file(dir / name / file)) << name << "/" << file;
        }
    }

    fs::remove(dir / "replay.json");
    const std::string replayed_case = precise_file_bytes(dir / "positive" / "replayed-case.json");
    const PreciseRun second = precise_program(root_, {"--acceptance-precise-signals-replay", dir.string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "Error: \"File exists at path \\\"" +
                              (dir / "positive" / "replayed-performance.f32le").string() + "\\\"\"\n");
    EXPECT_FALSE(fs::exists(dir / "replay.json"));
    EXPECT_EQ(precise_file_bytes(dir / "positive" / "replayed-case.json"), replayed_case);
    fs::remove_all(dir);
}

// The closed phase keeps the token of the phases before it: under another
// one the replay stops at the stored transitions, before any case plays.
TEST_F(PreciseSignalsSet, ReplayRefusesAClosedPhaseUnderAnotherToken) {
    ASSERT_EQ(created_->status, 0) << created_->err;
    const fs::path dir = copy("closed-token");
    const fs::path file = dir / "positive" / "galleys.json";
    std::string text = precise_file_bytes(file);
    const std::size_t closed = text.find("\"phase\": \"closed\"");
    ASSERT_NE(closed, std::string::npos);
    const std::size_t token = text.find("\"token\": ", closed) + std::string_view("\"token\": ").size();
    const std::size_t digits = text.find_first_not_of("0123456789", token);
    text.replace(token, digits - token, std::to_string(std::stoull(text.substr(token, digits - token)) + 1));
    precise_put_bytes(file, text);
    reseal_artifact(dir, "positive", "galleys.json");
    reseal_cases(dir);

    const PreciseRun run = precise_program(root_, {"--acceptance-precise-signals-replay", dir.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: \"" + std::string(kPreciseTransitionDiffers) + "\"\n");
    EXPECT_FALSE(fs::exists(dir / "replay.json"));
    EXPECT_FALSE(fs::exists(dir / "positive" / "replayed-case.json"));
    fs::remove_all(dir);
}

// The created set passes every check the replay makes before it plays; each
// edit fails with its own text (digests updated where the check would
// otherwise stop at them).
TEST_F(PreciseSignalsSet, StoredSetChecksPassTheCreatedFolderAndRefuseEachEdit) {
    ASSERT_EQ(created_->status, 0) << created_->err;
    const auto untouched = check_precise_set(copy("untouched"));
    ASSERT_TRUE(untouched) << untouched.error();
    EXPECT_EQ(untouched->size(), 4u);

    struct Row {
        const char* what;
        std::function<void(const fs::path&)> edit;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"rate 48000",
         [](const fs::path& d) {
             precise_replace(d / "create.json", "\"rate\": 32768,\n  \"schema\"", "\"rate\": 48000,\n  \"schema\"");
         },
         std::string(kPreciseSetSchemaRate)},
        {"cases out of order",
         [](const fs::path& d) {
             rewrite_cases(d, {1, 0, 2, 3});
         },
         std::string(kPreciseCaseHashDiffers)},
        {"one artifact byte",
         [](const fs::path& d) {
             std::string bytes = precise_file_bytes(d / "ulp" / "galleys.json");
             bytes[10] ^= 1;
             precise_put_bytes(d / "ulp" / "galleys.json", bytes);
         },
         std::string(kPreciseArtifactDiffers)},
        {"a key ../create.json",
         [](const fs::path& d) {
             const std::string create_digest = evidence_digest(precise_file_bytes(d / "create.json"));
             precise_replace(d / "positive" / "case.json", "\"final.bnpatch\"",
                             "\"../create.json\": \"" + create_digest + "\",\n    \"final.bnpatch\"");
             reseal_cases(d);
         },
         std::string(kPreciseArtifactDiffers)},
        {"a key sub/file",
         [](const fs::path& d) {
             fs::create_directory(d / "positive" / "sub");
             precise_put_bytes(d / "positive" / "sub" / "file", "x");
             precise_replace(d / "positive" / "case.json", "\"final.bnpatch\"",
                             "\"sub/file\": \"" + evidence_digest(std::string("x")) + "\",\n    \"final.bnpatch\"");
             reseal_cases(d);
         },
         std::string(kPreciseArtifactDiffers)},
        // Named with its path, which the comparison's prefix leaves out.
        {"a deleted artifact", [](const fs::path& d) { fs::remove(d / "negative" / "final.bnpatch"); },
         "No such file or directory at path \""},
        {"reference one bit off, digests updated",
         [](const fs::path& d) {
             std::string bytes = precise_file_bytes(d / "positive" / "reference.f32le");
             bytes[4000] ^= 1;
             precise_put_bytes(d / "positive" / "reference.f32le", bytes);
             reseal_artifact(d, "positive", "reference.f32le");
             reseal_cases(d);
         },
         std::string(kPrecisePersistedChanged)},
        {"rate 32768.0 in case.json",
         [](const fs::path& d) {
             precise_replace(d / "adapter" / "case.json", "\"rate\": 32768,\n  \"schema\"",
                             "\"rate\": 32768.0,\n  \"schema\"");
             reseal_cases(d);
         },
         std::string(kPreciseSourceWindowDiffers)},
        {"an eighth artifact",
         [](const fs::path& d) {
             precise_put_bytes(d / "positive" / "extra.json", "x");
             precise_replace(d / "positive" / "case.json", "\"final.bnpatch\"",
                             "\"extra.json\": \"" + evidence_digest(std::string("x")) + "\",\n    \"final.bnpatch\"");
             reseal_cases(d);
         },
         std::string(kPreciseInventoryDiffers)},
        {"a v2 packet document",
         [](const fs::path& d) {
             precise_replace(d / "positive" / "packets-precise.json", "packets.v1", "packets.v2");
             reseal_artifact(d, "positive", "packets-precise.json");
             reseal_cases(d);
         },
         std::string(kPrecisePacketProtocolDiffers)},
        {"a galley past the screen marked fully visible",
         [](const fs::path& d) {
             const fs::path file = d / "positive" / "galleys.json";
             std::string text = precise_file_bytes(file);
             const std::size_t rect = text.find("\"rect\": [");
             ASSERT_NE(rect, std::string::npos);
             const std::size_t end = text.find(']', rect);
             text.replace(
                 rect, end + 1 - rect,
                 "\"rect\": [\n          10.0,\n          10.0,\n          1000.5,\n          20.0\n        ]");
             // The edited galley is the first one: the flag before its rect.
             const std::size_t flag = text.rfind("\"fully_visible\": ", rect);
             const std::size_t value_end = text.find(',', flag);
             text.replace(flag, value_end - flag, "\"fully_visible\": true");
             precise_put_bytes(file, text);
             reseal_artifact(d, "positive", "galleys.json");
             reseal_cases(d);
         },
         std::string(kPreciseGalleyClipFlag)},
        {"a closed phase with a latest",
         [](const fs::path& d) {
             const fs::path file = d / "positive" / "galleys.json";
             std::string text = precise_file_bytes(file);
             const std::size_t closed = text.find("\"phase\": \"closed\"");
             ASSERT_NE(closed, std::string::npos);
             const std::size_t latest = text.rfind("\"latest\": null", closed);
             ASSERT_NE(latest, std::string::npos);
             text.replace(latest, std::string_view("\"latest\": null").size(), "\"latest\": 1");
             precise_put_bytes(file, text);
             reseal_artifact(d, "positive", "galleys.json");
             reseal_cases(d);
         },
         std::string(kPreciseClosedRetained)},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path dir = copy("edit-" + std::to_string(index++));
        row.edit(dir);
        const auto checked = check_precise_set(dir);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().substr(0, row.expected.size()), row.expected);
        fs::remove_all(dir);
    }
    // Three cases: the set is refused before any case folder is read.
    const fs::path three = copy("three");
    rewrite_cases(three, {0, 1, 2});
    fs::remove_all(three / "positive");
    EXPECT_EQ(check_precise_set(three).error(), kPreciseCaseSetIncomplete);
}

}  // namespace
