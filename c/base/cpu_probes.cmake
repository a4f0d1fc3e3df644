# Fails when library code asks the processor probe or declares an enum of
# instruction-set tiers outside the probe and the kernel tables. A family of
# vector kernels is a table with one entry set per CpuTier, the machine's chosen
# once; its callers hold the chosen entry, never a tier of their own. Tests and
# benchmarks may ask the probe which tiers to compare.
# ROOT: the checkout, whose c/, k/ and d/ sources outside tests/, bench/ and
# fuzz/ are read. With PLANTED set to a scratch folder, checks the check instead:
# it must find each probe and tier enum planted there and nothing beside them.
include(${CMAKE_CURRENT_LIST_DIR}/source_check.cmake)
set(probe "(__builtin_cpu_(supports|is|init)|__get_cpuid|__cpuid|cpuid\\.h|xgetbv|cpu_features[ \t]*\\(|cpu_tier[ \t]*\\(|CpuFeatures)")
set(tier_enum "enum[ \t\r\n]+((class|struct)[ \t\r\n]+)?[A-Za-z0-9_]+[^{};]*{[^}]*[^A-Za-z0-9_]([Aa]vx|AVX|[Ss]se[0-9]|SSE)")

# The probe and the kernel tables, relative to ROOT.
set(tables
    c/base/include/orrin/base/cpu/features.hpp
    c/dsp-core/include/orrin/dsp/enclosure/packed.hpp
    c/dsp-core/src/enclosure/packed.cpp
    c/dsp-core/src/periodic/affine_moments/interval/arithmetic.cpp
    c/dsp-core/src/kernels/transcendental/table.cpp
    c/filter-core/src/ladder/tiers/table.cpp
    c/fx-core/src/loudness/tiers/table.cpp
    c/fx-core/src/multiband/tiers/table.cpp
    c/dsp-core/src/periodic/taylor/kernels.cpp
    c/dsp-core/src/sinc/read.cpp
    c/fft-core/src/prepared/fft.cpp
    c/synth-core/runtime/src/synth/modular/nodes/additive/kernels/table.cpp
    c/synth-core/runtime/src/synth/modular/nodes/modulation/effective_overlay.cpp
    c/synth-core/runtime/src/synth/modular/runtime/output/return_kernels/table.cpp
    c/synth-core/signal/include/orrin/synth/phase_reconstruction/kernel/mode.hpp
    c/synth-core/signal/src/synth/phase_reconstruction/kernel/point_kernels.cpp
    c/synth-core/signal/src/synth/noise/coefficients/retuner.cpp
    c/synth-core/signal/src/synth/wavetable/bank.cpp
    k/raster-kit/include/orrin/raster/simd_level.hpp
    k/raster-kit/src/simd_level.cpp)

# Every probe use and tier enum in `files`, as "<file>: <match on one line>".
function(find_probes out)
  source_matches(found "(${probe})|(${tier_enum})" "" ${ARGN})
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(PLANTED)
  set(planted
      "static const Kernels& chosen = cpu_features().avx2 ? kWide : kNarrow\;"
      "const CpuTier tier = cpu_tier ()\;"
      "if (__builtin_cpu_supports(\"avx2\")) wide()\;"
      "unsigned a, b, c, d\; __get_cpuid(7, &a, &b, &c, &d)\;"
      "Kernel pick(CpuFeatures f)\;"
      "enum class Width : std::uint8_t {\n    scalar,\n    avx,\n    avx512f\n}\;"
      "enum Lanes { Scalar, Sse2, Avx2 }\;")
  string(CONCAT clean
         "#include \"orrin/base/cpu/features.hpp\"\n"
         "enum class KernelFamily : std::uint8_t { ordered, balanced };\n"
         "enum class NodeSettingSlot : std::uint8_t { Count, Frequency, Asset, Choice };\n"
         "std::optional<Set> for_tier(KernelFamily family, CpuTier kernels);\n"
         "const char* name = cpu_tier_name(CpuTier::avx512f);\n"
         "kernel_(request, x, poles, sections, 0);  // the AVX kernels give the scalar bits\n")
  check_planted(find_probes ${PLANTED} "namespace orrin {\n" "\n}\n" planted "${clean}")
  return()
endif()

file(GLOB_RECURSE sources ${ROOT}/c/*.cpp ${ROOT}/c/*.hpp ${ROOT}/c/*.inc ${ROOT}/k/*.cpp ${ROOT}/k/*.hpp
     ${ROOT}/d/*.cpp ${ROOT}/d/*.hpp)
# The benchmark's child program (tier-render) forces a tier as the digest tests do.
list(FILTER sources EXCLUDE REGEX "/(tests|bench|fuzz|tier-render)/")
foreach(t IN LISTS tables)
  list(REMOVE_ITEM sources ${ROOT}/${t})
endforeach()
find_probes(found ${sources})
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "the processor probe asked, or tiers named, outside the kernel tables; "
                      "add a table with one entry set per CpuTier instead:\n  ${text}")
endif()
