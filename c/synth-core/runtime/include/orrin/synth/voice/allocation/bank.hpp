// The voices of a modular instrument: one mono voice when its patch plays
// monophonically, otherwise a pool of modular voices. The variant is fixed at
// build; every operation dispatches to it. Nothing allocates after build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "orrin/synth/instrument/contract/events.hpp"
#include "orrin/synth/modular/runtime/state/render.hpp"
#include "orrin/synth/voice/mono/voice.hpp"
#include "orrin/synth/voice/pool/voice_pool.hpp"

namespace orrin::synth {

struct RuntimeStorageRecipe;
struct NodeStateAssets;
struct MappingOverlaySet;
struct ProgramNodeAssets;
struct VoiceConfig;
struct ProbeRequest;

// The voice an observation probe selects, with what the answer reports of
// its note.
struct ObservedVoice {
    const ModularVoice* voice = nullptr;
    bool identified = false;
    NoteId note = 0;
    bool note_changed = false;
    std::uint8_t slot = 0;
    std::uint8_t key = 0;
};

// Where one staged frame puts each voice's own samples: one entry per voice,
// `contributed` set for the voices that produced.
struct StagedVoiceOutputs {
    std::span<std::array<float, 2>> samples;
    std::span<std::uint8_t> contributed;
};

// A modular voice as the pool sees it.
class ModularPoolVoice final : public PoolVoice {
public:
    explicit ModularPoolVoice(ModularVoice voice) : voice_(std::move(voice)) {}

    bool is_active() const override;
    bool is_held() const override;
    bool is_releasing() const override;
    void start(std::uint8_t key, float cents, float velocity) override;
    void release() override;
    void fade() override;
    void render(std::span<float> left, std::span<float> right) override;
    void start_identified(const NoteStart& note) override;
    void set_note_expression(const Expression& e) override;
    void set_channel_expression(const Expression& e) override;
    std::uint32_t oversampling() const override;
    void set_transport(const TransportState& transport) override;
    void set_parameter(std::uint32_t node_row, std::uint32_t slot, float value) override;
    void set_pitch_offset(double semitones) override;

    ModularVoice& voice() noexcept { return voice_; }
    const ModularVoice& voice() const noexcept { return voice_; }

private:
    ModularVoice voice_;
};

class ModularVoices {
public:
    explicit ModularVoices(MonoModularVoice mono);
    // Every voice of the pool must be a ModularPoolVoice.
    explicit ModularVoices(VoicePool pool);
    // The bank a recipe plans: Mono for a mono layout, otherwise a pool of
    // the recipe's voice count, every voice at the recipe's rate. Allocates.
    static ModularVoices build(const compile::CompiledPatchHandle& program, const RuntimeStorageRecipe& recipe,
                               const NodeStateAssets& assets);
    // The same, every voice keeping a share of `resources` as its identity.
    static ModularVoices build(const compile::CompiledPatchHandle& program, const RuntimeStorageRecipe& recipe,
                               std::shared_ptr<const ProgramNodeAssets> resources);

    bool is_mono() const noexcept { return std::holds_alternative<std::unique_ptr<MonoModularVoice>>(bank_); }
    MonoModularVoice* mono() noexcept;
    const MonoModularVoice* mono() const noexcept;
    VoicePool* pool() noexcept;
    const VoicePool* pool() const noexcept;

    // Every modular voice, in slot order (the mono voice is slot 0).
    std::size_t size() const noexcept;
    ModularVoice& voice(std::size_t i) noexcept;
    const ModularVoice& voice(std::size_t i) const noexcept;

    void all_notes_off() noexcept;
    void all_sound_off() noexcept;
    void sustain_pedal(bool down) noexcept;
    void note_on(std::uint8_t key, float cents, float velocity) noexcept;
    void note_off(std::uint8_t key) noexcept;
    // `On` and `OnChannel` (a zero channel for `On`); the velocity byte is
    // already known not to be refused for its key.
    bool start_identified(const NoteStart& start, const std::optional<Expression>& channel) noexcept;
    bool key_up(NoteId id, std::optional<HoldGroup> group) noexcept;
    bool set_note_expression(NoteId id, const Expression& e) noexcept;
    bool set_channel_expression(NoteId id, const Expression& e) noexcept;
    void lift_hold(HoldGroup group) noexcept;
    bool is_note_sounding(NoteId id) const noexcept;
    bool is_key_sounding(std::uint8_t key) const noexcept;
    std::size_t active_count() const noexcept;
    void render(std::span<float> left, std::span<float> right) noexcept;
    // One frame of the checked route on every voice in slot order, the
    // produced samples summed into `left`/`right` (and kept per voice when
    // `outputs` has room for every voice); `work` accumulates. The first
    // voice whose frame fails ends the frame with its fault.
    std::expected<void, VoiceRenderFault> render_block(float& left, float& right, NodeWorkTally& work,
                                                       const StagedVoiceOutputs& outputs = {}) noexcept;
    // The sounding voice the probe's selector names: the mono voice while it
    // sounds a note, or the pool's newest, slot or note selection. None when
    // no voice matches.
    std::optional<ObservedVoice> observe(const ProbeRequest& request) const noexcept;
    // Bookkeeping cleared and every voice's program reset.
    void reset() noexcept;
    // Every voice at its own oversampled rate.
    void set_transport(const TransportState& transport) noexcept;

    // The channel's four performance controls on every voice.
    void set_performance_controls(const PerformanceSignals::Values& values) noexcept;
    // One node parameter's new target on every voice.
    void set_node_parameter(std::size_t node, std::size_t slot, MappingValue value) noexcept;
    void apply_voice_settings(const VoiceConfig& config) noexcept;
    void set_pitch_offset(double semitones) noexcept;
    // Both mono with the same program, resources and rates, or both pooled
    // with voices that agree pairwise; a mono and a pooled bank never do.
    bool same_layout(const ModularVoices& other) const noexcept;
    // Every voice, each with its own overlay set in slot order (a pool needs
    // one set per voice).
    bool can_install_mapping(const compile::CompiledPatch& old_program, const compile::CompiledPatch& new_program,
                             std::span<const MappingOverlaySet> sets, std::span<const std::size_t> nodes, float rate,
                             const ProgramNodeAssets* resources) const noexcept;
    // Installs on every voice that passed, each taking the next set; the sets
    // then hold the replaced overlays. The replaced program shares are let go
    // here: the caller still holds the old program, so nothing is freed.
    void install_mapping(const compile::CompiledPatchHandle& new_program, std::span<MappingOverlaySet> sets,
                         std::span<const std::size_t> nodes) noexcept;

private:
    std::variant<std::unique_ptr<MonoModularVoice>, VoicePool> bank_;
};

}  // namespace orrin::synth
