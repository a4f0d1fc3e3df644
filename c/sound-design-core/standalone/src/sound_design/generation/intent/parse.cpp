/*
 * Reads a short English or Chinese description of a sound and turns it into a Brief. The text is
 * lower-cased and consumed from the front, term by term; each term is offered to the physical,
 * source and assignment readers before it is looked up as a word. Results collect in one working
 * record whose slots reject contradicting values. When the text is used up, the gaps are filled
 * with defaults that depend on the role, and the combination is checked.
 */
#include "orrin/sound_design/generation/intent/parse.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "orrin/base/assert.hpp"
#include "orrin/base/unicode/case.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/base/white_space.hpp"
#include "orrin/sound_design/generation/physical/intent.hpp"
#include "orrin/sound_design/generation/source_intent/language.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"
#include "sound_design/generation/term.hpp"

namespace orrin::sound_design {

namespace {

using synth::ParameterCode;

CreationError message(std::string text) { return CreationError::message(std::move(text)); }

// The five descriptor slots, in Brief order.
enum class Descriptor : std::uint8_t { Brightness, Warmth, Motion, Metallic, Width };
// Indexed by Descriptor for the conflict messages, so both must keep the same order; the metallic
// slot is reported as inharmonicity.
constexpr std::array<std::string_view, 5> kDescriptorConflictNames = {"brightness", "warmth", "motion", "inharmonicity",
                                                                      "width"};

// What a word does. The kind decides how the target byte is read and whether the value counts, so
// one table can hold roles, families, descriptors and times.
struct Effect {
    enum class Kind : std::uint8_t { Role, Family, Descriptor, Attack, Nothing };
    Kind kind;
    std::uint8_t target;  // Role, SynthesisFamily or Descriptor
    float value;
};

constexpr Effect role(Role r) { return {Effect::Kind::Role, static_cast<std::uint8_t>(r), 0.0f}; }
constexpr Effect family(SynthesisFamily f) { return {Effect::Kind::Family, static_cast<std::uint8_t>(f), 0.0f}; }
constexpr Effect descriptor(Descriptor d, float v) {
    return {Effect::Kind::Descriptor, static_cast<std::uint8_t>(d), v};
}
constexpr Effect attack(float ms) { return {Effect::Kind::Attack, 0, ms}; }
// For filler words: they are accepted and set nothing, but still count towards the term limit.
constexpr Effect kNothing{Effect::Kind::Nothing, 0, 0.0f};

struct Word {
    // Must be lower case, because the description is lower-cased before the lookup.
    std::string_view text;
    Effect effect;
};

// clang-format off
constexpr Word kEnglishWords[] = {
    {"bass", role(Role::Bass)}, {"lead", role(Role::Lead)}, {"pad", role(Role::Pad)},
    {"pluck", role(Role::Pluck)}, {"bell", role(Role::Bell)}, {"texture", role(Role::Texture)},
    {"subtractive", family(SynthesisFamily::Subtractive)}, {"analog", family(SynthesisFamily::Subtractive)},
    {"fm", family(SynthesisFamily::Fm)}, {"additive", family(SynthesisFamily::Additive)},
    {"spectral", family(SynthesisFamily::Spectral)}, {"unison", family(SynthesisFamily::Unison)},
    {"noise", family(SynthesisFamily::Noise)}, {"resonant", family(SynthesisFamily::Resonant)},
    {"bright", descriptor(Descriptor::Brightness, 0.85f)}, {"dark", descriptor(Descriptor::Brightness, 0.15f)},
    {"warm", descriptor(Descriptor::Warmth, 0.85f)}, {"cold", descriptor(Descriptor::Warmth, 0.15f)},
    {"moving", descriptor(Descriptor::Motion, 0.85f)}, {"evolving", descriptor(Descriptor::Motion, 0.85f)},
    {"static", descriptor(Descriptor::Motion, 0.0f)},
    {"metallic", descriptor(Descriptor::Metallic, 0.85f)}, {"glassy", descriptor(Descriptor::Metallic, 0.85f)},
    {"organic", descriptor(Descriptor::Metallic, 0.0f)},
    {"wide", descriptor(Descriptor::Width, 0.85f)}, {"narrow", descriptor(Descriptor::Width, 0.15f)},
    {"slow", attack(1500.0f)}, {"fast", attack(1.0f)},
    {"a", kNothing}, {"an", kNothing}, {"the", kNothing}, {"and", kNothing}, {"with", kNothing},
    {"sound", kNothing}, {"synth", kNothing}, {"please", kNothing}, {"create", kNothing}, {"generate", kNothing},
};

// In list order: on a common prefix of equal length the later entry wins.
constexpr Word kChineseWords[] = {
    {"低音", role(Role::Bass)}, {"主音", role(Role::Lead)}, {"铺底", role(Role::Pad)}, {"铺垫", role(Role::Pad)},
    {"拨弦", role(Role::Pluck)}, {"钟声", role(Role::Bell)}, {"纹理", role(Role::Texture)},
    {"模拟", family(SynthesisFamily::Subtractive)}, {"减法", family(SynthesisFamily::Subtractive)},
    {"调频", family(SynthesisFamily::Fm)}, {"加法", family(SynthesisFamily::Additive)},
    {"频谱", family(SynthesisFamily::Spectral)}, {"齐奏", family(SynthesisFamily::Unison)},
    {"噪声", family(SynthesisFamily::Noise)}, {"共鸣", family(SynthesisFamily::Resonant)},
    {"明亮", descriptor(Descriptor::Brightness, 0.85f)}, {"暗淡", descriptor(Descriptor::Brightness, 0.15f)},
    {"温暖", descriptor(Descriptor::Warmth, 0.85f)}, {"冷峻", descriptor(Descriptor::Warmth, 0.15f)},
    {"渐变", descriptor(Descriptor::Motion, 0.85f)}, {"静态", descriptor(Descriptor::Motion, 0.0f)},
    {"金属", descriptor(Descriptor::Metallic, 0.85f)}, {"玻璃", descriptor(Descriptor::Metallic, 0.85f)},
    {"自然", descriptor(Descriptor::Metallic, 0.0f)},
    {"宽广", descriptor(Descriptor::Width, 0.85f)}, {"窄", descriptor(Descriptor::Width, 0.15f)},
    {"缓慢", attack(1500.0f)}, {"快速", attack(1.0f)},
    {"一个", kNothing}, {"的", kNothing}, {"而", kNothing}, {"且", kNothing}, {"和", kNothing}, {"请", kNothing},
    {"生成", kNothing}, {"音色", kNothing}, {"合成器", kNothing},
};
// clang-format on
static_assert(std::size(kChineseWords) == 37);

// Looked for at the start of a term. No entry begins with another, so their order does not matter.
// The hyphen makes "slow-moving" two terms.
constexpr std::string_view kSeparators[] = {",", "，", "。", ".", ";", "；", "-"};

enum class Assignment : std::uint8_t { Attack, Release, Partials };
struct AssignmentKey {
    // Includes the equals sign, so a bare "attack" is not taken for an assignment.
    std::string_view text;
    Assignment assignment;
};
constexpr AssignmentKey kAssignments[] = {
    {"attack=", Assignment::Attack}, {"release=", Assignment::Release}, {"partials=", Assignment::Partials},
    {"起音=", Assignment::Attack},   {"释音=", Assignment::Release},    {"分音=", Assignment::Partials},
};

// What the description has set so far.
struct Working {
    // Empty means not mentioned, which differs from a stated 0: "static" stores a motion of 0,
    // while silence lets the role choose the default.
    std::array<std::optional<float>, 5> descriptors;
    // Shared by the words for slow and fast and by the attack assignment, so "slow" (1500 ms)
    // conflicts with "attack=20ms".
    std::optional<float> attack_ms;
    std::optional<float> release_ms;
    std::optional<std::uint8_t> partials;
    std::optional<Role> role;
    std::optional<SynthesisFamily> family;
    PhysicalIntent physical;
    std::vector<RawSourceSetting> sources;
};

// Every slot takes one value; the same value again is no conflict.
template <class T>
Status<CreationError> set_slot(std::optional<T>& slot, T value, std::string_view conflict_name) {
    // Compares exactly. "moving evolving" passes because both words mean 0.85; "bright dark" fails
    // with 0.85 against 0.15.
    if (slot && !(*slot == value)) return fail(message(fmt::format("Conflicting {} descriptors", conflict_name)));
    slot = value;
    return {};
}

bool ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Parses a value such as "20ms": the unit is required and cut off, and the rest must be a finite
// number. The text is already lower case, so "MS" in the description works too.
Result<float, CreationError> envelope_time(std::string_view value, ParameterCode control) {
    if (!value.ends_with("ms")) return fail(message("Attack and release require an explicit ms unit"));
    const auto number = generation::read_binary32(value.substr(0, value.size() - 2));
    if (!number) return fail(message("Envelope time must be a finite number in ms"));
    // The limits come from the synth's own envelope entry, so the parser and the patch builder
    // agree on the range. The upper limit here does not depend on a sample rate, which is not
    // known yet.
    const synth::ParameterDescriptor* d =
        synth::parameter_catalog::descriptor({synth::NodeKindCode::Envelope, 0}, control);
    check(d != nullptr, "envelope times are catalogued");
    if (!(*number >= d->minimum && *number <= d->maximum)) {
        return fail(message(fmt::format("{} must be within {}..{} ms", synth::ParameterId(control).text().view(),
                                        synth::plain_number_text(d->minimum), synth::plain_number_text(d->maximum))));
    }
    return *number;
}

// Accepts decimal digits with at most one leading plus: "+8" gives 8, while "++8", "8.0" and an
// empty value fail.
Result<std::uint8_t, CreationError> partial_count(std::string_view value) {
    const auto invalid = [] { return message("Partials must be an integer within 1..64"); };
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return fail(invalid());
    unsigned count = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return fail(invalid());
        count = count * 10 + static_cast<unsigned>(c - '0');
        // Stopping as soon as the count passes 255 keeps long digit strings from overflowing;
        // before the test the count is at most 2559. So "300" gets the integer message and "100"
        // the range message below.
        if (count > 255) return fail(invalid());
    }
    if (count == 0 || count > 64) return fail(message("Partials must be within 1..64"));
    return static_cast<std::uint8_t>(count);
}

// An assignment term: reads its value and gives the text after it; none when
// the term is no assignment.
Result<std::optional<std::string_view>, CreationError> read_assignment(Working& w, std::string_view rest) {
    const auto key =
        std::ranges::find_if(kAssignments, [rest](const AssignmentKey& k) { return rest.starts_with(k.text); });
    if (key == std::end(kAssignments)) return std::optional<std::string_view>{};
    // From here on the term counts as an assignment, so a bad value is an error and is not retried
    // as a word.
    rest.remove_prefix(key->text.size());
    const std::size_t length = generation::value_length(rest);
    // The value is a view into the description and is passed on without copying.
    const std::string_view value = rest.substr(0, length);
    switch (key->assignment) {
        case Assignment::Attack: {
            ORRIN_ASSIGN_OR_RETURN(const float ms, envelope_time(value, ParameterCode::Attack));
            // The conflict check comes after the parse, so a malformed value is reported before a
            // contradiction.
            ORRIN_TRY(set_slot(w.attack_ms, ms, "envelope time"));
            break;
        }
        case Assignment::Release: {
            ORRIN_ASSIGN_OR_RETURN(const float ms, envelope_time(value, ParameterCode::Release));
            ORRIN_TRY(set_slot(w.release_ms, ms, "envelope time"));
            break;
        }
        case Assignment::Partials: {
            ORRIN_ASSIGN_OR_RETURN(const std::uint8_t count, partial_count(value));
            ORRIN_TRY(set_slot(w.partials, count, "partial count"));
            break;
        }
    }
    // Returns what follows the value, so the caller continues right behind it.
    return std::optional<std::string_view>{rest.substr(length)};
}

// Casts the stored byte back to the enum that the kind names; the constructors above guarantee the
// pairing.
Status<CreationError> apply(Working& w, const Effect& effect) {
    switch (effect.kind) {
        case Effect::Kind::Role: return set_slot(w.role, static_cast<Role>(effect.target), "role");
        case Effect::Kind::Family:
            return set_slot(w.family, static_cast<SynthesisFamily>(effect.target), "synthesis family");
        case Effect::Kind::Descriptor:
            // The same index picks the slot and its name for the error message.
            return set_slot(w.descriptors[effect.target], effect.value, kDescriptorConflictNames[effect.target]);
        case Effect::Kind::Attack: return set_slot(w.attack_ms, effect.value, "attack");
        case Effect::Kind::Nothing: return {};
    }
    return {};
}

// A word term: gives the text after the word.
Result<std::string_view, CreationError> read_word(Working& w, std::string_view rest) {
    const auto near = [rest] {
        return message(fmt::format("Unsupported description near {}", generation::debug_text(rest)));
    };
    const Effect* effect = nullptr;
    std::size_t length = 0;
    // A byte of 0x80 or more starts a non-ASCII character in UTF-8, so the Chinese list applies.
    if (static_cast<unsigned char>(rest.front()) >= 0x80) {
        for (const Word& word : kChineseWords) {
            // Chinese is written without spaces, so words are matched as prefixes and the longest
            // one wins. "明亮低音" reads as bright, and the next term then reads bass.
            if (rest.starts_with(word.text) && word.text.size() >= length) {
                length = word.text.size();
                effect = &word.effect;
            }
        }
        if (effect == nullptr) return fail(near());
    } else {
        while (length < rest.size() && ascii_letter(rest[length])) ++length;
        if (length == 0) return fail(near());
        const std::string_view text = rest.substr(0, length);
        const auto word = std::ranges::find_if(kEnglishWords, [text](const Word& x) { return x.text == text; });
        if (word == std::end(kEnglishWords)) {
            return fail(message(fmt::format("Unsupported descriptor {}", generation::debug_text(text))));
        }
        effect = &word->effect;
    }
    // A conflict returns here, before the remaining text is handed back.
    ORRIN_TRY(apply(w, *effect));
    return rest.substr(length);
}

// Gives the length in bytes, or 0 when no separator starts here; the full-width marks take three
// bytes.
std::size_t separator_at(std::string_view rest) noexcept {
    for (const std::string_view s : kSeparators) {
        if (rest.starts_with(s)) return s.size();
    }
    return 0;
}

// Tries the readers in a fixed order and moves the text past the first that accepts. The word
// reader comes last because it reports an error for text it does not know, where the others can
// decline.
Status<CreationError> read_term(Working& w, std::string_view& rest) {
    ORRIN_ASSIGN_OR_RETURN(auto physical, read_physical_setting(w.physical, rest));
    if (physical) {
        rest = *physical;
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(auto source, read_source_setting(w.sources, rest));
    if (source) {
        rest = *source;
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(auto assignment, read_assignment(w, rest));
    if (assignment) {
        rest = *assignment;
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(rest, read_word(w, rest));
    return {};
}

// Chooses a family that can express the descriptors given. "moving pad" has motion 0.85 and
// becomes spectral, while "static pad" becomes unison.
SynthesisFamily default_family(Role role, const Working& w) noexcept {
    // Being mentioned is enough, whatever the value: "organic bass" stores 0 and still selects FM,
    // a family that accepts the descriptor.
    const bool metallic_given = w.descriptors[static_cast<std::size_t>(Descriptor::Metallic)].has_value();
    const auto& motion = w.descriptors[static_cast<std::size_t>(Descriptor::Motion)];
    switch (role) {
        case Role::Bass:
        case Role::Pluck: return metallic_given ? SynthesisFamily::Fm : SynthesisFamily::Subtractive;
        case Role::Lead: return metallic_given ? SynthesisFamily::Fm : SynthesisFamily::Unison;
        case Role::Pad:
            return metallic_given || (motion && *motion > 0.5f) ? SynthesisFamily::Spectral : SynthesisFamily::Unison;
        case Role::Bell: return SynthesisFamily::Fm;
        case Role::Texture: return SynthesisFamily::Spectral;
    }
    return SynthesisFamily::Spectral;
}

bool additive_or_spectral(SynthesisFamily f) noexcept {
    return f == SynthesisFamily::Additive || f == SynthesisFamily::Spectral;
}

Result<Brief, CreationError> finish(Working& w) {
    // The role is the one thing without a default, as the other defaults are derived from it.
    if (!w.role) return fail(message("Choose one role: bass, lead, pad, pluck, bell or texture"));
    const Role r = *w.role;
    // The checks below use this resolved family, so they hold for a default one as well. "metallic
    // bass" passes because the default becomes FM; "partials=8 bass" fails because it becomes
    // subtractive.
    const SynthesisFamily f = w.family.value_or(default_family(r, w));
    const auto& metallic = w.descriptors[static_cast<std::size_t>(Descriptor::Metallic)];
    if (w.partials && !additive_or_spectral(f)) {
        return fail(message("Partial count requires additive or spectral synthesis"));
    }
    if (metallic && !(f == SynthesisFamily::Fm || additive_or_spectral(f) || f == SynthesisFamily::Resonant)) {
        return fail(message("Metallic/organic descriptors require FM, additive, spectral or resonant synthesis"));
    }
    // The first partial keeps its ratio of 1 in the patch, so with a single partial the metallic
    // setting would have no effect. An organic sound with one partial is accepted, and so is an
    // unstated count, which becomes 64.
    if (metallic && *metallic > 0.0f && additive_or_spectral(f) && w.partials == std::uint8_t{1}) {
        return fail(message("Metallic additive/spectral sounds require at least two partials"));
    }
    ORRIN_TRY(validate_physical_intent(w.physical, false, 0));
    const auto given = [&w](Descriptor d, float otherwise) {
        return w.descriptors[static_cast<std::size_t>(d)].value_or(otherwise);
    };
    const bool pad_like = r == Role::Pad || r == Role::Texture;
    Brief brief;
    brief.role = r;
    brief.family = f;
    brief.brightness = given(Descriptor::Brightness, 0.5f);
    brief.warmth = given(Descriptor::Warmth, 0.5f);
    // Held, slow-moving roles get more motion by default: 0.5 for pad and texture, 0.1 for the
    // others.
    brief.motion = given(Descriptor::Motion, pad_like ? 0.5f : 0.1f);
    brief.metallic = given(Descriptor::Metallic, r == Role::Bell ? 0.75f : 0.1f);
    brief.width = given(Descriptor::Width, r == Role::Bass ? 0.1f : 0.5f);
    brief.attack_ms = w.attack_ms;
    brief.release_ms = w.release_ms;
    brief.partials = w.partials.value_or(64);
    // Left unset when nothing physical was asked for, so later code can test for its presence.
    if (!w.physical.is_empty()) brief.physical = w.physical;
    // Done last, when role, family and the other fields of the brief are filled in for it to use.
    ORRIN_TRY(assemble_source_intents(brief, w.sources));
    return brief;
}

}  // namespace

// The limit counts bytes and not characters, so each Chinese character in the word list costs
// three.
bool description_allowed(std::string_view text) noexcept {
    return !text.empty() && text.size() <= kMaxIntentDescriptionBytes && generation::free_of_controls(text, true);
}

Result<Brief, CreationError> parse_sound_intent(std::string_view description) {
    if (!description_allowed(description)) {
        return fail(message("Description must contain 1..2048 UTF-8 bytes without control characters"));
    }
    // Source settings keep views of their value texts until they are assembled.
    const std::string text = unicode::lower_case(description);
    Working w;
    std::size_t terms = 0;
    std::string_view rest = text;
    // Each pass removes at least a blank, a separator or a term, or returns an error, so the loop
    // ends.
    while (!rest.empty()) {
        if (const std::size_t blank = white_space_at(rest); blank != 0) {
            rest.remove_prefix(blank);
            continue;
        }
        if (const std::size_t separator = separator_at(rest); separator != 0) {
            rest.remove_prefix(separator);
            continue;
        }
        // Counted before the term is read, so a term past the limit is refused unread. Blanks and
        // separators do not count.
        if (++terms > kMaxDescriptionTerms) return fail(message("Description exceeds 128 terms"));
        ORRIN_TRY(read_term(w, rest));
    }
    // Runs while the lower-cased text is still alive, which the source settings need.
    return finish(w);
}

}  // namespace orrin::sound_design
