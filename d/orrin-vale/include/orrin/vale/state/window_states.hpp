// The windows' own state the application keeps between frames: what each
// window draws from and edits, held by the application state below the views.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/tuning/model.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"
#include "orrin/vale/workbench/signals/global_controls.hpp"

namespace orrin::vale::app {

struct ClockWindowState {
    // The drafts of the two exact fields.
    workbench::NumberFieldCache fields;
};

struct PianoDockState {
    std::int8_t octave_shift = 0;
    std::optional<std::uint8_t> pointer_key;
    std::set<std::uint8_t> computer_keys;
    bool is_key_down(std::uint8_t key) const { return pointer_key == key || computer_keys.contains(key); }
};

struct MidiWindowState {
    std::string selected_port;
    std::uint8_t mode = 0;  // 0 disabled, 1 one channel, 2 MPE
    std::uint8_t channel = 1;
    std::uint8_t lower = 15;
    std::uint8_t upper = 0;
};

// The rail's own state: the search text and the category (6: All).
struct SoundRailState {
    std::string search;
    std::uint8_t category = 6;
};

}  // namespace orrin::vale::app

namespace orrin::vale::views {

// The modulation source choice asked to open for a target.
struct ModulationPickerRequest {
    std::optional<synth::ParameterKey> target;
    bool open = false;
    friend bool operator==(const ModulationPickerRequest&, const ModulationPickerRequest&) = default;
};

struct PerformancesWindowFlags {
    bool window_open = false;
    bool keep_request = false;
};

// One per application state; not persisted.
struct SourcesWindowState {
    // Owned by the key of the current design document.
    workbench::NumberFieldCache number_cache;
    std::uint64_t frame_size = 2048;
    std::uint64_t frame_index = 0;  // shared by the wavetable and spectra tabs
    std::uint64_t point_index = 0;
    std::uint64_t partial_index = 0;
    std::uint32_t sample_bank = 0;
    std::uint32_t wavetable_bank = 0;
    std::uint32_t spectrum_bank = 0;
    float import_root_hz = 440.0f;
    bool open = false;
    std::uint8_t import_edge = 0;       // 0 clamp, 1 periodic
    std::uint8_t import_reduction = 0;  // 0 ordered, 1 balanced
    std::uint8_t tab = 0;               // 0 samples, 1 wavetables, 2 spectra
    std::uint8_t source_channel = 0;    // 0 left, 1 right, 2 mean
    // Buffers refilled each frame and kept, so a settled frame allocates
    // nothing for its texts, bank list or plot.
    struct Kept {
        std::vector<std::uint32_t> bank_ids;
        workbench::BankMenuTexts bank_menu;
        std::string frame_size;
        std::string channel;
        std::string summary;
    } kept;
};

// The interval editor's ratio texts and what they were loaded from.
struct RatioTexts {
    std::string numerator;
    std::string denominator;
    std::uint64_t index = 0;
    synth::tuning::Interval interval;
};

// Lives as long as the application state; not persisted.
struct TuningWindowState {
    workbench::GlobalControlsPanel master;
    workbench::NumberFieldCache fields;
    std::uint64_t division_count = 12;
    std::uint64_t interval_index = 0;
    // None marks the texts empty: the next frame reloads them.
    std::optional<RatioTexts> ratio_texts;
    std::uint64_t pattern_size = 0;
    std::uint64_t pattern_index = 0;
    bool open = false;
    std::uint8_t selected_key = 69;
};

}  // namespace orrin::vale::views
