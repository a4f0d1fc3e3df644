// Writes the Unicode case tables of unicode/case from the Unicode Character
// Database as Debian's unicode-data installs it (Unicode 15.0): the full
// lower- and upper-case mappings of every code point without context or
// language, and the Cased and Case_Ignorable ranges the final-sigma rule
// reads. The output is committed as src/base/unicode/case_tables.inc, so
// nothing at build time reads the database.
//
//   g++ -std=c++20 case_tables.cpp -o /tmp/case_tables
//   /tmp/case_tables /usr/share/unicode > ../src/base/unicode/case_tables.inc
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Points = std::vector<unsigned>;

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line.substr(0, line.find('#')));
    while (std::getline(in, field, ';')) {
        const auto first = field.find_first_not_of(' ');
        const auto last = field.find_last_not_of(' ');
        out.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
    }
    return out;
}

Points points_of(const std::string& text) {
    Points out;
    std::istringstream in(text);
    std::string hex;
    while (in >> hex) out.push_back(static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
    return out;
}

std::ifstream open(const std::string& folder, const char* name) {
    std::ifstream in(folder + "/" + name);
    if (!in) {
        std::fprintf(stderr, "cannot read %s/%s\n", folder.c_str(), name);
        std::exit(1);
    }
    return in;
}

struct Mappings {
    std::map<unsigned, Points> lower;
    std::map<unsigned, Points> upper;
};

// Simple mappings of UnicodeData.txt, then the unconditional full ones of
// SpecialCasing.txt over them.
Mappings read_mappings(const std::string& folder) {
    Mappings m;
    std::ifstream data = open(folder, "UnicodeData.txt");
    for (std::string line; std::getline(data, line);) {
        const auto f = fields(line);
        if (f.size() < 14) continue;
        const unsigned c = static_cast<unsigned>(std::stoul(f[0], nullptr, 16));
        if (!f[12].empty()) m.upper[c] = points_of(f[12]);
        if (!f[13].empty()) m.lower[c] = points_of(f[13]);
    }
    std::ifstream special = open(folder, "SpecialCasing.txt");
    for (std::string line; std::getline(special, line);) {
        const auto f = fields(line);
        if (f.size() < 4 || f[0].empty()) continue;
        if (f.size() > 4 && !f[4].empty()) continue;  // a condition: context or language
        const unsigned c = static_cast<unsigned>(std::stoul(f[0], nullptr, 16));
        m.lower[c] = points_of(f[1]);
        m.upper[c] = points_of(f[3]);
    }
    for (auto* table : {&m.lower, &m.upper}) {
        for (auto it = table->begin(); it != table->end();) {
            it = it->second == Points{it->first} ? table->erase(it) : std::next(it);
        }
    }
    return m;
}

void print_ranges(const std::string& folder, const char* name, const std::string& property) {
    std::vector<bool> has(0x110000, false);
    std::ifstream in = open(folder, "DerivedCoreProperties.txt");
    for (std::string line; std::getline(in, line);) {
        const auto f = fields(line);
        if (f.size() < 2 || f[1] != property) continue;
        const auto dots = f[0].find("..");
        const unsigned first = static_cast<unsigned>(std::stoul(f[0].substr(0, dots), nullptr, 16));
        const unsigned last =
            dots == std::string::npos ? first : static_cast<unsigned>(std::stoul(f[0].substr(dots + 2), nullptr, 16));
        for (unsigned c = first; c <= last; ++c) has[c] = true;
    }
    std::printf("constexpr CodeRange %s[] = {\n", name);
    for (unsigned c = 0; c < has.size(); ++c) {
        if (!has[c]) continue;
        unsigned last = c;
        while (last + 1 < has.size() && has[last + 1]) ++last;
        std::printf("    {0x%04X, 0x%04X},\n", c, last);
        c = last;
    }
    std::printf("};\n");
}

void print_single(const char* name, const std::map<unsigned, Points>& table) {
    std::printf("constexpr CaseMapping %s[] = {\n", name);
    for (const auto& [c, to] : table) {
        if (to.size() == 1) std::printf("    {0x%04X, 0x%04X},\n", c, to[0]);
    }
    std::printf("};\n");
}

void print_longer(const char* name, const std::map<unsigned, Points>& table) {
    std::printf("constexpr LongMapping %s[] = {\n", name);
    for (const auto& [c, to] : table) {
        if (to.size() == 1) continue;
        if (to.size() > 3) std::exit(2);
        std::printf("    {0x%04X, {", c);
        for (std::size_t i = 0; i < 3; ++i) std::printf(i == 0 ? "0x%04X" : ", 0x%04X", i < to.size() ? to[i] : 0);
        std::printf("}},\n");
    }
    std::printf("};\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/usr/share/unicode";
    std::string version = "unknown";
    {
        std::ifstream in = open(folder, "DerivedCoreProperties.txt");
        std::string first;
        std::getline(in, first);
        version = first.substr(first.find_first_not_of("# "));
    }
    const Mappings m = read_mappings(folder);
    std::printf("// Generated by tools/case_tables.cpp from %s; do not edit.\n", version.c_str());
    std::printf("// clang-format off\n");
    print_single("kLowerMappings", m.lower);
    print_longer("kLowerLonger", m.lower);
    print_single("kUpperMappings", m.upper);
    print_longer("kUpperLonger", m.upper);
    print_ranges(folder, "kCased", "Cased");
    print_ranges(folder, "kCaseIgnorable", "Case_Ignorable");
    std::printf("// clang-format on\n");
    return 0;
}
