// An instrument for render tests: it logs which render it was asked for and
// renders an impulse of `level` on its first frame while `impulses` remain;
// with `staged` set it offers that staged output instead.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/synth/instrument/contract/instrument.hpp"

namespace orrin::synth::testing {

// Offers whatever the test stored in `left`, `right` and `idle`; the render steps do nothing. The
// reported length comes from `left` alone, so a test can offer sides that disagree.
class FixedStagedRender final : public StagedBlockRender {
public:
    std::vector<float> left;
    std::vector<float> right;
    bool idle = false;

    void begin(const TransportState&, std::size_t) override {}
    StagedFrameReport render_frame() override { return {}; }
    void finish() override {}
    void roll_back() override {}
    StagedOutput staged_output() const override { return {left, right, left.size(), idle}; }
};

// `impulses` is the whole sounding state: a note-on adds one, a non-empty block uses one up, and
// zero means idle. A note-off leaves it alone.
class ImpulseInstrument final : public Instrument {
public:
    enum class Call : std::uint8_t { Render, RenderOffline };
    std::vector<Call> calls;
    std::optional<FixedStagedRender> staged;
    std::uint64_t impulses = 0;
    float level = 1.0f;
    std::vector<TransportState> transports;

    // Points into `staged`, so the result is valid only while that optional keeps its value.
    StagedBlockRender* staged_render() override { return staged ? &*staged : nullptr; }
    void note_on(std::uint8_t, float, float) override { ++impulses; }
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override { impulses = 0; }
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float> left, std::span<float> right) override {
        // Logging stops at the reserved capacity so that a render never allocates. A test that
        // wants to read the log has to reserve it first.
        if (calls.size() < calls.capacity()) calls.push_back(Call::Render);
        add_impulse(left, right);
    }
    void render_offline(std::span<float> left, std::span<float> right) override {
        if (calls.size() < calls.capacity()) calls.push_back(Call::RenderOffline);
        add_impulse(left, right);
    }
    void set_transport(const TransportState& t) override {
        if (transports.size() < transports.capacity()) transports.push_back(t);
    }
    bool is_idle() const override { return impulses == 0; }
    std::size_t active_voice_count() const override { return impulses == 0 ? 0 : 1; }
    bool is_key_sounding(std::uint8_t) const override { return impulses != 0; }
    void reset() override { impulses = 0; }

private:
    void add_impulse(std::span<float> left, std::span<float> right) {
        // An empty block uses up no impulse.
        if (impulses == 0 || left.empty()) return;
        --impulses;
        // Adds to the buffer instead of overwriting it, so the caller has to clear stale samples
        // beforehand.
        left[0] += level;
        // The right side gets the opposite sign, which makes swapped channels visible.
        right[0] += -level;
    }
};

}  // namespace orrin::synth::testing
