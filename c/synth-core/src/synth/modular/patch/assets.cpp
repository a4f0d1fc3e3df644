/*
 * Reads and writes wavetable, spectrum and sample records as JSON, and takes sample audio from
 * decoded values to a prepared source. Each record reader fills a local spec and moves it into the
 * caller's object after the whole record has been read, so a failed read changes nothing there.
 * The readers look at shape and type; the limits on rate, root, channels and PCM are in
 * validate_sample_asset, which import_sample_asset runs on its result. prepare_sample_asset comes
 * last and expects a spec that already meets those limits.
 */
#include "orrin/synth/modular/patch/assets.hpp"

#include <fmt/format.h>

#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/json/mapping.hpp"
#include "read_support.hpp"

namespace orrin::synth {
namespace {

using json::Field;
using json::Status;
using json::Value;
using detail::expect_array;

// The readers choose the target by a field's position in these tables, so moving an entry means
// moving the matching branch too.
constexpr Field kWavetableFields[] = {{"id"}, {"frames"}};
constexpr Field kSpectrumFields[] = {{"id"}, {"frames"}};
constexpr Field kPartialFields[] = {{"ratio"}, {"level"}, {"phase"}};
// write_sample leaves reduction out while it holds its default, so a record without that key has
// to stay readable.
constexpr Field kSampleFields[] = {{"id"},  {"sample_rate"}, {"root_frequency"}, {"channels"},
                                   {"pcm"}, {"edge", false},  {"reduction", false}};

// The list is cleared first and filled in place, so a bad element leaves the ones before it in
// out. read_sample passes its local spec, which hides that from its caller.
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

// Frame lengths are not compared and empty frames are accepted: for floats, [[1, 2], [3]] gives
// two frames of sizes 2 and 1. An element that is not itself an array ends the read with an error.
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

// Both ends of each range count: a rate of 8000 passes and 7999 does not. Rate and root are tested
// apart, so a root above the sample rate is accepted.
bool rate_and_root_valid(std::uint32_t rate, float root) {
    return rate >= 8000 && rate <= 384000 && std::isfinite(root) && root >= 1.0f && root <= 384000.0f;
}

bool pcm_value_valid(float v) { return std::isfinite(v) && v >= -4.0f && v <= 4.0f; }

}  // namespace

std::expected<void, std::string> validate_sample_asset(const SampleSpec& s) {
    if (!rate_and_root_valid(s.sample_rate, s.root_frequency)) {
        return std::unexpected(fmt::format("invalid sample {} source rate/root frequency", s.id));
    }
    // The channel test has to come before the modulo, which would otherwise divide by zero for a
    // count of 0. Five values in two channels fail because 5 % 2 leaves an incomplete frame.
    if ((s.channels != 1 && s.channels != 2) || s.pcm.empty() || s.pcm.size() > kMaxSamplePcmValues ||
        s.pcm.size() % s.channels != 0) {
        return std::unexpected(fmt::format("invalid sample {} mono/stereo frame shape or point budget", s.id));
    }
    for (std::size_t i = 0; i < s.pcm.size(); ++i) {
        // The index in the message counts interleaved values, not frames: value 7 of a stereo
        // sample is the right channel of frame 3.
        if (!pcm_value_valid(s.pcm[i])) {
            return std::unexpected(fmt::format("invalid sample {} PCM value {}; expected finite +/-4", s.id, i));
        }
    }
    return {};
}

std::expected<SampleSpec, std::string> import_sample_asset(std::uint32_t id, const DecodedAudio& audio,
                                                           float root_frequency) {
    // The stated count matters just for layouts other than mono and stereo; a stated count of 6 is
    // then refused below.
    const std::uint32_t channels =
        audio.layout == ChannelLayout::Mono ? 1 : audio.layout == ChannelLayout::Stereo ? 2 : audio.stated_channels;
    const std::size_t n = audio.values.size();
    if ((channels != 1 && channels != 2) || n == 0 || n > kMaxSamplePcmValues || n % channels != 0) {
        return std::unexpected("sample assets require complete mono or stereo frames");
    }
    bool values_ok = rate_and_root_valid(audio.sample_rate, root_frequency);
    // A bad rate or root skips this loop, and the first bad value ends it.
    for (std::size_t i = 0; values_ok && i < n; ++i) values_ok = pcm_value_valid(audio.values[i]);
    if (!values_ok) return std::unexpected("sample import requires valid rate/root and finite +/-4 PCM");

    // Edge and reduction are not set here, so an imported sample keeps the values a new SampleSpec
    // starts with.
    SampleSpec s;
    s.id = id;
    s.sample_rate = audio.sample_rate;
    s.root_frequency = root_frequency;
    s.channels = static_cast<std::uint8_t>(channels);
    s.pcm.resize(n);
    // Exact, because the shape test above refused any remainder.
    const std::size_t frames = n / channels;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            // The result is interleaved whichever way the input is stored. In planar stereo with 3
            // frames, the right value of frame 1 is read from 1 * 3 + 1 = 4 and written to 1 * 2 +
            // 1 = 3.
            s.pcm[f * channels + c] = audio.planar ? audio.values[c * frames + f] : audio.values[f * channels + c];
        }
    }
    if (auto ok = validate_sample_asset(s); !ok) return std::unexpected(ok.error());
    return s;
}

std::expected<PreparedSampleAsset, std::string> prepare_sample_asset(const SampleSpec& s) {
    // The frame count below divides by this number.
    check(s.channels != 0, "sample asset channel count");
    const std::size_t c = s.channels;
    // Rounds down, so a trailing partial frame would be dropped; a validated sample has none.
    const std::size_t frames = s.pcm.size() / c;
    std::vector<float> left(frames);
    std::vector<float> right;
    for (std::size_t f = 0; f < frames; ++f) left[f] = s.pcm[f * c];
    if (c == 2) {
        right.resize(frames);
        for (std::size_t f = 0; f < frames; ++f) right[f] = s.pcm[f * c + 1];
    }
    // Mono passes nullopt rather than an empty span, which keeps "no right channel" distinct from
    // a right channel without frames.
    auto source = c == 2 ? prepare_sample_source(left, std::span<const float>(right), s.sample_rate)
                         : prepare_sample_source(left, std::nullopt, s.sample_rate);
    if (!source) return std::unexpected(source.error());
    // Works on the source in place, so it has to run after the error test and before the move into
    // the result.
    apply_sample_edge_and_reduction(*source, s.edge, s.reduction);
    return PreparedSampleAsset{std::move(*source), s.sample_rate, s.root_frequency, s.id};
}

Status read_wavetable(const Value& value, WavetableSpec& out) {
    WavetableSpec t;
    auto ok = json::read_record(value, {"struct WavetableSpec", kWavetableFields}, [&](std::size_t i, const Value& f) {
        if (i == 0) return json::store(t.id, json::read_u32(f));
        return read_frames<float>(f, t.frames, [](const Value& e, float& x) { return json::store(x, json::read_f32(e)); });
    });
    if (!ok) return ok;
    out = std::move(t);
    return {};
}

Status read_spectrum(const Value& value, SpectrumSpec& out) {
    SpectrumSpec s;
    auto ok = json::read_record(value, {"struct SpectrumSpec", kSpectrumFields}, [&](std::size_t i, const Value& f) {
        if (i == 0) return json::store(s.id, json::read_u32(f));
        return read_frames<SpectralPartial>(f, s.frames, [](const Value& e, SpectralPartial& p) {
            return json::read_record(e, {"struct SpectralPartial", kPartialFields}, [&](std::size_t k, const Value& g) {
                // The conditional yields the field itself rather than a copy, so store writes
                // straight into p; k follows the order of kPartialFields.
                return json::store(k == 0 ? p.ratio : k == 1 ? p.level : p.phase, json::read_f32(g));
            });
        });
    });
    if (!ok) return ok;
    out = std::move(s);
    return {};
}

Status read_sample(const Value& value, SampleSpec& out) {
    SampleSpec s;
    auto ok = json::read_record(value, {"struct SampleSpec", kSampleFields}, [&](std::size_t i, const Value& f) -> Status {
        switch (i) {
            case 0: return json::store(s.id, json::read_u32(f));
            case 1: return json::store(s.sample_rate, json::read_u32(f));
            case 2: return json::store(s.root_frequency, json::read_f32(f));
            // Reading does not limit the count to 1 or 2; that rule is left to
            // validate_sample_asset.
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
