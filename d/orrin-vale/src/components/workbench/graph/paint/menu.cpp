/*
 * Picks the colour and icon number that a module's menu entry is drawn with. A kind code within
 * the node kinds goes through a switch that groups related kinds under one shared constant, while
 * entries with the composite code are told apart by name. Whatever matches neither way gets slate,
 * so the lookup gives a usable result for every input and keeps no state.
 */
#include "orrin/vale/workbench/graph/paint/menu.hpp"

#include "orrin/synth/modular/patch/node_kind.hpp"

namespace orrin::vale::workbench {

using ulvar::gui::Color32;

namespace {

constexpr MenuColour kSlate{Color32::rgb(0x94, 0xA3, 0xB8), 166};
constexpr MenuColour kSky{Color32::rgb(0x38, 0xBD, 0xF8), 102};
constexpr MenuColour kEmerald{Color32::rgb(0x34, 0xD3, 0x99), 103};
constexpr MenuColour kViolet{Color32::rgb(0xA7, 0x8B, 0xFA), 159};
constexpr MenuColour kAmber{Color32::rgb(0xF5, 0x9E, 0x0B), 177};
constexpr MenuColour kOrange{Color32::rgb(0xFB, 0x92, 0x3C), 114};
constexpr MenuColour kPink{Color32::rgb(0xF4, 0x72, 0xB6), 124};
constexpr MenuColour kOutput{Color32::rgb(0xEF, 0x6C, 0x42), 122};

}  // namespace

MenuColour module_kind_menu_colour(std::uint8_t kind, std::string_view name) noexcept {
    // Composite entries share a single code, so the name is the only thing left to tell them by.
    // The match is exact and case-sensitive; "Granular" gives violet here, as the Granular kind
    // does below.
    if (kind == kCompositeEntryKind) {
        if (name == "Granular" || name == "Sample player") return kViolet;
        if (name == "Wavetable" || name == "Spectral morph") return kSky;
        // The stereo output takes the orange colour with the output's icon.
        if (name == "Stereo output") return {kOrange.colour, 122};
        return kSlate;
    }
    using K = synth::NodeKindCode;
    // Codes past the last kind leave here, before the cast can turn them into an enumerator.
    if (kind >= synth::kNodeKindCount) return kSlate;
    switch (static_cast<K>(kind)) {
        case K::Oscillator:
        case K::SyncOscillator:
        case K::MultiWaveOscillator:
        case K::Wavefolder:
        case K::Unison:
        case K::Additive:
        case K::Wavetable:
        case K::SpectralMorph: return kSky;
        case K::CombResonator:
        case K::Filter:
        case K::StateVariableFilter:
        case K::LadderFilter:
        case K::FilterBank: return kEmerald;
        case K::FmOperator:
        case K::SamplePlayer:
        case K::Granular: return kViolet;
        case K::Lfo:
        case K::Envelope:
        case K::Slew:
        case K::ContourEnvelope:
        case K::FunctionGenerator: return kAmber;
        case K::Noise:
        case K::ColoredNoise:
        case K::PhysicalNoise:
        case K::SampleHold:
        case K::SampleHoldBank:
        case K::SequentialSwitch: return kOrange;
        case K::TriggerDelay:
        case K::StepSequencer:
        case K::MusicalClock:
        case K::ControlSequencer: return kPink;
        case K::Output: return kOutput;
        // Kinds without a colour group, such as Mixer, UnitDelay or Constant, end here.
        default: return kSlate;
    }
}

}  // namespace orrin::vale::workbench
