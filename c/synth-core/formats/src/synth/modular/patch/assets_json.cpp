#include "orrin/synth/modular/patch/assets_json.hpp"

#include <fmt/format.h>

#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/synth/modular/patch/selectors_json.hpp"
#include "read_support.hpp"

namespace orrin::synth {
namespace {

using json::Field;
using json::Value;
using detail::expect_array;

constexpr Field kWavetableFields[] = {{"id"}, {"frames"}};
constexpr Field kSpectrumFields[] = {{"id"}, {"frames"}};
constexpr Field kPartialFields[] = {{"ratio"}, {"level"}, {"phase"}};
constexpr Field kSampleFields[] = {{"id"},  {"sample_rate"}, {"root_frequency"}, {"channels"},
                                   {"pcm"}, {"edge", false},  {"reduction", false}};

Status<json::Error> read_f32_list(const Value& v, std::vector<float>& out) {
    ORRIN_TRY(expect_array(v));
    out.clear();
    out.reserve(v.size());
    for (const Value& e : v.elements()) {
        ORRIN_ASSIGN_OR_RETURN(auto x, json::read_f32(e));
        out.push_back(x);
    }
    return {};
}

template <class T, class ReadOne>
Status<json::Error> read_frames(const Value& v, std::vector<std::vector<T>>& out, ReadOne read_one) {
    ORRIN_TRY(expect_array(v));
    out.clear();
    out.reserve(v.size());
    for (const Value& frame : v.elements()) {
        ORRIN_TRY(expect_array(frame));
        std::vector<T> items;
        items.reserve(frame.size());
        for (const Value& e : frame.elements()) {
            T item{};
            ORRIN_TRY(read_one(e, item));
            items.push_back(item);
        }
        out.push_back(std::move(items));
    }
    return {};
}

}  // namespace

Status<json::Error> read_wavetable(const Value& value, WavetableSpec& out) {
    WavetableSpec t;
    auto ok = json::read_record(value, {"struct WavetableSpec", kWavetableFields}, [&](std::size_t i, const Value& f) {
        if (i == 0) return json::store(t.id, json::read_u32(f));
        return read_frames<float>(f, t.frames, [](const Value& e, float& x) { return json::store(x, json::read_f32(e)); });
    });
    if (!ok) return ok;
    out = std::move(t);
    return {};
}

Status<json::Error> read_spectrum(const Value& value, SpectrumSpec& out) {
    SpectrumSpec s;
    auto ok = json::read_record(value, {"struct SpectrumSpec", kSpectrumFields}, [&](std::size_t i, const Value& f) {
        if (i == 0) return json::store(s.id, json::read_u32(f));
        return read_frames<SpectralPartial>(f, s.frames, [](const Value& e, SpectralPartial& p) {
            return json::read_record(e, {"struct SpectralPartial", kPartialFields}, [&](std::size_t k, const Value& g) {
                return json::store(k == 0 ? p.ratio : k == 1 ? p.level : p.phase, json::read_f32(g));
            });
        });
    });
    if (!ok) return ok;
    out = std::move(s);
    return {};
}

Status<json::Error> read_sample(const Value& value, SampleSpec& out) {
    SampleSpec s;
    auto ok = json::read_record(value, {"struct SampleSpec", kSampleFields}, [&](std::size_t i, const Value& f) -> Status<json::Error> {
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
    if (!ok) return ok;
    out = std::move(s);
    return {};
}

void write_wavetable(json::Writer& w, const WavetableSpec& t) {
    w.begin_object();
    w.key("id");
    w.unsigned_integer(t.id);
    w.key("frames");
    w.begin_array();
    for (const auto& frame : t.frames) {
        w.begin_array();
        for (float v : frame) w.f32(v);
        w.end_array();
    }
    w.end_array();
    w.end_object();
}

void write_spectrum(json::Writer& w, const SpectrumSpec& s) {
    w.begin_object();
    w.key("id");
    w.unsigned_integer(s.id);
    w.key("frames");
    w.begin_array();
    for (const auto& frame : s.frames) {
        w.begin_array();
        for (const SpectralPartial& p : frame) {
            w.begin_object();
            w.key("ratio");
            w.f32(p.ratio);
            w.key("level");
            w.f32(p.level);
            w.key("phase");
            w.f32(p.phase);
            w.end_object();
        }
        w.end_array();
    }
    w.end_array();
    w.end_object();
}

void write_sample(json::Writer& w, const SampleSpec& s) {
    w.begin_object();
    w.key("id");
    w.unsigned_integer(s.id);
    w.key("sample_rate");
    w.unsigned_integer(s.sample_rate);
    w.key("root_frequency");
    w.f32(s.root_frequency);
    w.key("channels");
    w.unsigned_integer(s.channels);
    w.key("pcm");
    w.begin_array();
    for (float v : s.pcm) w.f32(v);
    w.end_array();
    write_member(w, "edge", s.edge);
    write_member(w, "reduction", s.reduction);
    w.end_object();
}

}  // namespace orrin::synth
