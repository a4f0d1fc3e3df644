/*
 * Converts normalization laws to and from tagged JSON objects. The tag picks the kind, and the
 * kind decides which fields follow: three bit patterns for a parameter, two and a boolean for an
 * output effect, an id for a global, and nothing for a macro. The reader and the writer share the
 * same name tables, so the two directions agree on spelling. Range ends travel as unsigned
 * integers holding the bits of a double, which keeps them exact.
 */
#include "orrin/synth_host/state/normalization_law_json.hpp"

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::synth_host {
namespace {

using json::Field;
using json::Record;
using json::Value;

// Indexed by NormalizationKind in both directions: the reader casts the matched position to the
// enum and the writer casts the enum to a position. The order here must follow the enum, or laws
// would change kind when read back.
constexpr std::string_view kTags[kNormalizationKindCount] = {"linear_parameter",
                                                             "logarithmic_parameter",
                                                             "integer_parameter",
                                                             "linear_parameter64",
                                                             "logarithmic_parameter64",
                                                             "integer_parameter64",
                                                             "output_effect",
                                                             "macro",
                                                             "macro64",
                                                             "global"};
// The position of a name is the field number that the reader's callbacks receive, so reordering a
// table also means changing the callback that uses it.
constexpr Field kParameterFields[] = {{"minimum_bits"}, {"maximum_bits"}, {"authoring_maximum_bits"}};
constexpr Field kOutputEffectFields[] = {{"minimum_bits"}, {"maximum_bits"}, {"discrete"}};
constexpr Field kGlobalFields[] = {{"id"}};
// Has one record for each parameter kind, in enum order, because the reader indexes it with the
// tag's variant number.
constexpr Record kParameterRecords[6] = {
    {"struct variant NormalizationLaw::LinearParameter", kParameterFields},
    {"struct variant NormalizationLaw::LogarithmicParameter", kParameterFields},
    {"struct variant NormalizationLaw::IntegerParameter", kParameterFields},
    {"struct variant NormalizationLaw::LinearParameter64", kParameterFields},
    {"struct variant NormalizationLaw::LogarithmicParameter64", kParameterFields},
    {"struct variant NormalizationLaw::IntegerParameter64", kParameterFields},
};
constexpr Record kOutputEffect{"struct variant NormalizationLaw::OutputEffect", kOutputEffectFields};
constexpr Record kGlobal{"struct variant NormalizationLaw::Global", kGlobalFields};

}  // namespace

// Restores the law's fields without judging them. A reversed range or the bits of a NaN are stored
// as they stand; check_retired_value refuses such values for saved bindings.
Result<NormalizationLaw, json::Error> read_normalization_law(const Value& value) {
    ORRIN_ASSIGN_OR_RETURN(const json::Tagged tagged,
                           json::read_tagged(value, "internally tagged enum NormalizationLaw", kTags));
    NormalizationLaw law;
    law.kind = static_cast<NormalizationKind>(tagged.variant);
    // The kind must be set before this test, which reads it. It also guarantees that the variant
    // is below 6 and so a valid index into the parameter records.
    if (law.is_parameter()) {
        ORRIN_TRY(
            json::read_fields(tagged.body, kParameterRecords[tagged.variant], [&](std::size_t field, const Value& v) {
                // The destinations follow the order of kParameterFields, so field 2 is the
                // authoring maximum.
                std::uint64_t* const out[] = {&law.minimum_bits, &law.maximum_bits, &law.authoring_maximum_bits};
                return json::store(*out[field], json::read_u64(v));
            }));
        return law;
    }
    switch (law.kind) {
        case NormalizationKind::OutputEffect:
            ORRIN_TRY(json::read_fields(tagged.body, kOutputEffect,
                                        [&](std::size_t field, const Value& v) -> Status<json::Error> {
                                            if (field == 0) return json::store(law.minimum_bits, json::read_u64(v));
                                            if (field == 1) return json::store(law.maximum_bits, json::read_u64(v));
                                            ORRIN_ASSIGN_OR_RETURN(const bool discrete, json::read_bool(v));
                                            // Writes just 0 or 1, the same values that
                                            // NormalizationLaw::output_effect stores, so a law
                                            // read from text compares equal to one built in code.
                                            law.flag = discrete ? 1 : 0;
                                            return {};
                                        }));
            break;
        case NormalizationKind::Global:
            ORRIN_TRY(json::read_fields(tagged.body, kGlobal, [&](std::size_t, const Value& v) {
                // Goes into the same byte that holds the discrete mark for output effects.
                return json::store(law.flag, json::read_u8(v));
            }));
            break;
        // Covers macro and macro64, which have a tag and no fields of their own.
        default: ORRIN_TRY(json::read_unit(tagged.body)); break;
    }
    return law;
}

// The tag comes first and the fields follow in table order. A global law with id 3 becomes an
// object with type "global" and id 3, and a macro law has its type alone.
void write_normalization_law(json::Writer& writer, const NormalizationLaw& law) {
    writer.begin_object();
    writer.key("type");
    writer.string(kTags[static_cast<std::size_t>(law.kind)]);
    if (law.is_parameter()) {
        writer.key(kParameterFields[0].name);
        writer.unsigned_integer(law.minimum_bits);
        writer.key(kParameterFields[1].name);
        writer.unsigned_integer(law.maximum_bits);
        writer.key(kParameterFields[2].name);
        writer.unsigned_integer(law.authoring_maximum_bits);
    } else if (law.kind == NormalizationKind::OutputEffect) {
        writer.key(kOutputEffectFields[0].name);
        writer.unsigned_integer(law.minimum_bits);
        writer.key(kOutputEffectFields[1].name);
        writer.unsigned_integer(law.maximum_bits);
        writer.key(kOutputEffectFields[2].name);
        writer.boolean(law.discrete());
    } else if (law.kind == NormalizationKind::Global) {
        writer.key(kGlobalFields[0].name);
        writer.unsigned_integer(law.flag);
    }
    writer.end_object();
}

// A linear law from 0.0 to 1.0 gets minimum_bits 0 and maximum_bits 4607182418800017408, the
// pattern of 1.0. Numbers of that size do not all survive a detour through a double, so they must
// stay integers.
std::string normalization_law_json(const NormalizationLaw& law) {
    json::Writer writer(json::Layout::Compact);
    write_normalization_law(writer, law);
    // Integers, booleans and fixed names only: nothing the writer refuses.
    return *std::move(writer).finish();
}

}  // namespace orrin::synth_host
