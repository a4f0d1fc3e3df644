// The compiled modulation plan of one node as the overlay reads it: routes
// ("source × depth + offset"), the expressions they form and the parameter
// positions they target, sparse or in dense runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace orrin::synth {

// A route depth or offset, held in binary32 or binary64.
struct RouteConstant {
    bool binary64 = false;
    float f32 = 0.0f;
    double f64 = 0.0;

    static RouteConstant binary32(float value) noexcept { return {false, value, 0.0}; }
    static RouteConstant wide(double value) noexcept { return {true, 0.0f, value}; }
    // The binary32 reading: a binary64 constant rounded, then widened.
    double legacy() const noexcept { return static_cast<double>(binary64 ? static_cast<float>(f64) : f32); }
    // The exact reading: a binary32 constant widened.
    double exact() const noexcept { return binary64 ? f64 : static_cast<double>(f32); }
};

struct ModulationTerm {
    std::uint64_t source = 0;  // index into the voice's signal values
    RouteConstant scale;
    RouteConstant offset;
};

// One term, or a sum over a list of terms (possibly empty).
struct ModulationExpression {
    std::variant<ModulationTerm, std::vector<ModulationTerm>> terms;
};

struct ParameterTarget {
    std::size_t parameter = 0;
    std::size_t expression = 0;
};

struct DenseRun {
    std::size_t start = 0;
    std::vector<std::size_t> expressions;  // one per consecutive parameter
};

enum class MappingPrecision : std::uint8_t { LegacyF32 = 0, Binary64 = 1 };

struct ParameterModulations {
    MappingPrecision mapping_precision = MappingPrecision::LegacyF32;
    std::vector<ParameterTarget> sparse;
    std::vector<DenseRun> dense;
    std::vector<ModulationExpression> sources;

    // Sparse targets, then the parameters of each run.
    std::size_t target_count() const noexcept;
    std::size_t longest_run() const noexcept;
};

// The node's modulation storage as the compiled storage plan lays it out.
struct ModulationLayout {
    enum class Kind : std::uint8_t { None = 0, Binary32 = 1, Binary64 = 2 };
    Kind kind = Kind::None;
    std::size_t binary64_bases = 0;
    std::size_t binary32_bases = 0;
    std::size_t ranges = 0;
    std::size_t scratch = 0;
    bool native_scratch = false;
};

}  // namespace orrin::synth
