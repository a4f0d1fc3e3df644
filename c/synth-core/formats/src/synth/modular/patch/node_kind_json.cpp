/*
 * Converts node kinds to and from JSON objects that carry a type tag. Both directions follow the
 * kind's row from node_kind_layout: its field list gives the member names, and each field's slot
 * selects the setting that is filled or written. A change to that layout therefore changes the
 * reader and the writer together.
 */
#include "orrin/synth/modular/patch/node_kind_json.hpp"

#include <array>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "read_support.hpp"

namespace orrin::synth {

Result<NodeKind, json::Error> read_node_kind(const json::Value& value) {
    ORRIN_ASSIGN_OR_RETURN(auto tagged, json::read_tagged(value, "internally tagged enum NodeKind", node_kind_tags()));
    const auto code = static_cast<NodeKindCode>(tagged.variant);
    const NodeKindLayout& kind = node_kind_layout(code);
    NodeKind::Settings out;
    // A kind without settings must have a unit body, and its settings keep their initial values.
    if (kind.body == NodeSettingsBody::None) {
        ORRIN_TRY(json::read_unit(tagged.body));
        return NodeKind::with(code, out);
    }
    std::array<json::Field, 3> fields{};
    // Has to run before the loop, which fills one array entry per layout field and would otherwise
    // run past the third.
    check(kind.fields.size() <= fields.size(), "node kind settings have at most three fields");
    for (std::size_t i = 0; i < kind.fields.size(); ++i) fields[i] = json::Field{kind.fields[i].name};
    const std::string expecting = "struct variant NodeKind::" + std::string(kind.name);
    // The span covers just the entries in use and points into the local array, so that array must
    // live until read_fields returns.
    const json::Record record{expecting, std::span(fields.data(), kind.fields.size())};
    auto read_field = [&](std::size_t index, const json::Value& field) -> Status<json::Error> {
        const NodeSettingField& f = kind.fields[index];
        switch (f.slot) {
            case NodeSettingSlot::Count: return json::store(out.count, json::read_u8(field));
            case NodeSettingSlot::Frequency: return json::store(out.frequency, json::read_u16(field));
            case NodeSettingSlot::Asset: return json::store(out.asset, json::read_u32(field));
            case NodeSettingSlot::Choice: {
                ORRIN_ASSIGN_OR_RETURN(auto choice, json::read_variant(field, f.choices));
                // A choice is kept as its position in f.choices: the third string becomes 2, and
                // write_node_kind turns 2 back into that string.
                out.choice = static_cast<std::uint8_t>(choice);
                return {};
            }
        }
        return {};
    };
    ORRIN_TRY(json::read_fields(tagged.body, record, read_field));
    return NodeKind::with(code, out);
}

void write_node_kind(json::Writer& writer, const NodeKind& node_kind) {
    const NodeKindLayout& kind = node_kind_layout(node_kind.code());
    const NodeKind::Settings s = node_kind.settings();
    detail::begin_tagged(writer, kind.tag);
    for (const NodeSettingField& f : kind.fields) {
        writer.key(f.name);
        switch (f.slot) {
            case NodeSettingSlot::Count: writer.unsigned_integer(s.count); break;
            case NodeSettingSlot::Frequency: writer.unsigned_integer(s.frequency); break;
            case NodeSettingSlot::Asset: writer.unsigned_integer(s.asset); break;
            case NodeSettingSlot::Choice:
                // Checked first because the next line uses the stored number as an index.
                check(s.choice < f.choices.size(), "node kind setting holds a valid enumeration value");
                writer.string(f.choices[s.choice]);
                break;
        }
    }
    writer.end_object();
}

}  // namespace orrin::synth
