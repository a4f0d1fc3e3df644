// Saved projects for replay tests: every instrument sounds a fixed level per
// held key, the level chosen by the saved instrument's voice count, so the
// audio shows which instrument played which note.
#pragma once

#include <array>
#include <bitset>
#include <memory>
#include <vector>

#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace orrin::synth::replay_test {

// Staged storage at a constant level that reports at one chosen frame.
class Staged final : public StagedBlockRender {
public:
    std::optional<std::uint64_t> fire_at;  // counted over every kept frame
    void begin(const TransportState&, std::size_t) override { kept_ = 0; }
    StagedFrameReport render_frame() override {
        left_[kept_] = right_[kept_] = 0.5f;
        ++kept_;
        StagedFrameReport frame;
        if (fire_at && *fire_at == rendered_) frame.report = StagedReport{1, 5, {}};
        ++rendered_;
        return frame;
    }
    void finish() override {}
    void roll_back() override {
        --kept_;
        --rendered_;
    }
    StagedOutput staged_output() const override {
        return {std::span(left_).first(kept_), std::span(right_).first(kept_), kept_, false};
    }

private:
    std::array<float, 256> left_{};
    std::array<float, 256> right_{};
    std::size_t kept_ = 0;
    std::uint64_t rendered_ = 0;
};

class Level final : public Instrument {
public:
    // A sticky instrument ignores "all notes off" and "all sound off", so it
    // never goes idle once a key sounds, not even as a replaced old tail.
    Level(float level, bool sticky) : level_(level), sticky_(sticky) {}
    void note_on(std::uint8_t key, float, float) override { keys_.set(key); }
    void note_off(std::uint8_t key) override { keys_.reset(key); }
    void all_notes_off() override {
        if (!sticky_) keys_.reset();
    }
    void all_sound_off() override { all_notes_off(); }
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float> left, std::span<float> right) override {
        const float v = level_ * static_cast<float>(keys_.count());
        for (float& s : left) s += v;
        for (float& s : right) s += v;
    }
    void render_offline(std::span<float> left, std::span<float> right) override { render(left, right); }
    void set_transport(const TransportState&) override {}
    bool is_idle() const override { return keys_.none(); }
    StagedBlockRender* staged_render() override { return staged.get(); }
    std::size_t active_voice_count() const override { return keys_.count(); }
    bool is_key_sounding(std::uint8_t key) const override { return keys_.test(key); }
    void reset() override { keys_.reset(); }

    // When present the engine renders through it instead.
    std::unique_ptr<Staged> staged;

private:
    float level_;
    bool sticky_;
    std::bitset<128> keys_;
};

// 4 voices: a scene's instrument; 2: the same, sticky; 8: a replacement's.
inline float level_of(const InstrumentSpec& spec) { return spec.voices == 8 ? -0.25f : 0.125f; }

inline ReplayServices level_services() {
    ReplayServices services;
    services.instruments = [](const InstrumentSpec& spec) -> InstrumentBuilder {
        const float level = level_of(spec);
        const bool sticky = spec.voices == 2;
        return [level, sticky](const dsp::SynthesisBudget*,
                               float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<Level>(level, sticky);
        };
    };
    return services;
}

inline SavedScene one_track_scene(std::uint64_t voices, std::optional<ReplacementPolicy> policy = std::nullopt) {
    SceneDescription d;
    d.tracks = {SceneTrack{InstrumentSpec{SubtractiveConfig{}, voices}, std::nullopt, 1.0f}};
    SceneEngineConfig config;
    config.replacement = policy;
    return *SavedScene::capture(48000, std::move(d), std::move(config));
}

inline EngineCommand note_on(std::uint8_t key) { return command::Note{0, note_command::NoteOn{key, 0.0f, 1.0f}}; }
inline EngineCommand note_off(std::uint8_t key) { return command::Note{0, note_command::NoteOff{key}}; }

struct Timed {
    EngineCommand command;
    std::uint64_t frame;
};

inline Take take_of(std::uint64_t end, const std::vector<Timed>& commands, bool bound = false) {
    std::vector<RecordedCommand> recorded;
    for (const Timed& t : commands) recorded.push_back({t.command, t.frame, recorded.size()});
    TakeMetadata m;
    m.end_frame = end;
    m.next_sequence = m.command_count = recorded.size();
    m.gap_flags = bound ? kReplacementGapFlag : 0;
    m.closed = true;
    return *Take::validate(m, std::move(recorded));
}

// One scene replacement of track 0 per (frame, command index).
inline PerformanceProject bound_project(const Take& take,
                                        const std::vector<std::pair<std::uint64_t, std::uint64_t>>& at,
                                        std::uint64_t tail_slots = 2, std::uint64_t scene_voices = 4) {
    ReplacementBinding binding{true, 1, at.size(), {}};
    for (const auto& [frame, index] : at) {
        auto source = ReplacementSource::scene(one_track_scene(8), {0});
        binding.entries.push_back({std::make_shared<const ReplacementSource>(std::move(*source)), frame, index});
    }
    return *PerformanceProject::create(one_track_scene(scene_voices, ReplacementPolicy{0.0f, tail_slots}), take,
                                       std::move(binding));
}

inline PerformanceProject plain_project(const Take& take) {
    return *PerformanceProject::create(one_track_scene(4), take, std::nullopt);
}

}  // namespace orrin::synth::replay_test
