/*
 * Builds the benchmark inputs from fixed-seed generators, so repeated runs of one build time the
 * same bytes. Status text and patch text go through Writer, while the coordinate text is formatted
 * by hand. Each accessor keeps its result in a function-local static: the first call pays for
 * generation, and later calls return a reference to the same immutable object, so callers should
 * fetch it before their timed loop. Within a generator the order of random draws is part of the
 * output: adding or moving one changes every value drawn after it.
 */
#include "inputs.hpp"

#include <array>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "orrin/json/writer.hpp"

namespace orrin::json::bench {

namespace {

// Every slash (all of them sit inside strings) written as "\/", as status
// feeds write their URLs; other text stays raw UTF-8.
std::string escape_slashes(std::string_view text) {
    std::string out;
    // One eighth of headroom covers text with up to one slash in eight bytes; denser text still
    // works and merely reallocates.
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

std::string write_statuses() {
    std::mt19937_64 rng(11);
    // Plain modulo on the engine keeps the values independent of the standard library, since the
    // algorithms of the standard distributions are not specified. The result lies in 0 to n - 1,
    // so n must not be zero.
    auto pick = [&](std::uint64_t n) { return rng() % n; };
    // The mix matters: multi-byte UTF-8 is copied raw, the quotes and the line break force
    // escapes, and the slashes feed escape_slashes.
    constexpr std::array<std::string_view, 16> words = {
        "the",   "sound",   "patch", "filter",       "音楽",   "シンセ", "今日は",      "ライブ",
        "night", "\"new\"", "mix",   "envelope/lfo", "résumé", "🎹",      "line\nbreak", "http://t.co/x1"};
    auto sentence = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) s += ' ';
            s += words[pick(words.size())];
        }
        return s;
    };
    Writer w(Layout::Pretty, 64u << 20, 1u << 20);
    w.begin_object();
    w.key("statuses");
    w.begin_array();
    for (int i = 0; i < 400; ++i) {
        // Ids of this size lie far above 2^53, so binary64 cannot hold each one exactly and a
        // reader has to keep them as 64-bit integers. The value is drawn once because id_str
        // repeats it.
        const std::uint64_t id = 505'874'924'095'815'681ull + pick(1'000'000'000);
        w.begin_object();
        w.key("created_at");
        w.string("Sun Aug 31 00:29:15 +0000 2014");
        w.key("id");
        w.unsigned_integer(id);
        w.key("id_str");
        w.string(std::to_string(id));
        w.key("text");
        w.string(sentence(8 + pick(16)));
        w.key("source");
        w.string("<a href=\"https://example.org/app\" rel=\"nofollow\">client</a>");
        w.key("truncated");
        w.boolean(false);
        w.key("in_reply_to_status_id");
        w.null();
        w.key("user");
        w.begin_object();
        w.key("id");
        // Reaches 2,999,999,999, past the largest signed 32-bit integer.
        w.unsigned_integer(pick(3'000'000'000));
        w.key("name");
        w.string(sentence(2));
        w.key("screen_name");
        w.string(fmt::format("user_{}", pick(100'000)));
        w.key("description");
        w.string(sentence(4 + pick(20)));
        w.key("protected");
        w.boolean(false);
        w.key("followers_count");
        w.unsigned_integer(pick(100'000));
        w.key("friends_count");
        w.unsigned_integer(pick(5'000));
        w.key("utc_offset");
        if (pick(2) != 0) {
            // The cast comes before the arithmetic because unsigned subtraction would wrap. A draw
            // of 0 gives -43200, 12 gives 0 and 23 gives 39600. The other branch writes null, so
            // the field changes kind between users.
            w.signed_integer(static_cast<std::int64_t>(pick(24)) * 3600 - 43'200);
        } else {
            w.null();
        }
        w.key("profile_background_color");
        w.string("C0DEED");
        w.key("profile_image_url");
        w.string(fmt::format("http://pbs.example.org/profile_images/{}/a_normal.jpeg", pick(1'000'000'000)));
        w.key("verified");
        w.boolean(pick(10) == 0);
        w.end_object();
        w.key("geo");
        w.null();
        w.key("retweet_count");
        w.unsigned_integer(pick(1000));
        w.key("entities");
        w.begin_object();
        w.key("hashtags");
        w.begin_array();
        // The count is drawn once, in the loop's initialiser, and is 0, 1 or 2, so empty arrays
        // occur as well.
        for (std::uint64_t h = pick(3); h > 0; --h) {
            w.begin_object();
            w.key("text");
            w.string(sentence(1));
            w.key("indices");
            w.begin_array();
            // Held in a variable because the second index builds on it: the end is 1 to 20 past
            // the start, so a start of 99 gives an end between 100 and 119.
            const std::uint64_t at = pick(100);
            w.unsigned_integer(at);
            w.unsigned_integer(at + 1 + pick(20));
            w.end_array();
            w.end_object();
        }
        w.end_array();
        w.key("user_mentions");
        w.begin_array();
        w.end_array();
        w.end_object();
        w.key("favorited");
        w.boolean(false);
        w.key("lang");
        w.string("ja");
        w.key("metadata");
        w.begin_object();
        w.key("result_type");
        w.string("recent");
        w.key("iso_language_code");
        w.string("ja");
        w.end_object();
        w.end_object();
    }
    w.end_array();
    w.key("search_metadata");
    w.begin_object();
    w.key("completed_in");
    // The one number in this document that is not an integer.
    w.f64(0.087);
    w.key("max_id");
    w.unsigned_integer(505'874'924'095'815'681ull);
    w.key("query");
    w.string("%E4%B8%80");
    w.end_object();
    w.end_object();
    // Slashes are escaped in the finished text. Escaping them in the strings handed to Writer
    // would get the added backslashes escaped too.
    return escape_slashes(std::move(w).finish().value());
}

// Polygon rings of a random walk, printed with 15 decimals as map exports
// often are: 16 to 18 significant digits, most of them past binary64's.
std::string write_coordinates() {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> step(-0.01, 0.01);
    // Opens five levels that the closing text after the loops must match in reverse: collection,
    // features array, feature, geometry and coordinates array.
    std::string out = R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Region"},)"
                      R"("geometry":{"type":"Polygon","coordinates":[)";
    double lon = -65.613617;
    double lat = 43.420273;
    // 480 rings of 232 points make 111,360 points, or 222,720 numbers. The walk carries on from
    // one ring to the next without returning to the start.
    for (int ring = 0; ring < 480; ++ring) {
        out += ring > 0 ? ",[" : "[";
        for (int i = 0; i < 232; ++i) {
            lon += step(rng);
            lat += step(rng);
            // The comma goes before every point but the first, since JSON allows none after the
            // last.
            out += fmt::format("{}[{:.15f},{:.15f}]", i > 0 ? "," : "", lon, lat);
        }
        out += "]";
    }
    out += "]}}]}";
    return out;
}

}  // namespace

const PatchModel& patch_model() {
    static const PatchModel m = [] {
        PatchModel out;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        // 128 nodes of 24 values give 3,072 parameters, scaled to roughly -1000 to 1000. They are
        // drawn before the PCM from the same engine, so changing either size here also changes the
        // samples.
        out.parameters.resize(128);
        for (auto& p : out.parameters) {
            p.resize(24);
            for (float& v : p) v = dist(rng) * 1000.0f;
        }
        out.pcm.resize(400'000);
        for (float& v : out.pcm) v = dist(rng);
        return out;
    }();
    return m;
}

// Serialises afresh on each call, which is what the write benchmark times; patch_document keeps
// one such result for the readers.
std::string write_patch(const PatchModel& m) {
    Writer w(Layout::Pretty, 64u << 20, 1u << 20);
    w.begin_object();
    w.key("schema_version");
    w.unsigned_integer(46);
    w.key("name");
    // The quotes make this the only string in the patch that needs escapes.
    w.string("Benchmark \"patch\"");
    w.key("nodes");
    w.begin_array();
    for (std::size_t i = 0; i < m.parameters.size(); ++i) {
        w.begin_object();
        w.key("id");
        w.unsigned_integer(i);
        w.key("kind");
        w.begin_object();
        w.key("type");
        w.string("oscillator");
        w.end_object();
        w.key("parameters");
        w.begin_object();
        for (std::size_t k = 0; k < m.parameters[i].size(); ++k) {
            // The index keeps the names within one object distinct, so no reader meets a repeated
            // key.
            const std::string key = "partial_ratio_" + std::to_string(k);
            w.key(key);
            w.f32(m.parameters[i][k]);
        }
        w.end_object();
        w.end_object();
    }
    w.end_array();
    // The mapping benchmark finds its numbers through the names samples, pcm, nodes and
    // parameters, so a rename here has to be made there too.
    w.key("samples");
    w.begin_array();
    w.begin_object();
    w.key("edge");
    w.string("clamp");
    w.key("pcm");
    w.begin_array();
    for (float v : m.pcm) w.f32(v);
    w.end_array();
    w.end_object();
    w.end_array();
    w.end_object();
    return std::move(w).finish().value();
}

const std::string& patch_document() {
    // Initialising this static also builds the model if nothing has asked for it yet.
    static const std::string text = write_patch(patch_model());
    return text;
}

const std::string& status_document() {
    static const std::string text = write_statuses();
    return text;
}

const std::string& coordinate_document() {
    static const std::string text = write_coordinates();
    return text;
}

}  // namespace orrin::json::bench
