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
using detail::expect_array;
using detail::Keys;

constexpr Field kWavetableFields[] = {{"id"}, {"frames"}};
constexpr Field kSpectrumFields[] = {{"id"}, {"frames"}};
constexpr Field kPartialFields[] = {{"ratio"}, {"level"}, {"phase"}};
constexpr Field kSampleFields[] = {{"id"},  {"sample_rate"}, {"root_frequency"}, {"channels"},
                                   {"pcm"}, {"edge", false},  {"reduction", false}};

Status read_f32_list(const Value& v, std::vector<float>& out) {
    if (auto ok = expect_array(v); !ok) return ok;
    out.clear();
    out.reserve(v.size());
    for (const Value& e : v.elements()) {
        auto x = json::read_f32(e);
        if (!x) return std::unexpected(std::move(x.error()));
        out.push_back(*x);
    }
    return {};
}

template <class T, class ReadOne>
Status read_frames(const Value& v, std::vector<std::vector<T>>& out, ReadOne read_one) {
    if (auto ok = expect_array(v); !ok) return ok;
    out.clear();
    out.reserve(v.size());
    for (const Value& frame : v.elements()) {
        if (auto ok = expect_array(frame); !ok) return ok;
        std::vector<T> items;
        items.reserve(frame.size());
        for (const Value& e : frame.elements()) {
            T item{};
            if (auto ok = read_one(e, item); !ok) return ok;
            items.push_back(item);
        }
        out.push_back(std::move(items));
    }
    return {};
}

}  // namespace

Status read_wavetable(const Value& value, WavetableSpec& out) {
    WavetableSpec t;
    auto read = json::read_record(value, {"struct WavetableSpec", kWavetableFields}, [&](std::size_t i, const Value& f) {
        if (i == 0) return json::store(t.id, json::read_u32(f));
        return read_frames<float>(f, t.frames, [](const Value& e, float& x) { return json::store(x, json::read_f32(e)); });
    });
    return commit(read, t, out);
}

Status read_spectrum(const Value& value, SpectrumSpec& out) {
    SpectrumSpec s;
    auto read = json::read_record(value, {"struct SpectrumSpec", kSpectrumFields}, [&](std::size_t i, const Value& f) {
        if (i == 0) return json::store(s.id, json::read_u32(f));
        return read_frames<SpectralPartial>(f, s.frames, [](const Value& e, SpectralPartial& p) {
            return json::read_record(e, {"struct SpectralPartial", kPartialFields}, [&](std::size_t k, const Value& g) {
                return json::store(k == 0 ? p.ratio : k == 1 ? p.level : p.phase, json::read_f32(g));
            });
        });
    });
    return commit(read, s, out);
}

Status read_sample(const Value& value, SampleSpec& out) {
    SampleSpec s;
    auto read = json::read_record(value, {"struct SampleSpec", kSampleFields}, [&](std::size_t i, const Value& f) -> Status {
        switch (i) {
            case 0: return json::store(s.id, json::read_u32(f));
            case 1: return json::store(s.sample_rate, json::read_u32(f));
            case 2: return json::store(s.root_frequency, json::read_f32(f));
            case 3: return json::store(s.channels, json::read_u8(f));
            case 4: return read_f32_list(f, s.pcm);
            case 5: return read_selector(f, s.edge);
            default: return read_selector(f, s.reduction);
        }
    });
    return commit(read, s, out);
}

void write_wavetable(json::Writer& w, const WavetableSpec& t) {
    const Keys key{w, kWavetableFields};
    w.begin_object();
    key(0).unsigned_integer(t.id);
    key(1).begin_array();
    for (const auto& frame : t.frames) {
        w.begin_array();
        for (float v : frame) w.f32(v);
        w.end_array();
    }
    w.end_array();
    w.end_object();
}

void write_spectrum(json::Writer& w, const SpectrumSpec& s) {
    const Keys key{w, kSpectrumFields};
    const Keys partial{w, kPartialFields};
    w.begin_object();
    key(0).unsigned_integer(s.id);
    key(1).begin_array();
    for (const auto& frame : s.frames) {
        w.begin_array();
        for (const SpectralPartial& p : frame) {
            w.begin_object();
            partial(0).f32(p.ratio);
            partial(1).f32(p.level);
            partial(2).f32(p.phase);
            w.end_object();
        }
        w.end_array();
    }
    w.end_array();
    w.end_object();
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
    write_member(w, key[5], s.edge);
    write_member(w, key[6], s.reduction);
    w.end_object();
}

}  // namespace orrin::synth
