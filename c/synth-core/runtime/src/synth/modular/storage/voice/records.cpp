#include <array>

#include "orrin/synth/modular/nodes/state/node_state.hpp"

#include "orrin/synth/modular/storage/voice/plan.hpp"

namespace orrin::synth {

namespace {

// Bytes of each variant's own state record (every node state is one
// allocation). States whose types are still being written are counted at a
// conservative size; the builder and the plan both read this table.
// clang-format off
constexpr std::array<std::uint64_t, kNodeStateVariantCount> kStateRecordBytes{
    /*Oscillator*/ 128,        /*SyncOscillator*/ 256, /*MultiWave*/ 320,     /*Wavefolder*/ 128,
    /*Comb*/ 192,            /*Fm*/ 1024,            /*NativeFm*/ 1024,     /*Additive*/ 256,
    /*Wavetable*/ 1024,      /*Lfo*/ 128,              /*Envelope*/ 128,        /*Filter*/ 128,
    /*StateVariable*/ 128,   /*Ladder*/ 128,           /*NativeLadder*/ 128,    /*NativeStateVariable*/ 192,
    /*FilterBank*/ 1024,     /*Noise*/ 128,            /*ColoredNoise*/ 1536, /*SampleHold*/ 128,
    /*SampleHoldBank*/ 512,  /*Slew*/ 128,             /*StepSequencer*/ 128,   /*MusicalClock*/ 128,
    /*SequentialSwitch*/ 128,  /*ControlSequencer*/ 1024, /*TriggerDelay*/ 1024, /*UnitDelay*/ 128,
    /*WideValue*/ 512,       /*Utility*/ 128,          /*ContourEnvelope*/ 256, /*Function*/ 512,
    /*NativeFunction*/ 768,  /*SpectralMorph*/ 512,  /*SamplePlayer*/ 256,  /*Granular*/ 512,
    /*Unison*/ 256,
};

constexpr std::array<std::string_view, kNodeStateVariantCount> kNames{
    "Oscillator",     "SyncOscillator", "MultiWave",        "Wavefolder",   "Comb",
    "Fm",             "NativeFm",       "Additive",         "Wavetable",    "Lfo",
    "Envelope",       "Filter",         "StateVariable",    "Ladder",       "NativeLadder",
    "NativeStateVariable", "FilterBank", "Noise",           "ColoredNoise", "SampleHold",
    "SampleHoldBank", "Slew",           "StepSequencer",    "MusicalClock", "SequentialSwitch",
    "ControlSequencer", "TriggerDelay", "UnitDelay",        "WideValue",    "Utility",
    "ContourEnvelope", "Function",      "NativeFunction",   "SpectralMorph", "SamplePlayer",
    "Granular",       "Unison",
};
// clang-format on

}  // namespace

std::string_view name(NodeStateIndex index) noexcept {
    const auto i = static_cast<std::size_t>(index);
    return i < kNames.size() ? kNames[i] : std::string_view("unknown");
}

namespace voice_records {
std::uint64_t state_record_bytes(NodeStateIndex index) noexcept {
    const auto i = static_cast<std::size_t>(index);
    return i < kStateRecordBytes.size() ? kStateRecordBytes[i] : 0;
}
std::uint64_t node_state_slot_bytes() noexcept { return sizeof(NodeState); }
std::uint64_t voice_record_bytes() noexcept { return 1024 + 79 * 4; }
std::uint64_t mono_glide_bytes() noexcept { return 128; }
std::uint64_t modulation_header_bytes() noexcept { return 64; }
std::uint64_t unison_voice_bytes() noexcept { return 96; }
}  // namespace voice_records

}  // namespace orrin::synth
