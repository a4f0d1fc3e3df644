/*
 * Builds deterministic test input (key events, partials, a stereo signal) and checks recorded
 * results against expectations. The galley checks read JSON entries and accept only text marked
 * fully visible, while the sample check compares raw bits. JSON equality walks two values together
 * and leaves the comparison of numbers to the caller.
 */
#include "orrin/vale/acceptance/acceptance.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/vale/acceptance/precise_evidence_readers.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;

namespace {

// The entry's "text" when it is fully visible and the text is a string.
std::optional<std::string_view> visible_text(const json::Value& entry) {
    // A missing or non-boolean flag counts as not visible, so malformed entries are skipped
    // instead of matching.
    const auto visible = evidence_member(entry, "fully_visible");
    if (!visible || !visible->is_boolean() || !visible->boolean()) return std::nullopt;
    const auto text = evidence_member(entry, "text");
    if (!text || !text->is_string()) return std::nullopt;
    return text->string();
}

// Stops at the first match; a value that is not an array gives false, as an empty array does.
template <class F>
bool any_entry(const json::Value& galleys, F&& test) {
    if (!galleys.is_array()) return false;
    for (const json::Value entry : galleys.elements()) {
        if (test(entry)) return true;
    }
    return false;
}

constexpr std::string_view kBitsText[4] = {
    "IEEE-754 bits: 0x3ff0000000800000",
    "IEEE-754 bits: 0x3fefffffff000000",
    "IEEE-754 bits: 0x3ff0000000000001",
    "IEEE-754 bits: 0x3ff0000000800000",
};

// Comparing bit patterns makes 0.0 and -0.0 differ, while NaNs with identical bits count as the
// same. Only the length both channels share is compared, so an empty channel yields false.
bool pair_differs(const SamplePair& pair) {
    const std::size_t n = std::min(pair.first.size(), pair.second.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (std::bit_cast<std::uint32_t>(pair.first[i]) != std::bit_cast<std::uint32_t>(pair.second[i])) return true;
    }
    return false;
}

}  // namespace

// The pointers refer to the list's own records, in list order, and must not outlive them.
std::vector<const workbench::ElementRecord*> viewport_entries(const workbench::NamedElementList& elements) {
    std::vector<const workbench::ElementRecord*> out;
    for (const workbench::ElementRecord& entry : elements.entries()) {
        if (entry.name.find("viewport") != std::string::npos) out.push_back(&entry);
    }
    return out;
}

std::array<gui::event::KeyEvent, 2> key_press_release_events(gui::Key key, gui::Modifiers modifiers) {
    return {gui::event::KeyEvent{key, true, false, modifiers}, gui::event::KeyEvent{key, false, false, modifiers}};
}

bool visible_galley_with_prefix(const json::Value& galleys, std::string_view prefix) {
    return any_entry(galleys, [&](const json::Value& entry) {
        const auto text = visible_text(entry);
        return text && text->starts_with(prefix);
    });
}

// The expected text may stand anywhere in the galley. An index of 4 or more gives false before the
// table is read.
bool visible_galley_with_bits(const json::Value& galleys, std::uint8_t case_index) {
    if (case_index >= std::size(kBitsText)) return false;
    const std::string_view expected = kBitsText[case_index];
    return any_entry(galleys, [&](const json::Value& entry) {
        const auto text = visible_text(entry);
        return text && text->find(expected) != std::string_view::npos;
    });
}

// One differing entry is enough; an empty span gives false.
bool galley_token_differs(std::span<const json::Value> galleys, const json::Value& reference) {
    return std::ranges::any_of(
        galleys, [&](const json::Value& entry) { return !evidence_members_equal(entry, reference, "token"); });
}

// Ratios run from 1 to 8 and the second value falls as 0.1 / ratio, so k = 3 gives 4 and 0.025.
// The phase is the same for all eight and grows by 0.125 per frame: frame 8 gives 1.0.
std::array<synth::SpectralPartial, 8> spectral_frame_partials(std::uint64_t frame) {
    std::array<synth::SpectralPartial, 8> out;
    const float phase = static_cast<float>(frame) * 0.125f;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const float ratio = static_cast<float>(k) + 1.0f;
        out[k] = synth::SpectralPartial{ratio, 0.1f / ratio, phase};
    }
    return out;
}

// Covers frames first up to but not including last, two interleaved floats per frame: 10 to 12
// gives four values. The first channel peaks near 1.25, so consumers must accept samples beyond
// 1.0.
std::vector<float> stereo_test_signal(std::uint64_t first, std::uint64_t last) {
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<float> out;
    if (last <= first) return out;
    out.reserve(static_cast<std::size_t>(last - first) * 2);
    for (std::uint64_t n = first; n < last; ++n) {
        // Phase comes from the absolute frame number, not a running sum, so adjacent ranges join
        // without a jump and a frame has the same value whichever range produced it.
        double phi = static_cast<double>(n) * kTwoPi;
        phi = phi * 440.0;
        phi = phi / 44100.0;
        out.push_back(static_cast<float>(1.25 * math::sin(phi)));
        out.push_back(static_cast<float>(0.75 * math::sin(phi + 0.3)));
    }
    return out;
}

bool bitwise_samples_differ(const SamplePair& first, const SamplePair& second) {
    return pair_differs(first) || pair_differs(second);
}

namespace {

// Members by name, the last of a repeated name counting (as a map reads them).
std::vector<json::Member> members_by_name(const json::Value& object) {
    // The original position is kept as a tie-breaker, because std::sort does not preserve the
    // order of equal names.
    std::vector<std::pair<std::size_t, json::Member>> members;
    for (const json::Member m : object.members()) members.emplace_back(members.size(), m);
    std::sort(members.begin(), members.end(), [](const auto& x, const auto& y) {
        return x.second.name != y.second.name ? x.second.name < y.second.name : x.first < y.first;
    });
    std::vector<json::Member> last;
    last.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Equal names are now neighbours in document order, so skipping all but the end of each
        // run keeps the last: a:1, b:2, a:3 becomes a:3, b:2.
        if (i + 1 < members.size() && members[i + 1].second.name == members[i].second.name) continue;
        last.push_back(members[i].second);
    }
    return last;
}

}  // namespace

// Array order matters, object member order does not. The callback sees number pairs only, at every
// depth, so a tolerance given there applies to nested values too.
bool json_values_equal(const json::Value& a, const json::Value& b,
                       FunctionRef<bool(const json::Value&, const json::Value&)> numbers_equal) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case json::Kind::Null: return true;
        case json::Kind::Boolean: return a.boolean() == b.boolean();
        case json::Kind::Number: return numbers_equal(a, b);
        case json::Kind::String: return a.string() == b.string();
        case json::Kind::Array: {
            auto x = a.elements().begin();
            auto y = b.elements().begin();
            const auto x_end = a.elements().end();
            const auto y_end = b.elements().end();
            for (; x != x_end && y != y_end; ++x, ++y) {
                if (!json_values_equal(*x, *y, numbers_equal)) return false;
            }
            // Both must end together: [1,2] against [1,2,3] leaves y short of its end and is
            // unequal.
            return x == x_end && y == y_end;
        }
        case json::Kind::Object: {
            const std::vector<json::Member> x = members_by_name(a);
            const std::vector<json::Member> y = members_by_name(b);
            // Sizes are compared after repeated names are merged, so a duplicate alone does not
            // make objects unequal.
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (x[i].name != y[i].name || !json_values_equal(x[i].value, y[i].value, numbers_equal)) return false;
            }
            return true;
        }
    }
    return false;
}

}  // namespace orrin::vale::app
