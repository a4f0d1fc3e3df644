#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

std::string hex(const Bytes& bytes) { return sha256_hex(std::span<const std::uint8_t>(bytes)); }

// The replay exports a WAV, which streams through a worker thread.
// A valid artifact folder: the project, its offline render as both PCM files,
// and a summary (compact, keys out of order) holding their digests.
class ConcurrentTimedAcceptanceReplay : public performance_test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        const auto project = performance_test::chord_project(2400);
        const auto encoded = project.encode();
        ASSERT_TRUE(encoded);
        project_ = *encoded;
        const auto pcm = replay_preview(project);
        ASSERT_TRUE(pcm);
        for (const float s : pcm->samples) {
            std::uint32_t bits = 0;
            __builtin_memcpy(&bits, &s, 4);
            for (int i = 0; i < 4; ++i) pcm_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
        write_bytes(dir_ / "performance.bnproj", project_);
        write_bytes(dir_ / "performance.f32le", pcm_);
        write_bytes(dir_ / "reference.f32le", pcm_);
        write_summary(hex(pcm_), hex(pcm_), hex(project_));
    }

    void write_summary(const std::string& pcm, const std::string& reference, const std::string& project) {
        const std::string text = "{\"rate\":48000,\"reference_sha256\":\"" + reference + "\",\"pcm_sha256\":\"" + pcm +
                                 "\",\n   \"project_sha256\" : \"" + project + "\"}";
        write_bytes(dir_ / "create.json", Bytes(text.begin(), text.end()));
    }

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
    const std::string frames = std::to_string(pcm_.size() / 8);
    EXPECT_EQ(
        std::string(record.begin(), record.end()),
        "{\n  \"exact_direct_engine_reference\": true,\n  \"exact_pcm\": true,\n  \"exact_project_bytes\": true,\n"
        "  \"frames\": " +
            frames + ",\n  \"pcm_sha256\": \"" + hex(pcm_) + "\"\n}");
    EXPECT_EQ(printed,
              "{\"exact_direct_engine_reference\":true,\"exact_pcm\":true,\"exact_project_bytes\":true,"
              "\"frames\":" +
                  frames + ",\"pcm_sha256\":\"" + hex(pcm_) + "\"}\n");
}

TEST_F(ConcurrentTimedAcceptanceReplay, EditedFoldersFailWithoutARecord) {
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
             b[b.size() / 2] ^= 1;
             write_bytes(dir_ / "reference.f32le", b);
         },
         differs},
        {"project digest removed",
         [&] {
             const std::string text =
                 "{\"pcm_sha256\":\"" + hex(pcm_) + "\",\"reference_sha256\":\"" + hex(pcm_) + "\"}";
             write_bytes(dir_ / "create.json", Bytes(text.begin(), text.end()));
         },
         differs},
        {"summary not an object",
         [&] {
             write_bytes(dir_ / "create.json", Bytes{'[', ']'});
         },
         differs},
        {"digest in upper case",
         [&] {
             std::string upper = hex(pcm_);
             for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             write_summary(upper, hex(pcm_), hex(project_));
         },
         differs},
        {"summary above 1 MiB",
         [&] {
             std::string text = "{\"pcm_sha256\":\"" + hex(pcm_) + "\"}";
             text.append((1u << 20) + 1 - text.size(), ' ');
             write_bytes(dir_ / "create.json", Bytes(text.begin(), text.end()));
         },
         differs},
        {"both PCM files altered alike",
         [&] {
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
        SetUp();
        c.edit();
        EXPECT_EQ(replay_error().substr(0, c.error.size()), c.error) << c.what;
        EXPECT_FALSE(fs::exists(dir_ / "replay.json")) << c.what;
        TearDown();
    }
    SetUp();
    fs::remove(dir_ / "performance.bnproj");
    EXPECT_NE(replay_error().find("performance.bnproj"), std::string::npos);
}

TEST(TimedAcceptanceCreate, QualityIsCheckedFirstAndExactly) {
    EXPECT_EQ(timed_acceptance_quality("X1"), 0);
    EXPECT_EQ(timed_acceptance_quality("X2"), 1);
    EXPECT_EQ(timed_acceptance_quality("X4"), 2);
    for (const char* bad : {"x1", "X3", "X", "X10", ""}) {
        EXPECT_FALSE(timed_acceptance_quality(bad)) << bad;
        const auto r = midi_timed_acceptance_create("/nonexistent/parent/new", 48000, bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "Invalid quality");
    }
}

}  // namespace
}  // namespace orrin::service
