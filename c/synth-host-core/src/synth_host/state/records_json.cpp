/*
 * Reads and writes allocation histories and retired bindings as JSON records. Fields are handled
 * by their position in the name tables, and a parallel table of member pointers links each history
 * position to its watermark. Targets and normalization laws go through their own readers and
 * writers. Reading checks the JSON types and leaves the rules between fields to the state checks.
 */
#include "orrin/synth_host/state/records_json.hpp"

#include <array>

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth_host/state/normalization_law_json.hpp"
#include "orrin/synth_host/state/target_json.hpp"

namespace orrin::synth_host {
namespace {

using json::Field;
using json::Record;
using json::Value;

// The positions are shared with kWatermarks and with the tests on 2 in the reader and writer, so a
// field moved here must move there too.
constexpr Field kHistoryFields[] = {
    {"maximum_node", false},   {"maximum_effect", false},    {"macros"},
    {"maximum_sample", false}, {"maximum_wavetable", false}, {"maximum_spectrum", false},
    {"maximum_macro", false},
};
constexpr Record kHistory{"struct AllocationHistory", kHistoryFields};

constexpr Field kRetiredFields[] = {
    {"slot"}, {"target"}, {"last_active_physical_bits"}, {"last_active_normalized_bits"}, {"normalization"},
};
constexpr Record kRetired{"struct RetiredBinding", kRetiredFields};

using Watermark = std::optional<std::uint32_t> AllocationHistory::*;
// The watermarks by field index; `macros` (2) has none.
constexpr std::array<Watermark, 7> kWatermarks = {
    &AllocationHistory::maximum_node,   &AllocationHistory::maximum_effect,    nullptr,
    &AllocationHistory::maximum_sample, &AllocationHistory::maximum_wavetable, &AllocationHistory::maximum_spectrum,
    &AllocationHistory::maximum_macro,
};

// Null clears the mark. A number is kept as it is, even 0, which validate later tells apart from
// an absent mark and refuses.
Status<json::Error> read_watermark(const Value& v, std::optional<std::uint32_t>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(out, json::read_u32(v));
    return {};
}

}  // namespace

Result<AllocationHistory, json::Error> read_allocation_history(const Value& value) {
    AllocationHistory history;
    ORRIN_TRY(json::read_record(value, kHistory, [&](std::size_t field, const Value& v) -> Status<json::Error> {
        // Macros must be split off before the table is used, because its entry there is a null
        // member pointer.
        if (field != 2) return read_watermark(v, history.*kWatermarks[field]);
        // Clearing first makes the array replace the list instead of adding to it. Order, range
        // and duplicates are not examined here; validate does that.
        history.macros.clear();
        return json::read_elements(v, [&](const Value& e) -> Status<json::Error> {
            ORRIN_ASSIGN_OR_RETURN(const std::uint32_t id, json::read_u32(e));
            history.macros.push_back(id);
            return {};
        });
    }));
    return history;
}

// A history with just maximum_node 5 is written with maximum_node 5, maximum_effect null and an
// empty macros array, and the other four names do not appear.
void write_allocation_history(json::Writer& writer, const AllocationHistory& history) {
    writer.begin_object();
    for (std::size_t field = 0; field < kWatermarks.size(); ++field) {
        if (field == 2) {
            writer.key(kHistoryFields[field].name);
            writer.begin_array();
            for (const std::uint32_t id : history.macros) writer.unsigned_integer(id);
            writer.end_array();
            continue;
        }
        const std::optional<std::uint32_t>& mark = history.*kWatermarks[field];
        // The first two marks are always written, with null for an absent one. The later marks are
        // left out altogether when absent, so a history without them keeps the shorter form.
        if (field < 2) {
            writer.key(kHistoryFields[field].name);
            mark ? writer.unsigned_integer(*mark) : writer.null();
        } else if (mark) {
            writer.key(kHistoryFields[field].name);
            writer.unsigned_integer(*mark);
        }
    }
    writer.end_object();
}

// The case numbers follow kRetiredFields. The slot is read as 16 bits, and whether it lies within
// capacity and is free is decided by check_retired_bindings.
Result<RetiredBinding, json::Error> read_retired_binding(const Value& value) {
    RetiredBinding binding;
    ORRIN_TRY(json::read_record(value, kRetired, [&](std::size_t field, const Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: return json::store(binding.slot, json::read_u16(v));
            case 1: return json::store(binding.target, read_host_target(v));
            case 2: return json::store(binding.last_active_physical_bits, json::read_u64(v));
            case 3: return json::store(binding.last_active_normalized_bits, json::read_u64(v));
            // Stands for position 4, the normalization law, which is the last name in the table.
            default: return json::store(binding.normalization, read_normalization_law(v));
        }
    }));
    return binding;
}

// Emits the fields in the order of kRetiredFields. The early test matters because the writer is
// shared: a refusal after the object was opened would leave a half-written record in the caller's
// output.
Status<json::Error> write_retired_binding(json::Writer& writer, const RetiredBinding& binding) {
    // The target is the only part that can be refused (an indexed parameter
    // past its bound): its writer refuses it here before anything is written.
    const HostTarget& target = binding.target;
    if (target.kind() == HostTargetKind::Parameter && !target.parameter_key().parameter.within_bound()) {
        return write_host_target(writer, target);
    }
    writer.begin_object();
    writer.key(kRetiredFields[0].name);
    writer.unsigned_integer(binding.slot);
    writer.key(kRetiredFields[1].name);
    ORRIN_TRY(write_host_target(writer, binding.target));
    // Both saved values are written as bit patterns and not as decimal numbers, so reading them
    // back gives the identical doubles.
    writer.key(kRetiredFields[2].name);
    writer.unsigned_integer(binding.last_active_physical_bits);
    writer.key(kRetiredFields[3].name);
    writer.unsigned_integer(binding.last_active_normalized_bits);
    writer.key(kRetiredFields[4].name);
    write_normalization_law(writer, binding.normalization);
    writer.end_object();
    return {};
}

}  // namespace orrin::synth_host
