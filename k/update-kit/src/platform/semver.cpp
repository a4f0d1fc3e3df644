/*
 * Parses version strings strictly and orders the results. parse_semver peels the text from the
 * right: build metadata, then pre-release, then exactly three numbers, and returns nothing at the
 * first malformed piece. compare_precedence orders by the numbers and the pre-release, and
 * compare_versions falls back on build metadata when those tie. Both list comparisons go through
 * the same identifier rules, so pre-release and build parts sort alike.
 */
#include "orrin/update/semver.hpp"

#include <algorithm>

namespace orrin::update {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::optional<std::uint64_t> parse_number(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n * 10 + d cannot wrap. With d = 6 the limit for n is
        // 1844674407370955160, and one more is refused.
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

// Dot-separated non-empty identifiers; numeric ones without leading zeros
// where `numeric_strict` (pre-release; build metadata allows them).
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_strict) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t dot = s.find('.');
        const std::string_view id = s.substr(0, dot);
        // An empty piece covers an empty list, "a..b" and a trailing dot alike.
        if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return std::nullopt;
        if (numeric_strict && is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
        out.emplace_back(id);
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool na = is_digits(a);
    const bool nb = is_digits(b);
    if (na && nb) {
        // By value, whatever the leading zeros of build metadata.
        a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
        // A string of zeros has no other digit, so find_first_not_of gives npos and min cuts the
        // whole string: "0" and "00" both become empty and compare equal.
        b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
        // Without leading zeros the longer number is the larger, and equal lengths compare as
        // text. Nothing is converted, so identifiers beyond 64 bits still order correctly.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    }
    // When the shared part ties, the longer list is greater: alpha.1 comes after alpha.
    return a.size() <=> b.size();
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The plus is cut off before the dash is looked for, since build metadata may contain dashes:
    // 1.0.0+a-b has no pre-release.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        const auto n = parse_number(text.substr(0, dot));
        if (!n) return std::nullopt;
        *parts[i] = *n;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return v;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above its own pre-releases: 1.0.0-rc.1 is less than 1.0.0. Left to
    // compare_lists, the empty list would come first.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    return compare_lists(a.pre, b.pre);
}

std::strong_ordering compare_versions(const SemVer& a, const SemVer& b) {
    if (auto c = compare_precedence(a, b); c != 0) return c;
    return compare_lists(a.build, b.build);
}

}  // namespace orrin::update
