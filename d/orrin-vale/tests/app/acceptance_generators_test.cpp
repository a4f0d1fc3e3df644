// The bank generator checks on the real editor, headless, through the
// artifacts create: their evidence and the design they leave. The editor
// hands edits to its authoring worker, a thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orrin/service/performance/sound_files.hpp"
#include "orrin/vale/app/acceptance_artifacts.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;

std::string generator_test_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class GeneratorChecksConcurrent : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-generators-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

synth::Cable plain_cable(std::uint32_t from, std::uint8_t out, std::uint32_t to, std::uint8_t in) {
    synth::Cable c;
    c.from = {synth::NodeId{from}, out};
    c.to = {synth::NodeId{to}, in};
    return c;
}

TEST_F(GeneratorChecksConcurrent, TheBankChecksExpandDragRefuseTheShrinkAndCommitTheLastLevel) {
    const struct {
        const char* fixture;
        const char* evidence_file;
        std::string evidence;
        synth::NodeKind kind;
        synth::ParameterId level;
        std::vector<synth::Cable> dragged;
    } cases[] = {
        {"hold32",
         "hold-authoring.json",
         "{\n  \"actual_last_input_drag\": true,\n  \"actual_last_mapped_output_drag\": true,\n"
         "  \"actual_last_output_drag\": true,\n  \"actual_topology_undo_redo\": true,\n"
         "  \"actual_topology_widget\": true,\n  \"channels\": 32,\n  \"controls\": 193,\n  \"input_port\": 98,\n"
         "  \"inputs\": 99,\n  \"invalid_cable_shrink_atomic\": true,\n  \"mapped_output_port\": 127,\n"
         "  \"output_port\": 129,\n  \"outputs\": 130\n}",
         synth::NodeKind::sample_hold_bank(32),
         synth::ParameterId(synth::ParameterCode::CaptureGain, 31),
         {plain_cable(9, 0, 7, 96), plain_cable(8, 0, 7, 97), plain_cable(10, 2, 7, 98), plain_cable(7, 129, 4, 1),
          plain_cable(7, 127, 4, 1)}},
        {"trigger32",
         "trigger-authoring.json",
         "{\n  \"actual_last_input_drag\": true,\n  \"actual_last_level_output_drag\": true,\n"
         "  \"actual_last_output_drag\": true,\n  \"actual_topology_undo_redo\": true,\n"
         "  \"actual_topology_widget\": true,\n  \"channels\": 32,\n  \"controls\": 194,\n  \"input_port\": 97,\n"
         "  \"inputs\": 98,\n  \"invalid_cable_shrink_atomic\": true,\n  \"level_output_port\": 95,\n"
         "  \"output_port\": 97,\n  \"outputs\": 98\n}",
         synth::NodeKind::trigger_delay(32),
         synth::ParameterId(synth::ParameterCode::TriggerLevel, 31),
         {plain_cable(10, 2, 7, 97), plain_cable(7, 97, 9, 0), plain_cable(7, 95, 9, 0)}},
    };
    for (const auto& c : cases) {
        const fs::path d = dir_ / c.fixture;
        const auto created = acceptance_create(d, c.fixture, 8000, "X1");
        ASSERT_TRUE(created) << c.fixture << ": " << created.error().debug();
        EXPECT_EQ(generator_test_bytes(d / c.evidence_file), c.evidence) << c.fixture;

        // The baseline is the design the check left: 32 channels, the dragged
        // cables last and in drag order (two into one input), the typed level.
        const auto left = service::read_patch_file(d / "baseline.bnpatch");
        ASSERT_TRUE(left) << c.fixture;
        const auto bank = std::ranges::find(left->nodes, synth::NodeId{7}, &synth::NodeSpec::id);
        ASSERT_NE(bank, left->nodes.end());
        EXPECT_EQ(bank->kind, c.kind) << c.fixture;
        EXPECT_EQ(bank->parameters.get(c.level), synth::MappingValue::binary32(0.5f)) << c.fixture;
        ASSERT_GE(left->cables.size(), c.dragged.size());
        const std::vector<synth::Cable> tail(left->cables.end() - static_cast<std::ptrdiff_t>(c.dragged.size()),
                                             left->cables.end());
        EXPECT_EQ(tail, c.dragged) << c.fixture;
    }
}

}  // namespace
}  // namespace orrin::vale::app
