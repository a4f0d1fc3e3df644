// The canonical text of the observation records: the record's name, then its
// fields in declaration order as "name: value"; "None" or "Some(value)";
// lists in order in brackets; integers in decimal; floating-point values in
// their shortest round-trip digits (non-finite ones by their bits); texts
// quoted; shared values by content, a prepared design by its memoised
// digests. Never shown to the user: the view's fingerprint hashes it, so it
// only has to be a deterministic function of every field.
#pragma once

#include <cstdint>
#include <string>

#include "orrin/plugin/observation/records.hpp"

namespace orrin::plugin::observation {

// Each appends to `out`.
void append_canonical_text(std::string& out, const SessionStatus& status);
void append_canonical_text(std::string& out, const RenderDiagnosticHealth& health);
void append_canonical_text(std::string& out, const OutputScopeSnapshot& scope);
void append_canonical_text(std::string& out, const LiveSignalViewSnapshot& snapshot);

template <class Record>
std::string canonical_text(const Record& record) {
    std::string out;
    append_canonical_text(out, record);
    return out;
}

// The records the view's fingerprint covers of the observation state.
struct ViewRecords {
    const LiveSignalViewSnapshot& live;
    const SessionStatus& status;
    const RenderDiagnosticHealth& health;
    const OutputScopeSnapshot& scope;
};

// SipHash-1-3 with both keys 0 over the canonical texts of the records, each
// followed by the byte 255; equal records give equal fingerprints in every
// run. `scratch` keeps its capacity between frames.
std::uint64_t view_fingerprint(const ViewRecords& records, std::string& scratch);

}  // namespace orrin::plugin::observation
