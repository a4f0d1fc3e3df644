#include "orrin/sound_design/preset/document/codec.hpp"

#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/sound_design/preset/document/metadata_json.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::sound_design {

namespace {

constexpr json::Field kWireFields[] = {
    {"version"}, {"metadata"}, {"patch"}, {"recipe", false}, {"creation", false}, {"effects", false}, {"replay", false},
};
constexpr json::Record kWire{"struct Wire", kWireFields};

constexpr std::string_view kUnsupported = "unsupported preset version";

void store_raw(const json::Value& value, std::optional<std::string>& out) {
    if (value.is_null()) {
        out.reset();
    } else {
        out = std::string(value.raw());
    }
}

Result<PresetWire, json::Error> read_wire(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(bytes));
    PresetWire out;
    const auto read_field = [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: return json::store(out.version, json::read_u32(v));
            case 1: return json::store(out.metadata, read_metadata(v));
            case 2: out.patch = std::string(v.raw()); return {};
            case 3: store_raw(v, out.recipe); return {};
            case 4: store_raw(v, out.creation); return {};
            case 5: store_raw(v, out.effects); return {};
            default: store_raw(v, out.replay); return {};
        }
    };
    ORRIN_TRY(json::read_record(document.root(), kWire, read_field));
    return out;
}

// The version and combination rules, in order.
bool supported(const PresetWire& w) noexcept {
    if (w.version < 1 || w.version > 3) return false;
    if (w.version == 1 && w.effects) return false;
    if (w.replay.has_value() != (w.version == 3)) return false;
    if (w.replay && (!w.recipe || w.creation)) return false;
    if (w.version == 2 && !w.effects && !w.recipe && !w.creation) return false;
    return true;
}

}  // namespace

Result<PresetWire, PresetError> parse_preset_wire(std::string_view bytes) {
    if (bytes.size() > kMaxPresetBytes) return fail(PresetError::message("preset exceeds its 128 MiB portable limit"));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto wire, read_wire(bytes), PresetError::json);
    if (!supported(wire)) return fail(PresetError::message(kUnsupported));
    if (wire.effects && wire.effects->size() > kMaxEmbeddedEffectsBytes) {
        return fail(PresetError::message("embedded effects exceed their portable limit"));
    }
    ORRIN_TRY(validate_metadata(wire.metadata));
    if (wire.patch.size() > synth::kMaxPatchDocumentBytes) {
        return fail(PresetError::message("embedded patch exceeds its portable limit"));
    }
    if (wire.recipe && wire.creation) {
        return fail(PresetError::message("preset cannot contain both variation and creation recipes"));
    }
    return wire;
}

Result<PresetSummary, PresetError> read_preset_summary(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(PresetWire wire, parse_preset_wire(bytes));
    const PresetOrigin origin = wire.recipe     ? PresetOrigin::Variation
                                : wire.creation ? PresetOrigin::Creation
                                                : PresetOrigin::Plain;
    return PresetSummary{std::move(wire.metadata), origin};
}

}  // namespace orrin::sound_design
