// Small performance projects and a scratch folder for the file tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orrin/sound_design/performance/entry/authoring.hpp"
#include "orrin/synth/automation/document/lane.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/project/output/buffered/control.hpp"
#include "orrin/synth/project/replay/controls/control_revision.hpp"
#include "orrin/synth/scene/document/scene.hpp"

namespace orrin::service::performance_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One modular track; the take holds a chord from frame 0 to 3/4 of its length.
inline synth::PerformanceProject chord_project(std::uint64_t frames) {
    auto program = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr);
    EXPECT_TRUE(program.has_value());
    synth::SceneDescription d;
    d.tracks = {
        synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{*program}, 4}, std::nullopt, 1.0f}};
    auto scene = synth::SavedScene::capture(48000, std::move(d), {});
    EXPECT_TRUE(scene.has_value());
    // The commands are appended in playing order, since their sequence numbers come from their
    // position in this list.
    std::vector<synth::RecordedCommand> commands;
    const auto add = [&](synth::NoteCommand note, std::uint64_t frame) {
        // The size is read before the push, so the four commands get the sequence numbers 0 to 3.
        commands.push_back({synth::command::Note{0, note}, frame, commands.size()});
    };
    add(synth::note_command::NoteOn{60, 0.0f, 0.8f}, 0);
    add(synth::note_command::NoteOn{67, 0.0f, 0.8f}, 0);
    // Multiplied before dividing, in whole frames: 4800 gives 3600 and 1500 gives 1125. Both notes
    // end on the same frame, and the last quarter of the take holds no commands.
    add(synth::note_command::NoteOff{60}, frames * 3 / 4);
    add(synth::note_command::NoteOff{67}, frames * 3 / 4);
    synth::TakeMetadata m;
    m.end_frame = frames;
    // Numbering starts at 0 without gaps, so the next free number equals the count, here 4.
    m.next_sequence = m.command_count = commands.size();
    m.closed = true;
    auto take = synth::Take::validate(m, std::move(commands));
    EXPECT_TRUE(take.has_value());
    auto project = synth::PerformanceProject::create(std::move(*scene), std::move(*take), std::nullopt);
    EXPECT_TRUE(project.has_value());
    return std::move(*project);
}

// A cutoff step of the warm patch's low-pass filter (node 4) on track 0 at
// frame 40000, after the last note of a one-second chord take, so the notes
// keep their place in the take.
inline std::vector<sound_design::PerformanceEdit> curve_edit(float hz) {
    // The target below needs the parameter's code byte and index, which come from parsing its
    // name.
    const synth::ParameterId cutoff = synth::ParameterId::parse("cutoff").value();
    const synth::AutomationTarget target{0, 0, 4, cutoff.code_byte(), cutoff.index()};
    // A one-second take at 48000 Hz releases its notes at 48000 * 3 / 4 = 36000, so a step at
    // 40000 lies behind them.
    synth::AutomationLane lane{
        target, {synth::AutomationPoint{40000, synth::MappingValue::binary32(hz), synth::AutomationCurve::Step}}};
    return {sound_design::performance_edits::AddLane{std::move(lane)}};
}

// The render-ahead worker's side of a replay: admits every revision (or
// refuses with `refusal`) and then plays its project.
class ReplayTarget final : public synth::ControlTarget {
public:
    // Empty means that revisions are admitted; a test sets it to have them refused.
    std::optional<synth::ControlRevisionError> refusal;
    // Describes the revision admitted last; a refusal leaves it as it was.
    synth::OwnerReceipt receipt;

    synth::OwnerReceipt owner_receipt() const override { return receipt; }
    synth::ControlAdmission admit(std::unique_ptr<synth::ControlPayload> payload) override {
        if (!refusal) {
            // A borrowed look at the payload, taken before the payload is moved into the result.
            // Ownership goes back to the caller whether the revision was admitted or refused.
            const auto* revision = dynamic_cast<const synth::ControlRevision*>(payload.get());
            receipt = synth::OwnerReceipt{revision->source_owner(), revision->project(), revision->next_revision()};
        }
        return {refusal, std::move(payload)};
    }
};

inline Bytes read_bytes(const fs::path& path) {
    // Binary mode and stream buffer iterators keep line ends and whitespace bytes as they are. A
    // file that cannot be opened gives an empty result.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path& path, const Bytes& bytes) {
    // Opening truncates an existing file, and an empty `bytes` still creates one. The temporary
    // stream closes at the end of the statement, so the file can be read as soon as this returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // folders.
        dir_ = fs::temp_directory_path() / ("orrin-engine-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to be comparable with a
        // literal list.
        std::ranges::sort(found);
        return found;
    }

    fs::path dir_;
};

}  // namespace orrin::service::performance_test
