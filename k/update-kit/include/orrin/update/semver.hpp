// Semantic Versioning 2.0.0 versions: three numbers without leading zeros, an
// optional pre-release after "-" and build metadata after "+", nothing else.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orrin::update {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // pre-release identifiers; empty when absent
    std::vector<std::string> build;  // build metadata identifiers; empty when absent
};

std::optional<SemVer> parse_semver(std::string_view text);

// The standard's precedence (numbers, then a release above its pre-releases,
// then pre-release identifiers), build metadata ignored.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// Precedence, then build metadata identifier by identifier under the
// pre-release rules (so absent metadata sorts below present metadata): two
// versions that differ only in build metadata are never equal.
std::strong_ordering compare_versions(const SemVer& a, const SemVer& b);

}  // namespace orrin::update
