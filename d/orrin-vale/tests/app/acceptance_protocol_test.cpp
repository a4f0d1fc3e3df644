// The area table and the protocol every acceptance area shares, through a
// small area of this test: one PCM artifact, its digest, both records.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/service/timed_input/digest.hpp"
#include "orrin/vale/acceptance/acceptance_cli.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"
#include "orrin/vale/program/entry.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Opened in binary mode so the bytes come back unchanged. A path that cannot be opened gives an
// empty string and no error, so a missing file shows up as a failed content check in the caller.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AcceptanceTable, RowsByExactCountAndOptionWithTheirArguments) {
    // An operand too many, a word in the wrong case and an empty list each select no row. "Small"
    // is not taken as "small", nor is the row without that word chosen in its place.
    EXPECT_EQ(select_acceptance_row(Args{"--acceptance-replay", "a", "b"}), nullptr);
    EXPECT_EQ(select_acceptance_row(Args{"--acceptance-automation-create", "d", "r", "Small"}), nullptr);
    EXPECT_EQ(select_acceptance_row(Args{}), nullptr);
    const Args small{"--acceptance-automation-create", "d", "r", "small"};
    const Args plain{"--acceptance-automation-create", "d", "r"};
    // The null test before the call keeps a missing row from being dereferenced. Such a row yields
    // false, which would suit the plain list, so the inner expectation is what reports it there.
    const auto flag = [](const Args& args) {
        const AcceptanceRow* row = select_acceptance_row(args);
        EXPECT_NE(row, nullptr);
        return row != nullptr && acceptance_call(*row, args)->small;
    };
    EXPECT_TRUE(flag(small));
    EXPECT_FALSE(flag(plain));
    // The leading plus sign is accepted in the rate: "+48000" is read as 48000.
    const Args rated{"--acceptance-portable-preset-create", "d", "p.bnpreset", "+48000"};
    const AcceptanceRow* row = select_acceptance_row(rated);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(acceptance_call(*row, rated)->rate, 48000u);
    // The two lists only the editor takes: they never reach the table.
    EXPECT_TRUE(std::holds_alternative<StartupRequest>(dispatch_arguments(Args{"x"})));
    EXPECT_TRUE(std::holds_alternative<CommandLine>(dispatch_arguments(Args{"-v"})));
}

// The test's area: stereo frames, one artifact, the usual keys.
constexpr std::array<float, 8> kPcm = {0.5f, -0.25f, 1.0f, 0.0f, -0.0f, 0.125f, 3.0f, -1.0f};

// An aggregate that the tests fill by position, so the order of its fields matters: folder, output
// path, then the early-failure switch. create() and replay() share nothing but the files in the
// folder, which lets them run in different processes.
struct TestArea {
    fs::path dir;
    // Built from dir, which must therefore be declared first. The suffix is added to the folder's
    // own name, so "d" gives "d.out" beside the folder and the output file is not counted among
    // its entries.
    fs::path out_path = dir.string() + ".out";
    bool fail_before_record = false;
    bool rendered = false;

    AcceptanceStatus create() {
        // The folder comes first: if it cannot be made, create() returns before it has written an
        // artifact or opened the output file.
        ORRIN_TRY(make_acceptance_folder(dir));
        ORRIN_ASSIGN_OR_RETURN(const std::string digest, write_performance_pcm(dir / "pcm.f32le", kPcm));
        // Stops when the PCM is on disk but no record is published, which leaves the half-finished
        // folder that a later replay must refuse.
        if (fail_before_record) return fail(service::BoxedError::text("render failed"));
        AcceptanceRecord record;
        // The keys go in unsorted, so the sorted order seen in the output cannot come from the
        // order of these lines.
        record["rate"] = std::uint64_t{48000};
        record["quality"] = std::string("X2");
        record["pcm_sha256"] = digest;
        // Two samples make one stereo frame, so 8 samples are 4 frames.
        record["frames"] = std::uint64_t{kPcm.size() / 2};
        record["factory"] = std::string("sync-saw");
        record["pid"] = std::uint64_t(::getpid());
        record["physical_device"] = false;
        return publish(dir / "create.json", record);
    }

    AcceptanceStatus replay() {
        // The record is read before the artifact, so a missing record is reported even when the
        // PCM is there. The digest check needs both.
        ORRIN_ASSIGN_OR_RETURN(const CreateRecord created, CreateRecord::read(dir));
        ORRIN_ASSIGN_OR_RETURN(const std::string pcm, read_acceptance_file(dir / "pcm.f32le", kProjectArtifactCap));
        ORRIN_TRY(created.check_digest("pcm_sha256", pcm, "PCM hash differs"));
        // Set once the digest has matched. A test that finds it false knows that replay stopped
        // before this step.
        rendered = true;
        // Byte strings are compared, not floats. The samples hold both 0.0 and -0.0, which are
        // equal as floats but differ in their bytes.
        if (pcm_le_bytes(kPcm) != pcm) return fail(service::BoxedError::text("fresh PCM differs"));
        AcceptanceRecord record;
        record["factory"] = created.value("factory");
        // A stereo frame is two 4-byte floats, so 32 bytes give 4 frames, the same number create()
        // records from the sample count.
        record["frames"] = std::uint64_t{pcm.size() / 8};
        record["exact_fresh_pcm"] = true;
        record["pid"] = std::uint64_t(::getpid());
        return publish(dir / "replay.json", record);
    }

    AcceptanceStatus publish(const fs::path& path, const AcceptanceRecord& record) {
        // Mode "wb" empties the file, so the line from a replay replaces the one from the create
        // before it.
        std::FILE* out = std::fopen(out_path.c_str(), "wb");
        auto published = publish_record(path, record, out);
        // Closing flushes the stream, so the line is in the file by the time a test reads
        // out_path.
        std::fclose(out);
        return published;
    }
};

class AcceptanceProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters in this string, so the string must
        // be writable and root_ is taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "orrin-acceptance-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    // A symbolic link is removed as a link and not followed, which matters for the test that links
    // to a device.
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(AcceptanceProtocol, CreateMakesExactlyOneNewFolder) {
    fs::create_directory(root_ / "d");
    std::ofstream(root_ / "d" / "mine") << "kept";
    TestArea existing{root_ / "d"};
    const auto refused = existing.create();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().debug().find("File exists"), std::string::npos) << refused.error().debug();
    // Still one entry: the refused create added no PCM and no record beside the file that was
    // there.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "d"), {}), 1);
    EXPECT_EQ(read_all(root_ / "d" / "mine"), "kept");

    // The parent does not exist. The create must fail and not make the missing parent on the way.
    TestArea orphan{root_ / "missing" / "d"};
    ASSERT_FALSE(orphan.create());
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(AcceptanceProtocol, RecordsAreSortedPrettyOnFileAndOneCompactLineOut) {
    TestArea area{root_ / "d"};
    ASSERT_TRUE(area.create());
    const std::string file = read_all(root_ / "d" / "create.json");
    const std::string line = read_all(area.out_path);
    std::vector<std::size_t> at;
    for (const char* key :
         {"\"factory\"", "\"frames\"", "\"pcm_sha256\"", "\"physical_device\"", "\"pid\"", "\"quality\"", "\"rate\""}) {
        // A key that is not found gives npos, the largest value. If that were the last key the
        // positions would still be sorted, so presence is checked separately.
        at.push_back(file.find(key));
        EXPECT_NE(at.back(), std::string::npos) << key;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_TRUE(file.starts_with("{\n  \"factory\": \"sync-saw\",\n  \"frames\": 4,\n")) << file;
    // The file ends at the brace with no newline, while the line sent to the output ends with one.
    EXPECT_TRUE(file.ends_with("\n  \"rate\": 48000\n}")) << file;
    ASSERT_TRUE(line.ends_with("}\n"));
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    // None of the values contains a space, so a space here could only come from the layout.
    EXPECT_EQ(line.find(' '), std::string::npos);
    EXPECT_TRUE(line.starts_with("{\"factory\":\"sync-saw\",\"frames\":4,\"pcm_sha256\":\"")) << line;
    EXPECT_NE(line.find("\"physical_device\":false"), std::string::npos);
}

TEST_F(AcceptanceProtocol, ValuesKeepTheirForm) {
    AcceptanceRecord record;
    record["max"] = std::numeric_limits<std::uint64_t>::max();
    // Written as 1.0 and not 1, so that parsing gives back a floating value and not an integer.
    record["one"] = 1.0;
    record["tenth"] = 0.1;
    // JSON has no number for infinity or NaN, so both are written as null, like the empty value.
    record["inf"] = std::numeric_limits<double>::infinity();
    record["nan"] = std::numeric_limits<double>::quiet_NaN();
    record["neg"] = std::int64_t{-3};
    record["none"] = std::monostate{};
    record["quote"] = std::string("a\"b\\\n");
    const std::string compact = record_compact(record);
    EXPECT_EQ(compact,
              "{\"inf\":null,\"max\":18446744073709551615,\"nan\":null,\"neg\":-3,\"none\":null,\"one\":1.0,"
              "\"quote\":\"a\\\"b\\\\\\n\",\"tenth\":0.1}");
    const auto back = CreateRecord::parse(compact);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value("max"), RecordValue(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(back->value("neg"), RecordValue(std::int64_t{-3}));
    EXPECT_EQ(back->value("one"), RecordValue(1.0));
    // An absent key is not an error: it reads as a default-constructed value.
    EXPECT_EQ(back->value("absent"), RecordValue());
}

TEST_F(AcceptanceProtocol, ReplayRunsInAnotherProcessAndRecordsItsOwnPid) {
    TestArea area{root_ / "d"};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running the fixture's teardown or flushing stdio buffers copied
    // from the parent. The exit code is all it hands back besides the files.
    if (child == 0) ::_exit(area.create() ? 0 : 1);
    int status = 0;
    // The wait must come before the replay, or the parent could read files that are still being
    // written.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto replayed = area.replay();
    ASSERT_TRUE(replayed) << replayed.error().debug();
    const auto created = CreateRecord::parse(read_all(root_ / "d" / "create.json"));
    const auto again = CreateRecord::parse(read_all(root_ / "d" / "replay.json"));
    ASSERT_TRUE(created && again);
    EXPECT_EQ(created->value("pid"), RecordValue(std::uint64_t(child)));
    EXPECT_EQ(again->value("pid"), RecordValue(std::uint64_t(::getpid())));
    EXPECT_EQ(again->value("factory"), RecordValue(std::string("sync-saw")));
    EXPECT_EQ(again->value("exact_fresh_pcm"), RecordValue(true));
}

// A changed artifact or record fails on the digest before any render and
// leaves no replay record.
TEST_F(AcceptanceProtocol, ATamperedFolderFailsOnItsDigest) {
    const struct {
        const char* what;
        void (*tamper)(const fs::path& dir);
    } cases[] = {
        {"one PCM byte",
         [](const fs::path& dir) {
             std::string pcm = read_all(dir / "pcm.f32le");
             // Flips the lowest bit of one byte in the second sample. The length stays at 32
             // bytes, so the size cannot give the change away.
             pcm[5] ^= 1;
             std::ofstream(dir / "pcm.f32le", std::ios::binary) << pcm;
         }},
        {"digest key deleted",
         [](const fs::path& dir) {
             std::ofstream(dir / "create.json") << R"({"factory": "sync-saw", "rate": 48000})";
         }},
        {"digest not text", [](const fs::path& dir) { std::ofstream(dir / "create.json") << R"({"pcm_sha256": 7})"; }},
        {"root not an object", [](const fs::path& dir) { std::ofstream(dir / "create.json") << "[1, 2]"; }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A numbered folder for each case, because create() refuses one that already exists.
        TestArea area{root_ / std::to_string(n++)};
        ASSERT_TRUE(area.create());
        c.tamper(area.dir);
        const auto replayed = area.replay();
        ASSERT_FALSE(replayed);
        // All four cases give the same text: a record with no usable digest counts as a mismatch,
        // not as a parse error.
        EXPECT_EQ(replayed.error().debug(), "\"PCM hash differs\"");
        EXPECT_FALSE(area.rendered);
        EXPECT_FALSE(fs::exists(area.dir / "replay.json"));
    }
}

TEST_F(AcceptanceProtocol, AHalfFailedCreateKeepsItsFilesAndItsReplayFindsNoRecord) {
    TestArea area{root_ / "d", root_ / "d.out", true};
    ASSERT_FALSE(area.create());
    EXPECT_TRUE(fs::exists(area.dir / "pcm.f32le"));
    EXPECT_FALSE(fs::exists(area.dir / "create.json"));
    const auto replayed = area.replay();
    ASSERT_FALSE(replayed);
    EXPECT_NE(replayed.error().debug().find("No such file"), std::string::npos) << replayed.error().debug();
}

// Special files and oversized records fail at once instead of hanging or
// filling memory.
TEST_F(AcceptanceProtocol, ReplayReadsOnlyRegularFilesUnderTheirCap) {
    TestArea fifo{root_ / "fifo"};
    ASSERT_TRUE(fifo.create());
    fs::remove(fifo.dir / "create.json");
    // Opening a FIFO for reading normally blocks until a writer appears, and here none does.
    ASSERT_EQ(::mkfifo((fifo.dir / "create.json").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fifo.replay());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    TestArea device{root_ / "device"};
    ASSERT_TRUE(device.create());
    fs::remove(device.dir / "pcm.f32le");
    // The link leads to a device whose data has no end, so reading until end of file would not
    // finish.
    fs::create_symlink("/dev/zero", device.dir / "pcm.f32le");
    EXPECT_FALSE(device.replay());
    EXPECT_FALSE(device.rendered);

    TestArea large{root_ / "large"};
    ASSERT_TRUE(large.create());
    // One byte past the cap, 1048577 in all. The added bytes are zeros, yet the expected error is
    // about the size and not the content.
    fs::resize_file(large.dir / "create.json", kCreateRecordCap + 1);
    const auto refused = large.replay();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().debug(),
              "Io(Larger than its 1048576-byte limit at path \"" + (large.dir / "create.json").string() + "\")");
}

}  // namespace
}  // namespace orrin::vale::app
