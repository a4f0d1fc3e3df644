/*
 * Checks the pair of calls that creates a folder of timed MIDI artifacts and replays one in place.
 * The replay tests build a small folder by hand, edit the summary, the PCM or the links in it, and
 * look at the returned error and at whether replay.json appeared. The create tests run the real
 * call, compare its files with its printed summary, then hand the folder to the replay. Digests
 * are the shared thread: the summary must agree with the bytes on disk, and those bytes must agree
 * with a fresh render. Both calls print to stdout on success, so the tests that inspect success
 * capture it.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/json/document.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/acceptance.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "performance_fixture.hpp"

namespace orrin::service {
namespace {

namespace fs = std::filesystem;
using performance_test::Bytes;
using performance_test::read_bytes;
using performance_test::write_bytes;

// Hashes bytes held in memory, so that expected digests come from the test's own data and not from
// the summary under test.
std::string hex(const Bytes& bytes) { return sha256_hex(std::span<const std::uint8_t>(bytes)); }

// The replay exports a WAV, which streams through a worker thread.
// A valid artifact folder: the project, its offline render as both PCM files,
// and a summary (compact, keys out of order) holding their digests.
class ConcurrentTimedAcceptanceReplay : public performance_test::ScratchFolder {
protected:
    // The base SetUp has to run first because the writes below go into dir_. The ASSERT macros
    // return from this function alone, so the files are written after both the encoding and the
    // render have succeeded.
    void SetUp() override {
        ScratchFolder::SetUp();
        const auto project = performance_test::chord_project(2400);
        const auto encoded = project.encode();
        ASSERT_TRUE(encoded);
        project_ = *encoded;
        const auto pcm = replay_preview(project);
        ASSERT_TRUE(pcm);
        // Samples are stored as little-endian 32-bit floats whatever the host's byte order: 1.0f
        // has the bits 0x3F800000 and is pushed as 00 00 80 3F.
        for (const float s : pcm->samples) {
            std::uint32_t bits = 0;
            // Copying the bytes gives the bit pattern without the aliasing trouble of a pointer
            // cast.
            __builtin_memcpy(&bits, &s, 4);
            for (int i = 0; i < 4; ++i) pcm_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
        write_bytes(dir_ / "performance.bnproj", project_);
        write_bytes(dir_ / "performance.f32le", pcm_);
        write_bytes(dir_ / "reference.f32le", pcm_);
        // Both PCM files hold the same bytes, so one digest serves for both fields.
        write_summary(hex(pcm_), hex(pcm_), hex(project_));
    }

    // Takes the digests as text and does not compute them, which lets a test write a summary that
    // disagrees with the files or spells a digest differently.
    void write_summary(const std::string& pcm, const std::string& reference, const std::string& project) {
        const std::string text = "{\"rate\":48000,\"reference_sha256\":\"" + reference + "\",\"pcm_sha256\":\"" + pcm +
                                 "\",\n   \"project_sha256\" : \"" + project + "\"}";
        write_bytes(dir_ / "create.json", Bytes(text.begin(), text.end()));
    }

    // Turns a success into an empty string, so a comparison with a non-empty expected message also
    // fails when the replay wrongly succeeds.
    std::string replay_error() {
        auto r = midi_timed_acceptance_replay(dir_.string());
        return r ? std::string() : r.error().message();
    }

    Bytes project_;
    Bytes pcm_;
};

TEST_F(ConcurrentTimedAcceptanceReplay, ValidFolderReplaysAndWritesItsRecord) {
    ::testing::internal::CaptureStdout();
    const auto r = midi_timed_acceptance_replay(dir_.string());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r) << r.error().debug();
    EXPECT_TRUE(fs::exists(dir_ / "replayed.wav"));
    const Bytes record = read_bytes(dir_ / "replay.json");
    // A frame is two channels of four bytes, hence the division by 8; 80 bytes of PCM would be 10
    // frames.
    const std::string frames = std::to_string(pcm_.size() / 8);
    // The whole text is compared, which fixes the key order, the two-space indent and the absence
    // of a final newline.
    EXPECT_EQ(
        std::string(record.begin(), record.end()),
        "{\n  \"exact_direct_engine_reference\": true,\n  \"exact_pcm\": true,\n  \"exact_project_bytes\": true,\n"
        "  \"frames\": " +
            frames + ",\n  \"pcm_sha256\": \"" + hex(pcm_) + "\"\n}");
    // Standard output carries the same fields in compact form, this time ended by a newline.
    EXPECT_EQ(printed,
              "{\"exact_direct_engine_reference\":true,\"exact_pcm\":true,\"exact_project_bytes\":true,"
              "\"frames\":" +
                  frames + ",\"pcm_sha256\":\"" + hex(pcm_) + "\"}\n");
}

TEST_F(ConcurrentTimedAcceptanceReplay, EditedFoldersFailWithoutARecord) {
    // Two messages tell the stages apart: this one belongs to the stored files and their summary,
    // the next to the comparison with a new render.
    const std::string differs = "Timed input artifact hash/reference differs";
    const std::string replay_differs = "Fresh-process timed input replay differs";
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::string error;
    };
    const std::vector<Case> cases{
        {"one reference byte flipped",
         [&] {
             Bytes b = pcm_;
             // The middle offset is a multiple of 4, so this flips the lowest mantissa bit of a
             // single sample, the smallest change the file can have. The summary keeps the old
             // digest.
             b[b.size() / 2] ^= 1;
             write_bytes(dir_ / "reference.f32le", b);
         },
         differs},
        {"project digest removed",
         [&] {
             // Both PCM digests stay right, so the absent project digest alone has to cause the
             // refusal.
             const std::string text =
                 "{\"pcm_sha256\":\"" + hex(pcm_) + "\",\"reference_sha256\":\"" + hex(pcm_) + "\"}";
             write_bytes(dir_ / "create.json", Bytes(text.begin(), text.end()));
         },
         differs},
        {"summary not an object",
         [&] {
             // An empty array parses as JSON but has no fields, so it ends as a digest mismatch
             // and not as a parse error.
             write_bytes(dir_ / "create.json", Bytes{'[', ']'});
         },
         differs},
        {"digest in upper case",
         [&] {
             std::string upper = hex(pcm_);
             // The cast to unsigned char is needed because toupper is undefined for negative
             // values. The digest has the same numeric value afterwards, so the refusal shows that
             // digests are compared as exact text.
             for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             write_summary(upper, hex(pcm_), hex(project_));
         },
         differs},
        {"summary above 1 MiB",
         [&] {
             std::string text = "{\"pcm_sha256\":\"" + hex(pcm_) + "\"}";
             // Pads to exactly 1,048,577 bytes, one over the limit. Trailing spaces are legal
             // JSON, and the digests missing here would give the other message, so the expected
             // error also shows that size is checked first.
             text.append((1u << 20) + 1 - text.size(), ' ');
             write_bytes(dir_ / "create.json", Bytes(text.begin(), text.end()));
         },
         "Larger than its 1048576-byte limit at path \""},
        {"both PCM files altered alike",
         [&] {
             // The summary is rewritten to match the altered bytes, so the folder agrees with
             // itself and the change comes to light when the project is rendered again.
             Bytes b = pcm_;
             b[b.size() / 2] ^= 1;
             write_bytes(dir_ / "performance.f32le", b);
             write_bytes(dir_ / "reference.f32le", b);
             write_summary(hex(b), hex(b), hex(project_));
         },
         replay_differs},
        {"summary not JSON", [&] { write_bytes(dir_ / "create.json", Bytes{'{'}); }, "EOF while parsing"},
    };
    for (const auto& c : cases) {
        // The framework runs SetUp once per test, not per case. Calling it here rewrites the
        // project, the PCM files and the summary, so that an edit does not carry over into the
        // next case.
        SetUp();
        c.edit();
        // Compares a prefix because some messages go on with a path or a parse position that the
        // table leaves out.
        EXPECT_EQ(replay_error().substr(0, c.error.size()), c.error) << c.what;
        EXPECT_FALSE(fs::exists(dir_ / "replay.json")) << c.what;
        TearDown();
    }
    // The loop ended with a TearDown, so the folder is built once more for the missing-project
    // check; the framework's own TearDown then closes this one.
    SetUp();
    fs::remove(dir_ / "performance.bnproj");
    EXPECT_NE(replay_error().find("performance.bnproj"), std::string::npos);
}

// Each field of the record named twice, the first reading right or wrong:
// either way the record has two readings and is refused before any render.
TEST_F(ConcurrentTimedAcceptanceReplay, AFieldNamedTwiceIsRefused) {
    // Values are kept as raw JSON text, quotes included, so they can be pasted straight into the
    // summary.
    const std::vector<std::pair<std::string, std::string>> fields{{"pcm_sha256", '"' + hex(pcm_) + '"'},
                                                                  {"project_sha256", '"' + hex(project_) + '"'},
                                                                  {"quality", "\"X1\""},
                                                                  {"rate", "48000"},
                                                                  {"reference_sha256", '"' + hex(pcm_) + '"'}};
    for (const auto& [twice, right] : fields) {
        // The wrong value keeps the JSON type of the right one, told by its leading quote, so a
        // type check cannot be what refuses the record.
        const std::string wrong = right.front() == '"' ? "\"00\"" : "1";
        for (const bool right_first : {true, false}) {
            std::string text = "{";
            // Writes the five fields and then repeats the chosen one at the end. For rate with
            // right_first the text holds "rate":48000 and closes with "rate":1; otherwise the 1
            // comes first and 48000 last. Thus a parser that keeps the first reading and one that
            // keeps the last would each be caught in one of the two passes.
            for (const auto& [key, value] : fields)
                text += '"' + key + "\":" + (key == twice && !right_first ? wrong : value) + ",";
            text += '"' + twice + "\":" + (right_first ? wrong : right) + "}";
            write_bytes(dir_ / "create.json", Bytes(text.begin(), text.end()));
            EXPECT_EQ(replay_error(), "Timed input artifact hash/reference differs") << twice << right_first;
            EXPECT_FALSE(fs::exists(dir_ / "replay.json")) << twice;
        }
    }
}

// A link planted at a file the replay writes is replaced by the file; what it
// named, inside or outside the folder, stays as it was or absent.
TEST_F(ConcurrentTimedAcceptanceReplay, LinksAtItsOutputsAreReplacedNotFollowed) {
    // This folder is a sibling of the scratch folder, not inside it, so the test removes it itself
    // at the end.
    const fs::path outside = dir_.string() + "-outside";
    fs::create_directories(outside);
    write_bytes(outside / "victim", Bytes{'k', 'e', 'e', 'p'});
    for (const char* name : {"replayed.wav", "replay.json"}) {
        // The links name an existing file outside, a name outside that does not exist, and one of
        // the replay's own inputs.
        for (const fs::path& named : {outside / "victim", outside / "absent", dir_ / "performance.f32le"}) {
            // Both outputs of the previous pass must go, since create_symlink fails on a name
            // already taken. Removing a link leaves the file it names alone.
            fs::remove(dir_ / "replayed.wav");
            fs::remove(dir_ / "replay.json");
            fs::create_symlink(named, dir_ / name);
            ::testing::internal::CaptureStdout();
            const auto r = midi_timed_acceptance_replay(dir_.string());
            ::testing::internal::GetCapturedStdout();
            ASSERT_TRUE(r) << r.error().debug();
            // symlink_status looks at the name itself; a check that follows links would also
            // accept a surviving link to a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / name))) << name << " " << named;
        }
    }
    EXPECT_EQ(read_bytes(outside / "victim"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(read_bytes(dir_ / "performance.f32le"), pcm_);
    // Listing the folder shows that writing through the dangling link did not bring "absent" into
    // being.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(outside)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"victim"});
    fs::remove_all(outside);
}

// The returned index is the exponent of the factor: X4 gives 2 because 1 << 2 is 4. Matching is
// exact in case and length.
TEST(TimedAcceptanceCreate, QualityIsCheckedFirstAndExactly) {
    EXPECT_EQ(timed_acceptance_quality("X1"), 0);
    EXPECT_EQ(timed_acceptance_quality("X2"), 1);
    EXPECT_EQ(timed_acceptance_quality("X4"), 2);
    for (const char* bad : {"x1", "X3", "X", "X10", ""}) {
        EXPECT_FALSE(timed_acceptance_quality(bad)) << bad;
        // The parent folder does not exist either, so getting the quality message proves that the
        // name is checked before the file system is touched.
        const auto r = midi_timed_acceptance_create("/nonexistent/parent/new", 48000, bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "Invalid quality");
    }
}

// The create runs the oracle and exports a WAV (a worker thread).
class ConcurrentTimedAcceptanceCreate : public performance_test::ScratchFolder {
protected:
    // Reads a file of the created folder as a string, for comparing or parsing JSON.
    std::string text(const std::string& name) const {
        const Bytes bytes = read_bytes(dir_ / "midi-timed" / name);
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(ConcurrentTimedAcceptanceCreate, WritesTheSevenFilesThatReplay) {
    const fs::path folder = dir_ / "midi-timed";
    ::testing::internal::CaptureStdout();
    // The folder must not exist yet; the call makes it inside the scratch folder.
    const auto created = midi_timed_acceptance_create(folder.string(), 48000, "X1");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(created) << created.error().debug();

    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before the comparison.
    std::ranges::sort(files);
    EXPECT_EQ(files, (std::vector<std::string>{"commands.json", "create.json", "mapping.json", "performance.bnproj",
                                               "performance.f32le", "performance.wav", "reference.f32le"}));

    const std::string summary = text("create.json");
    EXPECT_NE(summary.back(), '\n');
    // No value holds a space or a line break: the compact form is the pretty one without them.
    std::string compact = summary;
    std::erase_if(compact, [](char c) { return c == ' ' || c == '\n'; });
    EXPECT_EQ(printed, compact + "\n");
    const auto document = json::Document::parse(summary);
    ASSERT_TRUE(document);
    const json::Value record = document->root();
    // Returns the number as it is spelled in the JSON, so a value such as 1776.0 would not pass
    // for 1776.
    const auto number = [&](std::string_view key) { return record.find(key)->raw(); };
    EXPECT_EQ(number("cutoff_frame"), "1776");
    EXPECT_EQ(number("delay_ns"), "34000000");
    EXPECT_EQ(number("frames"), "9168");
    EXPECT_EQ(number("commands"), "13");
    EXPECT_EQ(number("submitted_midi"), "8");
    EXPECT_EQ(record.find("clock_reference")->string(), "CallbackObservation");
    EXPECT_EQ(record.find("quality")->string(), "X1");
    const Bytes pcm = read_bytes(folder / "performance.f32le");
    // 9168 frames of two 4-byte channels make 73,344 bytes.
    EXPECT_EQ(pcm.size(), 9168u * 8);
    EXPECT_EQ(pcm, read_bytes(folder / "reference.f32le"));
    EXPECT_EQ(record.find("pcm_sha256")->string(), hex(pcm));
    EXPECT_EQ(record.find("project_sha256")->string(), hex(read_bytes(folder / "performance.bnproj")));

    const auto mapping = json::Document::parse(text("mapping.json"));
    ASSERT_TRUE(mapping);
    std::vector<std::string> applied;
    for (const json::Value m : mapping->root().elements()) applied.emplace_back(m.find("applied_frame")->raw());
    // The fifth message was withdrawn by the reset. It keeps its place in the list with a null
    // frame, so there are still eight entries for the eight submitted messages.
    EXPECT_EQ(applied, (std::vector<std::string>{"1694", "1694", "1694", "1736", "null", "3470", "3586", "4368"}));
    EXPECT_TRUE(text("mapping.json").starts_with("[\n  {\n    \"applied_frame\": 1694,\n"));
    const auto commands = json::Document::parse(text("commands.json"));
    ASSERT_TRUE(commands);
    EXPECT_EQ(commands->root().size(), 13u);
    EXPECT_TRUE(
        text("commands.json").starts_with("[\n  {\n    \"command\": \"Note { track: 0, command: Identified(On"));

    // Closes the loop: what the create wrote must satisfy the replay's digest checks and its fresh
    // render.
    const auto replayed = midi_timed_acceptance_replay(folder.string());
    ASSERT_TRUE(replayed) << replayed.error().debug();
    EXPECT_TRUE(fs::exists(folder / "replay.json"));
}

TEST_F(ConcurrentTimedAcceptanceCreate, RefusalsLeaveTheFolderAlone) {
    const fs::path folder = dir_ / "midi-timed";
    fs::create_directory(folder);
    write_bytes(folder / "keep", Bytes{1, 2, 3});
    const auto existing = midi_timed_acceptance_create(folder.string(), 48000, "X1");
    ASSERT_FALSE(existing);
    EXPECT_EQ(existing.error().debug(), "Io(File exists at path \"" + folder.string() + "\")");
    // The scratch folder holds nothing but the refused folder, so no temporary was left beside it.
    EXPECT_EQ(names(), std::vector<std::string>{"midi-timed"});
    std::vector<std::string> inside;
    for (const auto& entry : fs::directory_iterator(folder)) inside.push_back(entry.path().filename().string());
    EXPECT_EQ(inside, std::vector<std::string>{"keep"});
    EXPECT_EQ(read_bytes(folder / "keep"), (Bytes{1, 2, 3}));
    fs::remove_all(folder);

    // A new folder that is a link, to a folder or to nothing, is refused as existing.
    fs::create_directory(dir_ / "elsewhere");
    for (const char* named : {"elsewhere", "nothing"}) {
        // The target is relative and resolves from the link's own folder. With "nothing" the link
        // dangles, so an existence test that follows links would report the name as free.
        fs::create_symlink(named, folder);
        const auto linked = midi_timed_acceptance_create(folder.string(), 48000, "X1");
        ASSERT_FALSE(linked);
        EXPECT_EQ(linked.error().debug(), "Io(File exists at path \"" + folder.string() + "\")");
        EXPECT_TRUE(fs::is_symlink(folder));
        fs::remove(folder);
    }
    // Neither target was written through its link: the real folder is still empty and the missing
    // one was not made.
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir_ / "nothing"));
    fs::remove(dir_ / "elsewhere");

    // A missing parent is an error; it is not created on the way.
    const auto no_parent = midi_timed_acceptance_create((dir_ / "missing" / "midi-timed").string(), 48000, "X1");
    ASSERT_FALSE(no_parent);
    EXPECT_TRUE(no_parent.error().debug().starts_with("Io(No such file or directory")) << no_parent.error().debug();
    // The folder name is free by now, so the refusals from here on come from the arguments. The
    // empty listing at the end shows that they made nothing.
    const auto no_rate = midi_timed_acceptance_create(folder.string(), 0, "X1");
    ASSERT_FALSE(no_rate);
    EXPECT_EQ(no_rate.error().message(), "MIDI output rate must be positive");
    const auto bad_quality = midi_timed_acceptance_create(folder.string(), 48000, "X3");
    ASSERT_FALSE(bad_quality);
    EXPECT_EQ(bad_quality.error().message(), "Invalid quality");
    EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace orrin::service
