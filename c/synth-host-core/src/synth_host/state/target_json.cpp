/*
 * Converts host targets and effect parameter keys to JSON and back. A target is an object whose
 * "type" tag selects one of four forms, and that tag's position in kTags serves both as the
 * variant when reading and as the numeric HostTargetKind when writing. Readers fill a local key or
 * id first and build the target from it once that has succeeded. The optional forms add null for
 * an absent target.
 */
#include "orrin/synth_host/state/target_json.hpp"

#include <array>

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/graph_json.hpp"

namespace orrin::synth_host {
namespace {

using json::Field;
using json::Record;
using json::Value;

// The order is shared by three places: these names, the cases in read_host_target and the values
// of HostTargetKind. "macro" is entry 1, is read by case 1 and is written for the kind whose value
// is 1, so a reordering must touch all three.
constexpr std::string_view kTags[] = {"parameter", "macro", "output_effect", "global"};
constexpr Field kKeyField[] = {{"key"}};
constexpr Field kIdField[] = {{"id"}};
constexpr Record kParameter{"struct variant Target::Parameter", kKeyField};
constexpr Record kMacro{"struct variant Target::Macro", kIdField};
constexpr Record kOutputEffect{"struct variant Target::OutputEffect", kKeyField};
constexpr Record kGlobal{"struct variant Target::Global", kIdField};
constexpr Field kEffectKeyFields[] = {{"node"}, {"parameter"}};
constexpr Record kEffectKey{"struct EffectParameterKey", kEffectKeyFields};

// Built on the first call and kept in a static, so the returned span stays valid. Entry i names
// the enumerator with value i, which is why a matched index can be cast straight back to
// EffectParameter.
std::span<const std::string_view> effect_parameter_names() {
    static const auto names = [] {
        std::array<std::string_view, synth::kEffectParameterCount> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = synth::effect_parameter_name(static_cast<synth::EffectParameter>(i));
        }
        return out;
    }();
    return names;
}

}  // namespace

Status<json::Error> read_effect_parameter_key(const Value& value, EffectParameterKey& out) {
    return json::read_record(value, kEffectKey, [&](std::size_t field, const Value& v) -> Status<json::Error> {
        // Index 0 is "node" in kEffectKeyFields, and the lines below handle the one remaining
        // field. If reading fails, `out` may already hold a new node.
        if (field == 0) return json::store(out.node, json::read_u32(v));
        ORRIN_ASSIGN_OR_RETURN(const std::size_t index, json::read_variant(v, effect_parameter_names()));
        out.parameter = static_cast<synth::EffectParameter>(index);
        return {};
    });
}

void write_effect_parameter_key(json::Writer& writer, const EffectParameterKey& key) {
    writer.begin_object();
    writer.key(kEffectKeyFields[0].name);
    writer.unsigned_integer(key.node);
    writer.key(kEffectKeyFields[1].name);
    writer.string(synth::effect_parameter_name(key.parameter));
    writer.end_object();
}

Result<HostTarget, json::Error> read_host_target(const Value& value) {
    ORRIN_ASSIGN_OR_RETURN(const json::Tagged tagged, json::read_tagged(value, "internally tagged enum Target", kTags));
    HostTarget target;
    switch (tagged.variant) {
        case 0: {
            ParameterKey key;
            // The field index is ignored because the record has a single field; the other variants
            // do the same.
            ORRIN_TRY(json::read_fields(tagged.body, kParameter, [&](std::size_t, const Value& v) {
                return synth::read_parameter_key(v, key);
            }));
            target = HostTarget::parameter(key);
            break;
        }
        case 1: {
            std::uint32_t id = 0;
            ORRIN_TRY(json::read_fields(
                tagged.body, kMacro, [&](std::size_t, const Value& v) { return json::store(id, json::read_u32(v)); }));
            target = HostTarget::macro(id);
            break;
        }
        case 2: {
            EffectParameterKey key;
            ORRIN_TRY(json::read_fields(tagged.body, kOutputEffect, [&](std::size_t, const Value& v) {
                return read_effect_parameter_key(v, key);
            }));
            target = HostTarget::output_effect(key);
            break;
        }
        // Takes the last tag, "global". Its id is read as 8 bits, so 255 is the largest accepted,
        // whereas a macro id has 32 bits.
        default: {
            std::uint8_t id = 0;
            ORRIN_TRY(json::read_fields(
                tagged.body, kGlobal, [&](std::size_t, const Value& v) { return json::store(id, json::read_u8(v)); }));
            target = HostTarget::global(id);
            break;
        }
    }
    return target;
}

Result<std::optional<HostTarget>, json::Error> read_optional_host_target(const Value& value) {
    if (value.is_null()) return std::optional<HostTarget>();
    ORRIN_ASSIGN_OR_RETURN(const HostTarget target, read_host_target(value));
    return std::optional<HostTarget>(target);
}

Status<json::Error> write_host_target(json::Writer& writer, const HostTarget& target) {
    // Valid as an index into kTags only while the enumerator values follow the order of that
    // table.
    const auto kind = static_cast<std::size_t>(target.kind());
    // Tested before begin_object, so a refusal leaves no half-written object behind in the writer.
    if (target.kind() == HostTargetKind::Parameter && !target.parameter_key().parameter.within_bound()) {
        // Refused by the key's own writer before it writes anything.
        return synth::write_parameter_key(writer, target.parameter_key());
    }
    writer.begin_object();
    writer.key("type");
    writer.string(kTags[kind]);
    switch (target.kind()) {
        case HostTargetKind::Parameter:
            writer.key("key");
            ORRIN_TRY(synth::write_parameter_key(writer, target.parameter_key()));
            break;
        case HostTargetKind::Macro:
            writer.key("id");
            writer.unsigned_integer(target.macro_id());
            break;
        case HostTargetKind::OutputEffect: {
            writer.key("key");
            write_effect_parameter_key(writer, target.effect_key());
            break;
        }
        case HostTargetKind::Global:
            writer.key("id");
            writer.unsigned_integer(target.global_id());
            break;
    }
    writer.end_object();
    return {};
}

// Writes null for an empty slot instead of nothing, so the targets after it keep their positions
// in the bindings array.
Status<json::Error> write_optional_host_target(json::Writer& writer, const std::optional<HostTarget>& target) {
    if (!target) {
        writer.null();
        return {};
    }
    return write_host_target(writer, *target);
}

// Text of a single target on its own. Unlike State::write_json, it passes the writer no size
// limit; a target that cannot be written comes back as the error.
Result<std::string, json::Error> host_target_json(const HostTarget& target) {
    json::Writer writer(json::Layout::Compact);
    ORRIN_TRY(write_host_target(writer, target));
    return std::move(writer).finish();
}

}  // namespace orrin::synth_host
