#include "orrin/synth/modular/patch/selectors.hpp"

#include <span>

namespace orrin::synth {

namespace {

constexpr std::string_view kLegacyBinary64[] = {"legacy_f32", "binary64"};
constexpr std::string_view kControl[] = {"legacy_f32", "precise"};
constexpr std::string_view kAccuracy[] = {"legacy_f32", "accurate"};
constexpr std::string_view kNumerics[] = {"original", "binary64"};
constexpr std::string_view kPhaseSource[] = {"legacy_point", "reconstructed20", "moment20"};
constexpr std::string_view kSyncFilter[] = {"triangle", "cubic"};
constexpr std::string_view kQuality[] = {"x1", "x2", "x4"};
constexpr std::string_view kEdge[] = {"clamp", "periodic"};
constexpr std::string_view kReduction[] = {"ordered_f64", "balanced_f64"};

template <class E>
constexpr std::span<const std::string_view> names_of() noexcept {
    if constexpr (std::is_same_v<E, ControlPrecision>)
        return kControl;
    else if constexpr (std::is_same_v<E, PrecisionLaw> || std::is_same_v<E, ParameterPrecision>)
        return kLegacyBinary64;
    else if constexpr (std::is_same_v<E, AccuracyLaw>)
        return kAccuracy;
    else if constexpr (std::is_same_v<E, Numerics> || std::is_same_v<E, FilterNumerics> ||
                       std::is_same_v<E, FmNumerics>)
        return kNumerics;
    else if constexpr (std::is_same_v<E, PhaseSourceLaw>)
        return kPhaseSource;
    else if constexpr (std::is_same_v<E, SyncFilter>)
        return kSyncFilter;
    else if constexpr (std::is_same_v<E, RenderQuality>)
        return kQuality;
    else if constexpr (std::is_same_v<E, SampleEdge>)
        return kEdge;
    else
        return kReduction;
}

template <class E>
std::string_view name_of(E value) noexcept {
    return names_of<E>()[static_cast<std::size_t>(value)];
}

}  // namespace

std::string_view name(ControlPrecision value) noexcept { return name_of(value); }
std::string_view name(PrecisionLaw value) noexcept { return name_of(value); }
std::string_view name(ParameterPrecision value) noexcept { return name_of(value); }
std::string_view name(AccuracyLaw value) noexcept { return name_of(value); }
std::string_view name(Numerics value) noexcept { return name_of(value); }
std::string_view name(FilterNumerics value) noexcept { return name_of(value); }
std::string_view name(FmNumerics value) noexcept { return name_of(value); }
std::string_view name(PhaseSourceLaw value) noexcept { return name_of(value); }
std::string_view name(SyncFilter value) noexcept { return name_of(value); }
std::string_view name(RenderQuality value) noexcept { return name_of(value); }
std::string_view name(SampleEdge value) noexcept { return name_of(value); }
std::string_view name(SampleReduction value) noexcept { return name_of(value); }

template <class E>
std::span<const std::string_view> selector_names() noexcept {
    return names_of<E>();
}

template std::span<const std::string_view> selector_names<ControlPrecision>() noexcept;
template std::span<const std::string_view> selector_names<PrecisionLaw>() noexcept;
template std::span<const std::string_view> selector_names<ParameterPrecision>() noexcept;
template std::span<const std::string_view> selector_names<AccuracyLaw>() noexcept;
template std::span<const std::string_view> selector_names<Numerics>() noexcept;
template std::span<const std::string_view> selector_names<FilterNumerics>() noexcept;
template std::span<const std::string_view> selector_names<FmNumerics>() noexcept;
template std::span<const std::string_view> selector_names<PhaseSourceLaw>() noexcept;
template std::span<const std::string_view> selector_names<SyncFilter>() noexcept;
template std::span<const std::string_view> selector_names<RenderQuality>() noexcept;
template std::span<const std::string_view> selector_names<SampleEdge>() noexcept;
template std::span<const std::string_view> selector_names<SampleReduction>() noexcept;

}  // namespace orrin::synth
