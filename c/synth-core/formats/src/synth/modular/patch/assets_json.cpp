/*
 * Converts wavetable, spectrum and sample assets between JSON and their spec structs. Readers walk
 * a record through a callback that gets a member's index and value, while writers use the same
 * field tables to name members. Wavetables and spectra share one pair of templates that differ
 * only in how a single frame item is handled; samples have their own flat layout. Reading reports
 * failure through the returned status, whereas the writers here return nothing and assume a spec
 * that can be written as it stands.
 */
#include "orrin/synth/modular/patch/assets_json.hpp"

#include <fmt/format.h>

#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/synth/modular/patch/selectors_json.hpp"
#include "read_support.hpp"

namespace orrin::synth {
namespace {

using detail::commit;
using detail::Keys;
using detail::read_items;

// Wavetables and spectra alike: an id and frames, each frame a list of items.
constexpr Field kFramedFields[] = {{"id"}, {"frames"}};
// Table position is the link between name and code: the readers branch on the index and the
// writers pass the same index to Keys. Reordering an entry means changing both sides.
constexpr Field kPartialFields[] = {{"ratio"}, {"level"}, {"phase"}};
constexpr Field kSampleFields[] = {{"id"},  {"sample_rate"}, {"root_frequency"},  {"channels"},
                                   {"pcm"}, {"edge", false}, {"reduction", false}};

Status<json::Error> read_f32_item(const Value& v, float& out) { return json::store(out, json::read_f32(v)); }

// The item reader is a parameter, so the same nesting serves floats and partials. For example,
// {"id":3,"frames":[[0,1],[0.5]]} read with read_f32_item gives id 3 and two frames holding two
// values and one value.
template <class Spec, class ReadOne>
Status<json::Error> read_framed(const Value& value, std::string_view expecting, Spec& out, ReadOne read_one) {
    // Members are gathered in a local, so out is not touched while the record is still being read;
    // commit then receives the status together with the finished value.
    Spec spec;
    auto read = json::read_record(value, {expecting, kFramedFields}, [&](std::size_t i, const Value& f) {
        if (i == 0) return json::store(spec.id, json::read_u32(f));
        // Two nested list reads: the outer one supplies a fresh item list for a frame, the inner
        // one fills it through read_one. An error in an item travels back through both as the
        // callback's status.
        return read_items(f, spec.frames,
                          [&](const Value& frame, auto& items) { return read_items(frame, items, read_one); });
    });
    return commit(read, spec, out);
}

// Mirror of read_framed. write_one must emit exactly one JSON value per call, since it runs
// directly inside the frame's array. An empty frame still produces an empty array, which keeps the
// frame positions intact.
template <class T, class WriteOne>
void write_framed(json::Writer& w, std::uint32_t id, const std::vector<std::vector<T>>& frames, WriteOne write_one) {
    const Keys key{w, kFramedFields};
    w.begin_object();
    key(0).unsigned_integer(id);
    key(1).begin_array();
    for (const auto& frame : frames) {
        w.begin_array();
        for (const T& item : frame) write_one(item);
        w.end_array();
    }
    w.end_array();
    w.end_object();
}

// Writes straight into out, so a failure on a later member can leave earlier ones already set. The
// callers in this file collect partials in local lists and pass those through commit.
Status<json::Error> read_spectral_partial(const Value& value, SpectralPartial& out) {
    return json::read_record(value, {"struct SpectralPartial", kPartialFields}, [&](std::size_t k, const Value& g) {
        // Index 0 is ratio, 1 is level and anything else is phase, following kPartialFields.
        return json::store(k == 0 ? out.ratio : k == 1 ? out.level : out.phase, json::read_f32(g));
    });
}

}  // namespace

Status<json::Error> read_wavetable(const Value& value, WavetableSpec& out) {
    return read_framed(value, "struct WavetableSpec", out, read_f32_item);
}

// Reads the bare frames array without the surrounding record and id, using the same list-of-lists
// layout that a spectrum keeps under "frames".
Status<json::Error> read_spectral_frames(const Value& value, std::vector<std::vector<SpectralPartial>>& out) {
    std::vector<std::vector<SpectralPartial>> frames;
    auto read = read_items(value, frames, [](const Value& frame, std::vector<SpectralPartial>& partials) {
        return read_items(frame, partials, read_spectral_partial);
    });
    return commit(read, frames, out);
}

Status<json::Error> read_spectrum(const Value& value, SpectrumSpec& out) {
    return read_framed(value, "struct SpectrumSpec", out, read_spectral_partial);
}

// Fills a local through the field index and hands it to commit at the end. The case numbers follow
// kSampleFields, and the last entry is taken by default, so a field added to the table needs its
// own case.
Status<json::Error> read_sample(const Value& value, SampleSpec& out) {
    SampleSpec s;
    auto read = json::read_record(value, {"struct SampleSpec", kSampleFields},
                                  [&](std::size_t i, const Value& f) -> Status<json::Error> {
                                      switch (i) {
                                          case 0: return json::store(s.id, json::read_u32(f));
                                          case 1: return json::store(s.sample_rate, json::read_u32(f));
                                          case 2: return json::store(s.root_frequency, json::read_f32(f));
                                          // Read as an 8-bit number, so the channel count is
                                          // bounded by that type already at parse time.
                                          case 3: return json::store(s.channels, json::read_u8(f));
                                          case 4: return read_items(f, s.pcm, read_f32_item);
                                          case 5: return read_selector(f, s.edge);
                                          default: return read_selector(f, s.reduction);
                                      }
                                  });
    return commit(read, s, out);
}

void write_wavetable(json::Writer& w, const WavetableSpec& t) {
    write_framed(w, t.id, t.frames, [&](float v) { w.f32(v); });
}

void write_spectrum(json::Writer& w, const SpectrumSpec& s) {
    // One Keys for the inner objects is built up front and reused for every partial; write_framed
    // makes its own for the outer record. Both work on the same writer, so call order alone
    // decides the nesting.
    const Keys partial{w, kPartialFields};
    write_framed(w, s.id, s.frames, [&](const SpectralPartial& p) {
        w.begin_object();
        partial(0).f32(p.ratio);
        partial(1).f32(p.level);
        partial(2).f32(p.phase);
        w.end_object();
    });
}

void write_sample(json::Writer& w, const SampleSpec& s) {
    const Keys key{w, kSampleFields};
    w.begin_object();
    key(0).unsigned_integer(s.id);
    key(1).unsigned_integer(s.sample_rate);
    key(2).f32(s.root_frequency);
    key(3).unsigned_integer(s.channels);
    key(4).begin_array();
    for (float v : s.pcm) w.f32(v);
    w.end_array();
    // The selectors go through write_member with the looked-up key instead of key(5), which leaves
    // the writing of the name to that helper.
    write_member(w, key[5], s.edge);
    write_member(w, key[6], s.reduction);
    w.end_object();
}

}  // namespace orrin::synth
