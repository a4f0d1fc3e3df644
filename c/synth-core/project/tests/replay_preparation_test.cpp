/*
 * Checks that the external files a saved scene refers to are read again and compared with their
 * stored digest and size before a project is replayed. The fixture writes real files into a
 * temporary directory and hands out references to them, and the tests then alter the files behind
 * those references. One test checks the comparison alone, the other the call that also builds the
 * engine.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "orrin/synth/project/document/sha256.hpp"
#include "orrin/synth/recording/replay/preparation.hpp"

namespace orrin::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The directory name holds the process id and the test name, so tests running in parallel never
// overwrite each other's files.
class ReplayPreparation : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("replay-preparation-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the file and returns the reference saved for this content.
    ExternalAssetReference saved(const char* name, const Bytes& content) {
        // The reference is computed from the bytes in memory, so a later rewrite of the same name
        // leaves it describing the old content.
        const std::string path = rewrite(name, content);
        return {sha256(content), content.size(), path};
    }
    std::string rewrite(const char* name, const Bytes& content) {
        const auto path = dir_ / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a caller can read the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return path.string();
    }
    static SavedScene scene(std::uint32_t rate, std::vector<ExternalAssetReference> assets) {
        // The scene is captured empty and the references are attached afterwards, so it has assets
        // but no track that uses them.
        SavedScene s = *SavedScene::capture(rate, SceneDescription{}, SceneEngineConfig{});
        s.external_assets = std::move(assets);
        return s;
    }
    std::filesystem::path dir_;
};

const Bytes kContent = {1, 2, 3, 4, 5, 6, 7, 8};

TEST_F(ReplayPreparation, AssetsMustKeepTheirSavedContent) {
    EXPECT_TRUE(verify_asset_digests(scene(48000, {})).has_value()) << "no external assets";

    const ExternalAssetReference a = saved("a.wav", kContent);
    const ExternalAssetReference b = saved("b.wav", kContent);
    EXPECT_TRUE(verify_asset_digests(scene(48000, {a, b})).has_value());

    Bytes changed = kContent;
    // One flipped bit keeps the length at eight bytes, so the size cannot give it away; the
    // extended copy keeps all eight and adds a ninth.
    changed[3] ^= 1;
    Bytes extended = kContent;
    extended.push_back(0);
    for (const Bytes& now : {changed, extended}) {
        rewrite("b.wav", now);
        const auto refused = verify_asset_digests(scene(48000, {a, b}));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), "external scene asset content differs from its saved reference");
    }

    // The first failing reference decides: a missing file before the changed one.
    const ExternalAssetReference missing{sha256(kContent), kContent.size(), (dir_ / "gone.wav").string()};
    // b.wav still holds the extended content from the loop's last pass, so two references are bad
    // here and the error kind tells which one was reported.
    const auto io = verify_asset_digests(scene(48000, {a, missing, b}));
    ASSERT_FALSE(io.has_value());
    ASSERT_EQ(io.error().kind(), SceneError::Io);
    EXPECT_EQ(*io.error().io_error(), std::error_code(ENOENT, std::system_category()));
}

TEST_F(ReplayPreparation, BuildsTheEngineOfAProjectOnlyWhenItsAssetsMatch) {
    TakeMetadata meta;
    // Take and scene both use 44100, a rate the engine must then report as its own.
    meta.sample_rate = 44100;
    meta.closed = true;
    const Take take = *Take::validate(meta, {});
    const ExternalAssetReference a = saved("a.wav", kContent);
    const auto project = PerformanceProject::create(scene(44100, {a}), take, std::nullopt);
    ASSERT_TRUE(project.has_value());

    // The scene has no tracks, so no instrument is ever made.
    const SceneInstrumentFactory factory = [](const InstrumentSpec&) { return InstrumentBuilder{}; };
    const auto engine = verify_project_assets(*project, factory);
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ(engine->sample_rate(), 44100.0f);

    // The same eight bytes in reverse order: equal length, different digest.
    rewrite("a.wav", Bytes(kContent.rbegin(), kContent.rend()));
    const auto refused = verify_project_assets(*project, factory);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), SceneError::AssetMismatch);
}

}  // namespace
}  // namespace orrin::synth
