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

// SipHash with `c` compression and `d` finalisation rounds, fed in pieces.
template <int C, int D>
class SipHasher {
public:
    explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0) noexcept;
    void write(std::string_view bytes) noexcept;
    // The hash of everything written; the hasher takes no more input.
    std::uint64_t finish() noexcept;

private:
    void compress(std::uint64_t m) noexcept;
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;  // the pending bytes, little-endian
    std::uint64_t length_ = 0;
};
using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

}  // namespace orrin::plugin::observation
