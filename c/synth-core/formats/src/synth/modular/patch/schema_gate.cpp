/*
 * Decides whether a patch may contain what it contains, given its schema version and its precision
 * settings. check_schema_gates is the full pass: it runs the precision checks, then the table of
 * versioned features, then the rows for the oldest versions, and finally the range of supported
 * versions. The first failed check ends the pass, so the order of checks and of table rows fixes
 * which message is reported. The other public functions answer single parts of the same question
 * from the same tables and helpers.
 */
#include "orrin/synth/modular/patch/schema_gate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <variant>

namespace orrin::synth {
namespace {

using C = NodeKindCode;

// Inclusive limit on the magnitude: 1000000 and -1000000 pass, anything beyond is refused.
constexpr double kMappingLimit = 1'000'000.0;

// The two overloads let the checks below ask the same question of different law enumerations.
constexpr bool wide(PrecisionLaw law) noexcept { return law == PrecisionLaw::Binary64; }
constexpr bool wide(ParameterPrecision law) noexcept { return law == ParameterPrecision::Binary64; }

bool has_kind(const Patch& p, C code) {
    return std::any_of(p.nodes.begin(), p.nodes.end(), [code](const NodeSpec& n) { return n.kind.code() == code; });
}

template <class Pred>
bool any_node(const Patch& p, Pred pred) {
    return std::any_of(p.nodes.begin(), p.nodes.end(), pred);
}

// The stored width must equal the law in both directions: a binary32 0.5 is refused under a
// Binary64 law, and a binary64 0.5 under any other. The range test then works on the widened
// value. With unit_range set, 0 and 1 are included, so 1.5 passes as a route depth but not as a
// macro value.
bool mapping_admitted(const MappingValue& v, PrecisionLaw law, bool unit_range) {
    if (v.is_binary64() != wide(law)) return false;
    const double x = v.widened();
    // The finiteness test is needed for NaN, which compares false with the limit and would
    // otherwise pass when unit_range is off.
    if (!std::isfinite(x) || std::fabs(x) > kMappingLimit) return false;
    return !unit_range || (x >= 0.0 && x <= 1.0);
}

// Macro values are the only scalars held to 0 through 1. Route depths, scales and offsets may be
// negative and are held to the wider limit. A patch with no macros, cables or modulations is
// admitted.
bool mappings_admitted(const Patch& p) {
    const PrecisionLaw law = p.mapping_precision;
    for (const MacroSpec& m : p.macros) {
        if (!mapping_admitted(m.value, law, true)) return false;
        for (const MacroRoute& r : m.routes) {
            if (!mapping_admitted(r.depth, law, false)) return false;
        }
    }
    for (const Cable& c : p.cables) {
        if (!mapping_admitted(c.scale, law, false) || !mapping_admitted(c.offset, law, false)) return false;
    }
    for (const ParameterModulation& m : p.modulations) {
        if (!mapping_admitted(m.scale, law, false) || !mapping_admitted(m.offset, law, false)) return false;
    }
    return true;
}

// A per-node binary64 numerics selector that only some kinds may set and
// that needs binary64 graph signals and parameter laws.
struct NumericsRule {
    // The last version that may not use the selector, not the first that may: 41 means that
    // version 42 is the first to accept it.
    std::uint32_t newest_refused_version;
    std::string_view predates;
    // Tells whether a node turns the selector on; nodes for which it is false are ignored by the
    // rule.
    bool (*sets)(const NodeSpec&);
    // Consulted only for nodes that turn the selector on, to see whether their kind may do so.
    bool (*kind_admits)(C);
    std::string_view kind_message;
    std::string_view laws_message;
};

// clang-format off
constexpr NumericsRule kNumericsRules[] = {
    {41, "patch schema predates binary64 resonant filtering",
     [](const NodeSpec& n) { return n.filter_numerics == FilterNumerics::Binary64; },
     [](C c) { return c == C::LadderFilter || c == C::StateVariableFilter; },
     "binary64 filter numerics require LadderFilter or StateVariableFilter",
     "binary64 filter numerics require binary64 graph and parameter laws"},
    {42, "patch schema predates binary64 function generation",
     [](const NodeSpec& n) { return n.function_numerics == Numerics::Binary64; },
     [](C c) { return c == C::FunctionGenerator; }, "binary64 function numerics require FunctionGenerator",
     "binary64 function numerics require binary64 graph and parameter laws"},
    {45, "patch schema predates binary64 FM operation",
     [](const NodeSpec& n) { return n.fm_numerics == FmNumerics::Binary64; },
     [](C c) { return c == C::FmOperator; }, "binary64 FM numerics require FmOperator",
     "binary64 FM numerics require binary64 graph and parameter laws"},
};
// clang-format on

std::optional<std::string_view> check_numerics(const Patch& p, const NumericsRule& rule, bool wide_laws) {
    // The search result is kept because the steps below need it: no match means the rule does not
    // apply, and the scan further down can start at this node, as no earlier one sets the
    // selector.
    const auto first = std::find_if(p.nodes.begin(), p.nodes.end(), rule.sets);
    if (first == p.nodes.end()) return std::nullopt;
    if (p.schema_version <= rule.newest_refused_version) return rule.predates;
    // With wide laws the laws are in order, so every node that sets the selector is checked for
    // its kind. One wrong kind anywhere refuses the patch.
    if (wide_laws) {
        for (auto it = first; it != p.nodes.end(); ++it) {
            if (rule.sets(*it) && !rule.kind_admits(it->kind.code())) return rule.kind_message;
        }
        return std::nullopt;
    }
    // Without wide laws the patch is refused in any case, and the first setting node only selects
    // the message. If a LadderFilter and then an Oscillator ask for binary64 filtering, the
    // message is about laws here, but about the kind when the laws are wide.
    return rule.kind_admits(first->kind.code()) ? rule.laws_message : rule.kind_message;
}

// Follows the pattern of check_numerics with one more condition per node, the phase and tuning
// laws, which is why it is not a row of kNumericsRules. The kind is tested before those laws, so a
// node that fails both reports its kind. Version 45 is the first accepted.
std::optional<std::string_view> check_oscillator_precision(const Patch& p, bool wide_laws) {
    constexpr std::string_view kKind = "binary64 oscillator precision requires an ordinary Oscillator";
    constexpr std::string_view kPhaseTuning =
        "binary64 oscillator precision requires Accurate phase and binary64 tuning";
    constexpr std::string_view kLaws = "binary64 oscillator precision requires binary64 graph and parameter laws";
    const auto sets = [](const NodeSpec& n) { return n.oscillator_precision == Numerics::Binary64; };
    const auto laws_right = [](const NodeSpec& n) {
        return n.oscillator_phase_law == AccuracyLaw::Accurate && wide(n.oscillator_tuning_law);
    };
    const auto first = std::find_if(p.nodes.begin(), p.nodes.end(), sets);
    if (first == p.nodes.end()) return std::nullopt;
    if (p.schema_version <= 44) return "patch schema predates binary64 oscillator precision";
    if (wide_laws) {
        for (auto it = first; it != p.nodes.end(); ++it) {
            if (!sets(*it)) continue;
            if (it->kind.code() != C::Oscillator) return kKind;
            if (!laws_right(*it)) return kPhaseTuning;
        }
        return std::nullopt;
    }
    // Some refusal is certain from here on. The graph laws are blamed only when the first setting
    // node is otherwise in order.
    if (first->kind.code() != C::Oscillator) return kKind;
    return laws_right(*first) ? kLaws : kPhaseTuning;
}

// A feature introduced with `version`: documents of an older version may not
// contain it.
struct VersionGate {
    // The first version that may contain the feature, unlike newest_refused_version above: for a
    // row with 39, version 38 is refused and 39 passes.
    std::uint32_t version;
    // Looks only at the patch's content, never at its version, so required_schema can use the same
    // test to find what the content needs.
    bool (*present)(const Patch&);
    std::string_view message;
};

// clang-format off
constexpr VersionGate kVersionGates[] = {
    {39, [](const Patch& p) { return wide(p.signal_precision); },
     "schema before 39 cannot contain binary64 graph signal semantics"},
    {38, [](const Patch& p) { return any_node(p, [](const NodeSpec& n) { return wide(n.oscillator_tuning_law); }); },
     "schema before 38 cannot contain binary64 oscillator tuning semantics"},
    {37,
     [](const Patch& p) {
         return any_node(p, [](const NodeSpec& n) { return n.oscillator_phase_law == AccuracyLaw::Accurate; });
     },
     "schema before 37 cannot contain accurate oscillator phase semantics"},
    {36,
     [](const Patch& p) {
         // The accurate envelope law can be set in two places, for the voice as a whole and on a
         // node, and either one needs version 36.
         return p.voice_envelope_law == AccuracyLaw::Accurate ||
                any_node(p, [](const NodeSpec& n) { return n.envelope_law == AccuracyLaw::Accurate; });
     },
     "schema before 36 cannot contain accurate ADSR envelope semantics"},
    {35,
     [](const Patch& p) {
         return any_node(p, [](const NodeSpec& n) { return n.lfo_phase_law == AccuracyLaw::Accurate; });
     },
     "schema before 35 cannot contain accurate LFO phase semantics"},
    {34, [](const Patch& p) { return p.control_memory.has_value(); },
     "schema before 34 cannot contain global control memory"},
    {33,
     [](const Patch& p) {
         return any_node(p, [](const NodeSpec& n) { return n.phase_source_law == PhaseSourceLaw::Moment20; });
     },
     "schema before 33 cannot contain moment-source semantics"},
    {32,
     [](const Patch& p) {
         // Moment20 satisfies this test too, but its own row comes earlier in the table. A version
         // 31 patch using it is therefore told about 33, while any other non-legacy law is told
         // about 32.
         return any_node(p, [](const NodeSpec& n) { return n.phase_source_law != PhaseSourceLaw::LegacyPoint; });
     },
     "schema before 32 cannot contain phase-source reconstruction semantics"},
    {31, [](const Patch& p) { return any_node(p, [](const NodeSpec& n) { return n.sync_filter.has_value(); }); },
     "schema before 31 cannot contain source-filter semantics"},
    {30,
     [](const Patch& p) {
         return std::any_of(p.samples.begin(), p.samples.end(),
                            [](const SampleSpec& s) { return !is_default(s.reduction); });
     },
     "schema before 30 cannot contain balanced sample-reduction semantics"},
    {29,
     [](const Patch& p) {
         // Macro ids below 8 need no gate; id 8 is the first that requires version 29.
         return std::any_of(p.macros.begin(), p.macros.end(), [](const MacroSpec& m) { return m.id >= 8; });
     },
     "schema before 29 cannot contain wide macro identities"},
    {28,
     [](const Patch& p) { return any_node(p, [](const NodeSpec& n) { return n.stochastic_identity.has_value(); }); },
     "schema before 28 cannot contain stochastic-origin semantics"},
    {27, [](const Patch& p) { return has_kind(p, C::CombResonator); },
     "schema before 27 cannot contain comb-resonator semantics"},
    {26, [](const Patch& p) { return p.control_precision == ControlPrecision::Precise; },
     "schema before 26 cannot contain precise-control semantics"},
    {25, [](const Patch& p) { return has_kind(p, C::Wavefolder); },
     "schema before 25 cannot contain wavefolder semantics"},
    {24, [](const Patch& p) { return has_kind(p, C::MultiWaveOscillator); },
     "schema before 24 cannot contain multiwave-oscillator semantics"},
    {23, [](const Patch& p) { return has_kind(p, C::StateVariableFilter); },
     "schema before 23 cannot contain physical-Q multi-response SVF semantics"},
    {22, [](const Patch& p) { return has_kind(p, C::MusicalClock); },
     "schema before 22 cannot contain musical-clock semantics"},
    {21, [](const Patch& p) { return !p.modulations.empty(); },
     "schema before 21 cannot contain parameter modulation routes"},
    {20, [](const Patch& p) { return has_kind(p, C::SyncOscillator); },
     "schema before 20 cannot contain synchronized-oscillator semantics"},
    {19, [](const Patch& p) { return has_kind(p, C::SampleHoldBank); },
     "schema before 19 cannot contain sample/hold-bank semantics"},
    {18, [](const Patch& p) { return has_kind(p, C::TriggerDelay); },
     "schema before 18 cannot contain trigger-delay semantics"},
    {17, [](const Patch& p) { return has_kind(p, C::ControlSequencer); },
     "schema before 17 cannot contain control-sequencer semantics"},
    {16, [](const Patch& p) { return has_kind(p, C::SequentialSwitch); },
     "schema before 16 cannot contain sequential-switch semantics"},
    {15, [](const Patch& p) { return has_kind(p, C::FunctionGenerator); },
     "schema before 15 cannot contain multi-segment functions"},
    {14, [](const Patch& p) { return !p.play_mode.is_polyphonic(); },
     "schema before 14 cannot contain monophonic performance semantics"},
    {13, [](const Patch& p) { return has_kind(p, C::PhysicalNoise); },
     "schema before 13 cannot contain physical-Hz noise semantics"},
    {12, [](const Patch& p) { return has_kind(p, C::ColoredNoise); },
     "schema before 12 cannot contain colored-noise semantics"},
    {11, [](const Patch& p) { return has_kind(p, C::Slew); }, "schema before 11 cannot contain slew semantics"},
    {10, [](const Patch& p) { return has_kind(p, C::Unison); }, "schema before 10 cannot contain unison semantics"},
    {9,
     [](const Patch& p) {
         // The stored samples count by themselves, even if no node plays them, and the two node
         // kinds count without any stored sample.
         return !p.samples.empty() || has_kind(p, C::SamplePlayer) || has_kind(p, C::Granular);
     },
     "schema before 9 cannot contain sampled-source semantics"},
    {8, [](const Patch& p) { return !p.spectra.empty() || has_kind(p, C::SpectralMorph); },
     "schema before 8 cannot contain spectral morph semantics"},
    {7,
     [](const Patch& p) {
         // Contours can appear through the nodes themselves or merely through a cable into an
         // Additive node, so both helpers are needed.
         return nodes_use_dahdsr_contours(p.nodes) || cables_reach_additive_envelope_gate(p.cables, p.nodes);
     },
     "schema before 7 cannot contain DAHDSR contour semantics"},
    {6, [](const Patch& p) { return has_kind(p, C::Additive); },
     "schema before 6 cannot contain additive source semantics"},
    {5,
     [](const Patch& p) {
         return !std::holds_alternative<tuning::EqualTemperament>(p.tuning) || !p.tuning_controls.is_default();
     },
     "schema before 5 cannot contain tuning semantics"},
};
// clang-format on

// The checks of the three oldest versions, each applied to its version and
// the ones before it.
// clang-format off
constexpr VersionGate kEarlyGates[] = {
    {1,
     [](const Patch& p) {
         // Rows of this table apply up to and including their version, so a version 1 patch is
         // tested against all three and a version 3 patch only against the last. The kinds named
         // in the later rows are repeated here, which gives a version 1 patch with a FilterBank
         // the schema 1 message.
         return has_kind(p, C::FmOperator) || has_kind(p, C::Wavetable) || has_kind(p, C::LadderFilter) ||
                has_kind(p, C::FilterBank) || !p.wavetables.empty() || p.quality != RenderQuality::X1;
     },
     "schema 1 cannot contain newer nodes, assets or render quality"},
    {2, [](const Patch& p) { return has_kind(p, C::LadderFilter) || has_kind(p, C::FilterBank); },
     "schema 2 cannot contain newer ladder filters or filter banks"},
    {3, [](const Patch& p) { return has_kind(p, C::FilterBank); }, "schema 3 cannot contain schema 4 filter banks"},
};
// clang-format on

std::unexpected<RecordError> refuse(std::string_view message) {
    // The message is copied into a string of its own, so a caller may pass text that lives only
    // until the end of its statement, as the unsupported version refusal does.
    return std::unexpected(RecordError(RecordError::Kind::SchemaGate, std::string(message)));
}

}  // namespace

// A node counts either by being a ContourEnvelope or by storing a parameter whose code lies in a
// closed range. Presence is enough; the parameter's value is not looked at.
bool nodes_use_dahdsr_contours(std::span<const NodeSpec> nodes) {
    constexpr auto kFirst = static_cast<std::uint8_t>(ParameterCode::PartialEnvelopeAmount);
    constexpr auto kLast = static_cast<std::uint8_t>(ParameterCode::PartialEnvelopeRetrigger);
    // The range test relies on these codes being contiguous, and the assertion stops the build if
    // either end moves. Code 174 and code 184 both count, 173 and 185 do not.
    static_assert(kFirst == 174 && kLast == 184);
    for (const NodeSpec& node : nodes) {
        if (node.kind.code() == C::ContourEnvelope) return true;
        for (std::size_t i = 0; i < node.parameters.size(); ++i) {
            const std::uint8_t code = node.parameters.id_at(i).code_byte();
            if (code >= kFirst && code <= kLast) return true;
        }
    }
    return false;
}

bool cables_reach_additive_envelope_gate(std::span<const Cable> cables, std::span<const NodeSpec> nodes) {
    constexpr std::uint8_t kEnvelopeGatePort = 4;
    for (const Cable& cable : cables) {
        // Ports above 4 count as well, so a cable into port 5 of an Additive node also returns
        // true. This cheap test comes first and spares the scan over the nodes for cables to lower
        // ports.
        if (cable.to.port < kEnvelopeGatePort) continue;
        for (const NodeSpec& node : nodes) {
            // A cable whose target id matches no node never gets here with a match, so it does not
            // count as contour use.
            if (node.id == cable.to.node && node.kind.code() == C::Additive) return true;
        }
    }
    return false;
}

std::optional<std::string_view> target_precision_refusal(const Patch& p) {
    // Binary64 targets need all four conditions together. At version 41 with binary64 parameters
    // and signals, a control precision other than Precise is still refused.
    if (wide(p.target_precision) && !(p.schema_version >= 41 && p.control_precision == ControlPrecision::Precise &&
                                      wide(p.parameter_precision) && wide(p.signal_precision))) {
        return "binary64 targets require schema 41, precise controls, binary64 parameters and signals";
    }
    // Each node's map must have exactly the width of the target law, in both directions. The map's
    // declared precision is compared, not its contents, so an empty map of the wrong width is
    // refused as well. A patch without nodes passes.
    const MapPrecision stored = wide(p.target_precision) ? MapPrecision::Binary64 : MapPrecision::Binary32;
    if (!std::all_of(p.nodes.begin(), p.nodes.end(),
                     [stored](const NodeSpec& n) { return n.parameters.precision() == stored; })) {
        return "parameter map precision does not match saved target precision";
    }
    return std::nullopt;
}

std::optional<std::string_view> mapping_precision_refusal(const Patch& p) {
    const bool wide_laws = wide(p.signal_precision) && wide(p.parameter_precision);
    if (wide(p.mapping_precision) && !(p.schema_version >= 44 && wide_laws)) {
        return "binary64 mappings require schema 44, binary64 signals and parameters";
    }
    // Runs for every mapping law, not just Binary64, because a binary64 scalar under a narrower
    // law is also a mismatch.
    if (!mappings_admitted(p)) return "mapping scalar precision must match its saved mapping law";
    return std::nullopt;
}

std::optional<std::string_view> node_numerics_refusal(const Patch& p) {
    const bool wide_laws = wide(p.signal_precision) && wide(p.parameter_precision);
    // Rules are tried in table order, so a patch that breaks both the filter and the FM rule
    // reports the filter one.
    for (const NumericsRule& rule : kNumericsRules) {
        if (auto refused = check_numerics(p, rule, wide_laws)) return refused;
    }
    return std::nullopt;
}

std::optional<std::string_view> oscillator_precision_refusal(const Patch& p) {
    return check_oscillator_precision(p, wide(p.signal_precision) && wide(p.parameter_precision));
}

// The dependent features are checked before the parameter precision they rest on. A version 39
// patch with binary64 targets and parameters thus gets the message about targets, not the one
// about schema 40.
std::optional<std::string_view> precision_gate_refusal(const Patch& p) {
    if (auto refused = target_precision_refusal(p)) return refused;
    if (auto refused = mapping_precision_refusal(p)) return refused;
    if (auto refused = node_numerics_refusal(p)) return refused;
    if (auto refused = oscillator_precision_refusal(p)) return refused;
    if (wide(p.parameter_precision)) {
        if (p.schema_version < 40) return "schema before 40 cannot contain binary64 parameter semantics";
        // Holds at every version: a version 40 patch with binary64 parameters still needs binary64
        // signals.
        if (!wide(p.signal_precision)) return "binary64 parameter precision requires binary64 graph signals";
    }
    return std::nullopt;
}

// Tests the single row whose version equals row. No value is returned both when that gate is
// satisfied and when the table has no such row, as for 40, so the result does not tell the two
// apart.
std::optional<std::string_view> feature_gate_refusal(const Patch& p, std::uint32_t row) {
    for (const VersionGate& gate : kVersionGates) {
        if (gate.version == row) {
            return p.schema_version < gate.version && gate.present(p) ? std::optional(gate.message) : std::nullopt;
        }
    }
    return std::nullopt;
}

// Returns the version of the newest feature present: a patch with a Slew node (11) and a play mode
// that is not polyphonic (14) gives 14. Rows must stay in descending order for this, since the
// search stops at the first hit. Only kVersionGates is consulted, so 0 means that none of its
// features is present, and neither the early rows nor the precision checks affect the result.
std::uint32_t required_schema(const Patch& p) {
    // The table runs newest first.
    const auto held = std::ranges::find_if(kVersionGates, [&p](const VersionGate& gate) { return gate.present(p); });
    return held == std::ranges::end(kVersionGates) ? 0 : held->version;
}

Result<std::uint32_t, RecordError> check_schema_gates(const Patch& p) {
    const std::uint32_t version = p.schema_version;
    // Comes before the feature table, so a patch that fails both reports the precision problem.
    if (auto refused = precision_gate_refusal(p)) return refuse(*refused);
    for (const VersionGate& gate : kVersionGates) {
        if (version < gate.version && gate.present(p)) return refuse(gate.message);
    }
    // Version 0 would satisfy the <= test of every early row, so it is kept out of them.
    if (version >= 1) {
        for (const VersionGate& gate : kEarlyGates) {
            if (version <= gate.version && gate.present(p)) return refuse(gate.message);
        }
    }
    // Placed last, so an unsupported old version with newer content is reported by the gate of
    // that content. A version above the newest supported one is refused here.
    if (version < kOldestPatchSchema || version > kNewestPatchSchema) {
        return refuse(fmt::format("unsupported schema {}", version));
    }
    // Accepted versions below the base are reported as the base version, and higher ones come back
    // unchanged. read_patch stores this result in the patch.
    return std::max(version, kBasePatchSchema);
}

}  // namespace orrin::synth
