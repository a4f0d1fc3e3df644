// Staged storage of a modular instrument: a cold twin that holds each frame's
// checkpoint and up to 256 staged output frames, so a block can be rendered
// one frame at a time (all voices together) and a failed frame taken back
// exactly. Everything exists once the storage is made; no operation here
// allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "orrin/synth/instrument/contract/instrument.hpp"

namespace orrin::synth {

class ModularInstrument;

inline constexpr std::size_t kStagedBlockFrames = 256;
inline constexpr std::size_t kStagedVoiceSlots = 64;

// What the last staged block render gave.
struct StagedOutcome {
    static constexpr std::uint32_t kFailed = 0;
    static constexpr std::uint32_t kCompleted = 2;

    std::uint32_t status = kCompleted;
    std::optional<StagedReport> error;
    StagedStatistics statistics;
    std::uint64_t frames = 0;
};

class StagedStorage final : public StagedBlockRender {
public:
    StagedStorage(ModularInstrument& owner, std::unique_ptr<ModularInstrument> twin) noexcept;
    ~StagedStorage() override;

    void begin(const TransportState& transport, std::size_t frames) override;
    StagedFrameReport render_frame() override;
    void finish() override;
    void roll_back() override;
    StagedOutput staged_output() const override;

    const StagedOutcome& last_outcome() const noexcept { return outcome_; }
    const ModularInstrument& twin() const noexcept { return *twin_; }
    bool attempted() const noexcept { return attempted_; }
    bool pending() const noexcept { return pending_; }
    // Full voice states the last frame checkpoint copied.
    std::size_t checkpoint_copies() const noexcept { return checkpoint_copies_; }

private:
    friend class ModularInstrument;
    friend struct MappingInstall;

    ModularInstrument& owner_;
    std::unique_ptr<ModularInstrument> twin_;
    std::array<float, kStagedBlockFrames> left_{};
    std::array<float, kStagedBlockFrames> right_{};
    std::array<std::array<float, 2>, kStagedVoiceSlots> voice_output_{};
    std::array<std::uint8_t, kStagedVoiceSlots> contributed_{};
    std::array<std::uint8_t, kStagedVoiceSlots> sounding_{};
    TransportState context_{};
    StagedOutcome outcome_{};
    StagedStatistics frame_statistics_{};
    std::uint64_t frames_ = 0;
    std::uint64_t count_ = 0;
    std::size_t checkpoint_copies_ = 0;
    float pending_left_ = 0.0f;
    float pending_right_ = 0.0f;
    bool clock_handover_ = false;
    bool pending_ = false;
    bool idle_at_begin_ = false;
    bool attempted_ = false;
    bool capture_ = false;
};

}  // namespace orrin::synth
