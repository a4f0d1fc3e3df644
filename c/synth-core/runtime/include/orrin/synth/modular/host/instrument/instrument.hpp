// The instrument that plays a compiled modular patch. It owns what changes
// while it plays (parameter tables, macro values, global-control settings,
// performance controls, transport, voices); the compiled program stays shared
// and immutable. Its storage is planned and reserved in one step before it is
// built; note, render, update, pedal and transport operations allocate
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/instrument/contract/replacement_profile.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/host/selection/macros.hpp"
#include "orrin/synth/modular/host/staging/block_render.hpp"
#include "orrin/synth/modular/nodes/resources/plan.hpp"
#include "orrin/synth/modular/storage/plan.hpp"
#include "orrin/synth/voice/allocation/bank.hpp"

namespace orrin::synth {

struct OfflineVoiceScratch;
struct ProgramNodeAssets;

// Bytes of one voice's offline work buffer.
inline constexpr std::size_t kOfflineVoiceBufferBytes = 2056;

// Samples of latency at the output rate: the quality's base {0, 19, 24.5}
// plus an extra source delay (in 1/32 samples at the oversampled rate).
float modular_latency(RenderQuality quality, std::optional<std::uint32_t> source_delay) noexcept;

// Frame counter advanced by `frames`; on 128-bit overflow the old count is
// folded into the position first and the counter restarts at `frames`.
void advance_transport(TransportState& transport, std::uint64_t frames) noexcept;

class ModularInstrument final : public Instrument {
public:
    // With a budget: the recipe's storage is reserved first; a planning or
    // budget refusal comes back unchanged and nothing is built.
    static Result<std::unique_ptr<ModularInstrument>, SynthesisStorageError> build(compile::CompiledPatchHandle program,
                                                                                   std::uint64_t voice_count,
                                                                                   const dsp::SynthesisBudget& budget,
                                                                                   bool prepare_staged,
                                                                                   float sample_rate);
    // Without a budget nothing is reserved; a program without an addressable
    // recipe is a broken invariant.
    static std::unique_ptr<ModularInstrument> build(compile::CompiledPatchHandle program, std::uint64_t voice_count,
                                                    float sample_rate);
    ~ModularInstrument() override;

    std::optional<GlobalControlState> voice_settings() const override;
    // Slots 1 and 2 make sure staged storage exists; slot 3 offers it.
    bool cold_twin_ready() override;
    Result<bool, SynthesisStorageError> preflight_cold_twin() override;
    StagedBlockRender* staged_render() override { return staged_.get(); }
    const ReplacementProfile* replacement_profile() const override { return &profile_; }
    // Slots 7 and 8 (modular/mapping/install/apply.cpp).
    MappingContinuationStatus check_mapping_continuation(const PreparedMappingContinuation& continuation) override;
    MappingContinuationStatus apply_mapping_continuation(const PreparedMappingContinuation& continuation) override;
    Status<ProbeError> probe_observation_boxed(const ProbeRequest& request, ProbeObservation32& out) override;
    Status<ProbeError> probe_observation(const ProbeRequest& request, ProbeObservation& out) override;
    bool supports_global_expression() const override { return true; }
    bool set_performance_controls(const Expression& e) override;
    bool supports_independent_notes() const override { return true; }
    bool handle_note_event(const IdentifiedEvent& event) override;
    bool is_note_sounding(NoteId id) const override;
    float latency() const override;
    void note_on(std::uint8_t key, float detune_cents, float velocity) override;
    void note_off(std::uint8_t key) override;
    void sustain_pedal(bool down) override;
    bool handles_sustain() const override { return true; }
    bool mono_sounding() const override;
    void all_notes_off() override;
    void all_sound_off() override;
    void apply_update(const InstrumentUpdate& update) override;
    // A program that needs staging renders through the staged block render.
    void render(std::span<float> left, std::span<float> right) override;
    // As render; pooled voices with attached workers render on the executor.
    void render_offline(std::span<float> left, std::span<float> right) override;
    void set_transport(const TransportState& transport) override;
    bool wants_offline_workers() const override;
    // One work buffer per voice for a pooled instrument of several voices;
    // any previous attachment is replaced. Allocates (before audio use).
    std::size_t attach_offline_workers(std::shared_ptr<OfflineVoiceExecutor> executor) override;
    OfflineWorkBuffer offline_work_buffer() override;
    bool is_idle() const override;
    std::size_t active_voice_count() const override;
    bool is_key_sounding(std::uint8_t key) const override;
    bool retriggers_same_key() const override { return true; }
    void reset() override;

    // The block frame by frame through the staged storage, in sub-blocks of
    // at most 256 frames; stops at the first failed frame (taken back) or
    // when the work counters saturate. Without staged storage the block is
    // rendered plainly. The outcome is also kept as the storage's last one.
    StagedOutcome render_staged_block(std::span<float> left, std::span<float> right) noexcept;
    StagedStorage* staged_storage() noexcept { return staged_.get(); }
    const StagedStorage* staged_storage() const noexcept { return staged_.get(); }

    // The modular update with its answer (refusals change nothing).
    bool apply_modular_update(const ModularUpdate& update) noexcept;
    bool set_parameter(const NodeParameterKey& key, MappingValue value) noexcept;
    bool set_macro(std::uint32_t id, MappingValue value) noexcept;
    bool install_state(const GlobalControlState& state) noexcept;
    // The current global-control state of the instrument.
    GlobalControlState project_state() const noexcept;

    const TransportState& transport() const noexcept { return transport_; }
    const Expression& performance() const noexcept { return performance_; }
    const MacroValues& macro_values() const noexcept { return macros_; }
    MappingValue base_value(std::size_t node, std::size_t slot) const noexcept;
    MappingValue effective_value(std::size_t node, std::size_t slot) const noexcept;
    const ModularVoices& voices() const noexcept { return voices_; }
    ModularVoices& voices() noexcept { return voices_; }
    const RuntimeStorageRecipe& recipe() const noexcept { return recipe_; }
    const compile::CompiledPatch& program() const noexcept { return *program_; }
    const NodeResources& node_resources() const noexcept { return node_resources_; }
    // The shared program, for planning a continuation from it.
    const compile::CompiledPatchHandle& program_handle() const noexcept { return program_; }
    // The budget's figures this instrument holds: its own reservations and
    // the node resources' shares.
    dsp::StorageSize reserved() const noexcept;
    float sample_rate() const noexcept { return sample_rate_; }

private:
    friend class StagedStorage;
    friend struct MappingInstall;

    // `assets`: the node assets to share (a cold twin shares its owner's);
    // null builds the program's own from `resources`.
    ModularInstrument(compile::CompiledPatchHandle program, const RuntimeStorageRecipe& recipe, NodeResources resources,
                      float sample_rate, std::shared_ptr<const ProgramNodeAssets> assets = nullptr);

    // Reserves the staged share (budget-backed instruments) and makes the
    // storage; `paid`: the share is already in the staged reservation.
    Status<SynthesisStorageError> ensure_staged_storage(bool paid);
    // The cold twin: a second instrument of the same recipe and program,
    // checked to use exactly this one's resources, holding this one's state.
    std::unique_ptr<ModularInstrument> make_twin(const RuntimeStorageRecipe& recipe) const;
    void render_plain(std::span<float> left, std::span<float> right) noexcept;

    void refresh(std::size_t node, std::size_t slot) noexcept;
    void hand_voice_config() noexcept;
    void hand_pitch_offset() noexcept;
    bool key_mapped(std::uint8_t key) const noexcept;
    TransportState construction_transport() const noexcept;

    // Reservations go last, after everything they pay for.
    std::optional<dsp::SynthesisReservation> staged_reservation_;
    std::optional<dsp::SynthesisReservation> reservation_;
    std::optional<dsp::SynthesisBudget> budget_;
    std::unique_ptr<StagedStorage> staged_;
    ReplacementProfile profile_;
    // Read by the voices' node states, so built before and dropped after them.
    NodeResources node_resources_;
    dsp::StorageSize node_share_;  // what the node resources took from the budget
    Expression performance_{};
    TransportState transport_;
    GlobalControlState controls_;
    compile::CompiledPatchHandle program_;
    RuntimeStorageRecipe recipe_;
    MacroValues macros_;
    std::vector<ParameterValueTable> base_values_;
    std::vector<ParameterValueTable> effective_values_;
    ModularVoices voices_;
    std::unique_ptr<OfflineVoiceScratch> offline_;
    float sample_rate_ = 48000.0f;
    bool has_clock_ = false;
};

}  // namespace orrin::synth
