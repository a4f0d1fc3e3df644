// The automation set's independent reference folder and the marked projects
// it is built from, shared by the set's tests and its bench.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "orrin/service/performance/files.hpp"
#include "performance_fixture.hpp"

namespace orrin::vale::automation_test {

inline constexpr std::uint64_t kTakeFrames = 48000;

inline synth::SavedScene warm_scene(bool replaceable) {
    auto program = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr);
    EXPECT_TRUE(program.has_value());
    synth::SceneDescription d;
    d.tracks = {
        synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{*program}, 4}, std::nullopt, 1.0f}};
    synth::SceneEngineConfig config;
    if (replaceable) config.replacement = synth::ReplacementPolicy{0.0f, 2};
    auto scene = synth::SavedScene::capture(48000, std::move(d), std::move(config));
    EXPECT_TRUE(scene.has_value());
    return std::move(*scene);
}

inline synth::EngineCommand fine_command(float value) {
    const synth::ParameterId fine = synth::ParameterId::parse("fine").value();
    return synth::command::Params{
        0, synth::ModularUpdate{synth::modular_update::Parameter{synth::NodeParameterKey{1, fine}, value}}};
}

// A one-second chord on the warm patch, its track replaced at frames 100,
// 200 and 300 or from `first_marker` on (each before command `marked`), with
// `between` placed after the two notes on.
inline synth::PerformanceProject marked_project(
    std::vector<std::pair<synth::EngineCommand, std::uint64_t>> between = {}, std::size_t markers = 3,
    std::uint64_t marked = 2, std::uint64_t first_marker = 100) {
    std::vector<synth::RecordedCommand> commands;
    const auto add = [&](synth::EngineCommand command, std::uint64_t frame) {
        commands.push_back({std::move(command), frame, commands.size()});
    };
    add(synth::command::Note{0, synth::note_command::NoteOn{60, 0.0f, 0.8f}}, 0);
    add(synth::command::Note{0, synth::note_command::NoteOn{67, 0.0f, 0.8f}}, 0);
    for (auto& [command, frame] : between) add(std::move(command), frame);
    add(synth::command::Note{0, synth::note_command::NoteOff{60}}, 36000);
    add(synth::command::Note{0, synth::note_command::NoteOff{67}}, 36000);
    synth::TakeMetadata m;
    m.end_frame = kTakeFrames;
    m.next_sequence = m.command_count = commands.size();
    m.gap_flags = synth::kReplacementGapFlag;
    m.closed = true;
    auto take = synth::Take::validate(m, std::move(commands));
    EXPECT_TRUE(take.has_value());
    take->set_replacement_stamp({1, markers});
    synth::ReplacementBinding binding{true, 1, markers, {}};
    for (std::size_t i = 0; i < markers; ++i) {
        auto source = synth::ReplacementSource::scene(warm_scene(false), {0});
        EXPECT_TRUE(source.has_value());
        binding.entries.push_back(
            {std::make_shared<const synth::ReplacementSource>(std::move(*source)), first_marker + 100 * i, marked});
    }
    auto project = synth::PerformanceProject::create(warm_scene(true), std::move(*take), std::move(binding));
    EXPECT_TRUE(project.has_value()) << project.error().message();
    return std::move(*project);
}

// The independent reference folder: curves whose one lane sets node 1's
// "fine" of the generation after the third marker to 71.0 at frame 512, and
// their compiled project. A failure is fatal to the calling test; outside a
// test, the folder is left without its files.
inline void write_automation_reference(const std::filesystem::path& dir) {
    std::filesystem::create_directory(dir);
    const synth::ParameterId fine = synth::ParameterId::parse("fine").value();
    const synth::AutomationTarget target{0, 3, 1, fine.code_byte(), fine.index()};
    std::vector<synth::AutomationLane> lanes{
        {target, {synth::AutomationPoint{512, synth::MappingValue::binary32(71.0f), synth::AutomationCurve::Step}}}};
    auto document = synth::AutomationDocument::from_project(marked_project(), lanes, 64);
    ASSERT_TRUE(document) << document.error().message();
    ASSERT_TRUE(service::save_automation_file(dir / "authoring.bnauto", *document));
    const auto compiled = document->baked().encode();
    ASSERT_TRUE(compiled);
    service::performance_test::write_bytes(dir / "reference.bnproject", *compiled);
}

}  // namespace orrin::vale::automation_test
