/*
 * Encodes a host state as compact JSON and decodes it again, with kHostStateMaxBytes as the limit
 * in both directions. Decoding matches the root object against one field table and passes each
 * value with its table index to read_field; encoding takes its key names from the same table.
 * Control and pedal values travel as the unsigned integers of their bit patterns, so signed zeros
 * and NaN payloads survive. Encoding goes through a single walk, write_state, which produces
 * either text or just a byte count.
 */
#include "orrin/synth_host/state/state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>

#include "orrin/base/bit_cast.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth_host/state/records_json.hpp"
#include "orrin/synth_host/state/target_json.hpp"

namespace orrin::synth_host {
namespace {

using json::Field;
using json::Record;
using json::Value;

// Positions in kStateFields. Both lists must keep the same order, because read_field casts a table
// index to Key and write_state looks up names by Key.
enum Key : std::size_t {
    kVersion,
    kPatch,
    kBindings,
    kNormalizedBits,
    kChannels,
    kPedals,
    kOutputEffects,
    kRetiredBindings,
    kDormantBindings,
    kAbsentOmissions,
    kAllocations,
    kNewTargetPolicy,
};

// The entries marked false are those write_state can leave out, so a reader has to accept
// documents without them.
constexpr Field kStateFields[] = {
    {"version"},
    {"patch"},
    {"bindings"},
    {"normalized_bits"},
    {"channels", false},
    {"pedals", false},
    {"output_effects", false},
    {"retired_bindings", false},
    {"dormant_bindings", false},
    {"absent_omissions", false},
    {"allocations", false},
    {"new_target_policy", false},
};
constexpr Record kState{"struct State", kStateFields};

// The position is the numeric value of NewTargetPolicy: decoding casts the index found here, and
// encoding uses entry 1 for Manual.
constexpr std::array<std::string_view, 2> kPolicyNames = {"automatic", "manual"};

HostStateError json_error(const json::Error& error) {
    return HostStateError::of(HostStateError::Kind::Json, error.message());
}

// Compares bit patterns, not numbers: 0.0 and -0.0 differ, and a NaN equals an identical NaN.
// Equality therefore agrees with what is written to JSON.
template <std::size_t N>
bool bits_equal(const std::array<double, N>& a, const std::array<double, N>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
        return orrin::bit_cast<std::uint64_t>(x) == orrin::bit_cast<std::uint64_t>(y);
    });
}

// Exactly `count` bit patterns.
template <std::size_t N>
Status<json::Error> read_bit_patterns(const Value& value, std::array<double, N>& out, std::string_view what) {
    std::size_t n = 0;
    ORRIN_TRY(json::read_elements(value, [&](const Value& e) -> Status<json::Error> {
        // Stops at the first surplus element, before `out` would be overrun. The message gives the
        // full length of the array, while the check after the loop reports how many elements a
        // short one had.
        if (n == N) return fail(value.error(fmt::format("invalid length {}, expected {} {}", value.size(), N, what)));
        ORRIN_ASSIGN_OR_RETURN(const std::uint64_t bits, json::read_u64(e));
        // Any 64-bit pattern is accepted here, including infinities and NaN.
        out[n++] = orrin::bit_cast<double>(bits);
        return {};
    }));
    if (n != N) return fail(value.error(fmt::format("invalid length {}, expected {} {}", n, N, what)));
    return {};
}

// Reads one row per channel into a flat array, where the row of channel c starts at c *
// kChannelControlKindCount; channel 3 starts at three times that count. `out` is assigned only
// after all rows have been read, so a failure leaves it unchanged.
Status<json::Error> read_channels(const Value& value, ChannelControls& out) {
    std::array<double, kChannelControlCount> values{};
    std::size_t channel = 0;
    const auto read_channel = [&](const Value& e) -> Status<json::Error> {
        // A surplus row is refused before the copy below could write past the end of `values`.
        if (channel == kChannelCount) {
            return fail(value.error(fmt::format("invalid length {}, expected 16 channels", value.size())));
        }
        std::array<double, kChannelControlKindCount> row{};
        ORRIN_TRY(read_bit_patterns(e, row, "channel control values"));
        std::copy(row.begin(), row.end(), values.begin() + channel * kChannelControlKindCount);
        ++channel;
        return {};
    };
    ORRIN_TRY(json::read_elements(value, read_channel));
    if (channel != kChannelCount) {
        return fail(value.error(fmt::format("invalid length {}, expected 16 channels", channel)));
    }
    out = ChannelControls::from_values(values);
    return {};
}

// Stores one field of the document into `state`. Lists are cleared first, so they end up holding
// just the elements of this value. A failure can leave a list partly filled, which does no harm
// because decode_host_state then discards the whole state.
Status<HostStateError> read_field(State& state, std::size_t field, const Value& v) {
    // Lifts a JSON status into the host error type, so the cases below can return the JSON
    // readers' results directly.
    const auto as_json = [](Status<json::Error> status) -> Status<HostStateError> {
        ORRIN_TRY_WITH(status, json_error);
        return {};
    };
    switch (static_cast<Key>(field)) {
        case kVersion: return as_json(json::store(state.version, json::read_u32(v)));
        case kPatch: {
            auto patch = synth::read_patch(v);
            // Patch errors get their own kind, which lets a caller tell a bad patch from malformed
            // JSON around it. Effects are treated the same way below.
            if (!patch) return fail(HostStateError::of(HostStateError::Kind::Patch, patch.error().message()));
            state.patch = std::move(*patch);
            return {};
        }
        case kBindings:
            state.bindings.clear();
            return as_json(json::read_elements(v, [&](const Value& e) -> Status<json::Error> {
                ORRIN_ASSIGN_OR_RETURN(auto target, read_optional_host_target(e));
                // The element's position is its slot number, so a null is stored as an empty entry
                // instead of being skipped.
                state.bindings.push_back(target);
                return {};
            }));
        case kNormalizedBits:
            state.normalized_bits.clear();
            return as_json(json::read_elements(v, [&](const Value& e) -> Status<json::Error> {
                ORRIN_ASSIGN_OR_RETURN(const std::uint64_t bits, json::read_u64(e));
                state.normalized_bits.push_back(bits);
                return {};
            }));
        case kChannels: return as_json(read_channels(v, state.channels));
        case kPedals: {
            std::array<double, kChannelCount> values{};
            ORRIN_TRY(as_json(read_bit_patterns(v, values, "pedal values")));
            // Replaced only when the whole array has been read.
            state.pedals = Damper::from_values(values);
            return {};
        }
        case kOutputEffects: {
            // An explicit null means the same as a missing field: no effects stored. Allocations
            // follow the same rule.
            if (v.is_null()) {
                state.output_effects.reset();
                return {};
            }
            auto effects = fx::read_effect_document(v);
            if (!effects) return fail(HostStateError::of(HostStateError::Kind::Effects, effects.error().message()));
            state.output_effects = std::move(*effects);
            return {};
        }
        case kRetiredBindings:
        case kDormantBindings: {
            // Both lists share one record format and differ only in where they are stored.
            auto& list = field == kRetiredBindings ? state.retired_bindings : state.dormant_bindings;
            list.clear();
            return as_json(json::read_elements(v, [&](const Value& e) -> Status<json::Error> {
                ORRIN_ASSIGN_OR_RETURN(RetiredBinding binding, read_retired_binding(e));
                list.push_back(binding);
                return {};
            }));
        }
        case kAbsentOmissions:
            state.absent_omissions.clear();
            return as_json(json::read_elements(v, [&](const Value& e) -> Status<json::Error> {
                ORRIN_ASSIGN_OR_RETURN(const HostTarget target, read_host_target(e));
                state.absent_omissions.push_back(target);
                return {};
            }));
        case kAllocations: {
            if (v.is_null()) {
                state.allocations.reset();
                return {};
            }
            ORRIN_ASSIGN_OR_RETURN_WITH(state.allocations, read_allocation_history(v), json_error);
            return {};
        }
        case kNewTargetPolicy: {
            // Other JSON types are refused up front with a message that names both accepted words.
            if (!v.is_string()) return fail(json_error(json::invalid_type(v, "`automatic` or `manual`")));
            ORRIN_ASSIGN_OR_RETURN_WITH(const auto index, json::read_variant(v, kPolicyNames), json_error);
            state.new_target_policy = static_cast<NewTargetPolicy>(index);
            return {};
        }
    }
    // Each case above returns, so only an index without a Key gets here, and it is ignored.
    return {};
}

void write_bit_patterns(json::Writer& w, std::span<const double> values) {
    w.begin_array();
    for (const double v : values) w.unsigned_integer(orrin::bit_cast<std::uint64_t>(v));
    w.end_array();
}

// Tests the bits, so a pedal at -0.0 counts as set: it equals zero as a number, but its sign bit
// is nonzero and would be lost if the field were left out.
bool pedals_written(const Damper& pedals) {
    return std::any_of(pedals.values().begin(), pedals.values().end(),
                       [](double v) { return orrin::bit_cast<std::uint64_t>(v) != 0; });
}

// The whole document into `w`; a counter gives up as soon as it is past the
// limit.
Status<HostStateError> write_state(json::Writer& w, const State& s) {
    // Turns the errors of the nested writers into the host error type, keeping only their message.
    const auto nested = [](auto status) -> Status<HostStateError> {
        if (!status) return fail(HostStateError::of(HostStateError::Kind::Json, status.error().message()));
        return {};
    };
    // A document of exactly kHostStateMaxBytes still passes.
    const auto over = [&w] { return w.size() > kHostStateMaxBytes; };
    const auto too_large = [] { return fail(HostStateError::fixed(kTooLarge)); };
    const auto key = [&w](Key k) { w.key(kStateFields[k].name); };

    w.begin_object();
    key(kVersion);
    w.unsigned_integer(s.version);
    key(kPatch);
    ORRIN_TRY(nested(synth::write_patch(w, s.patch)));
    // Tested between the larger parts, so an oversized patch ends the walk before the bindings are
    // written.
    if (over()) return too_large();
    key(kBindings);
    w.begin_array();
    for (const auto& target : s.bindings) ORRIN_TRY(nested(write_optional_host_target(w, target)));
    w.end_array();
    key(kNormalizedBits);
    w.begin_array();
    for (const std::uint64_t bits : s.normalized_bits) w.unsigned_integer(bits);
    w.end_array();
    if (over()) return too_large();
    if (!s.channels.is_default()) {
        key(kChannels);
        w.begin_array();
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            // Slices the flat values into the same rows that read_channels puts together; the two
            // layouts must change together.
            write_bit_patterns(
                w, std::span(s.channels.values()).subspan(c * kChannelControlKindCount, kChannelControlKindCount));
        }
        w.end_array();
    }
    if (pedals_written(s.pedals)) {
        key(kPedals);
        write_bit_patterns(w, s.pedals.values());
    }
    if (s.output_effects) {
        key(kOutputEffects);
        ORRIN_TRY(nested(fx::write_effect_document(w, *s.output_effects)));
    }
    if (over()) return too_large();
    const auto bindings = [&](Key k, const std::vector<RetiredBinding>& list) -> Status<HostStateError> {
        // An empty list leaves out its key altogether, and decoding then leaves the list of a
        // fresh State untouched.
        if (list.empty()) return {};
        key(k);
        w.begin_array();
        for (const RetiredBinding& b : list) ORRIN_TRY(nested(write_retired_binding(w, b)));
        w.end_array();
        return {};
    };
    ORRIN_TRY(bindings(kRetiredBindings, s.retired_bindings));
    ORRIN_TRY(bindings(kDormantBindings, s.dormant_bindings));
    if (!s.absent_omissions.empty()) {
        key(kAbsentOmissions);
        w.begin_array();
        for (const HostTarget& t : s.absent_omissions) ORRIN_TRY(nested(write_host_target(w, t)));
        w.end_array();
    }
    if (s.allocations) {
        key(kAllocations);
        write_allocation_history(w, *s.allocations);
    }
    // Only Manual is written. Otherwise the key is missing, and decoding keeps the policy a fresh
    // State starts with.
    if (s.new_target_policy == NewTargetPolicy::Manual) {
        key(kNewTargetPolicy);
        w.string(kPolicyNames[1]);
    }
    w.end_object();
    // Covers the parts added since the last test, the closing brace included.
    if (over()) return too_large();
    return {};
}

}  // namespace

// Channels and pedals are compared by bits, so states that would encode differently there do not
// compare equal; the other members use their own equality.
bool operator==(const State& a, const State& b) {
    return a.version == b.version && a.patch == b.patch && a.bindings == b.bindings &&
           a.normalized_bits == b.normalized_bits && bits_equal(a.channels.values(), b.channels.values()) &&
           bits_equal(a.pedals.values(), b.pedals.values()) && a.output_effects == b.output_effects &&
           a.retired_bindings == b.retired_bindings && a.dormant_bindings == b.dormant_bindings &&
           a.absent_omissions == b.absent_omissions && a.allocations == b.allocations &&
           a.new_target_policy == b.new_target_policy;
}

Result<std::string, HostStateError> State::write_json() const {
    json::Writer w(json::Layout::Compact, kHostStateMaxBytes, 128);
    ORRIN_TRY(write_state(w, *this));
    auto text = std::move(w).finish();
    // Finishing the text can fail as well, even though the walk itself succeeded.
    if (!text) return fail(HostStateError::of(HostStateError::Kind::Json, text.error().message()));
    return std::move(*text);
}

// Makes the same walk as write_json but only counts bytes, so the size is checked without building
// the text.
Status<HostStateError> State::check_encoded_size() const {
    json::Writer w = json::Writer::counter(json::Layout::Compact, kHostStateMaxBytes);
    ORRIN_TRY(write_state(w, *this));
    return {};
}

Result<State, HostStateError> decode_host_state(std::string_view bytes) {
    // Tested before parsing, so oversized input costs no parse.
    if (bytes.size() > kHostStateMaxBytes) return fail(HostStateError::fixed(kTooLarge));
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document document, json::Document::parse_borrowed(bytes), json_error);
    const Value root = document.root();
    if (!root.is_object()) return fail(json_error(json::invalid_type(root, "struct State")));
    State state;
    // The callback can return only a JSON error, which has no room for the Patch and Effects
    // kinds. The real error waits here until read_record has returned.
    std::optional<HostStateError> failure;
    auto read = json::read_record(root, kState, [&](std::size_t field, const Value& v) -> Status<json::Error> {
        auto status = read_field(state, field, v);
        if (status) return {};
        failure = std::move(status.error());
        // Carried out through `failure`; the text here is never shown.
        return fail(json::Error::data(""));
    });
    // Has to come before the test of `read`: after a field failure `read` holds just the blank
    // placeholder error. What is left for `read` are errors raised by read_record itself.
    if (failure) return fail(std::move(*failure));
    ORRIN_TRY_WITH(read, json_error);
    return state;
}

}  // namespace orrin::synth_host
