/*
 * Picks the kernel set for the running CPU, separately for the drive, band core, crossover, bell
 * and compressor code. Each family has a four-entry table, with a baseline entry followed by the
 * AVX entry three times, and an accessor that looks up cpu_tier() on its first call and keeps the
 * result. The table accessors stay available apart from that choice, so a caller can also reach a
 * tier other than the chosen one.
 */
#include "dynamics/bell_kernels.hpp"
#include "dynamics/compressor_kernels.hpp"
#include "multiband/band_core_kernels.hpp"
#include "multiband/crossover_kernels.hpp"
#include "multiband/drive_kernels.hpp"

namespace orrin::fx {

const TierTable<DriveKernels>& drive_kernel_tiers() noexcept {
    using drive_detail::kDriveKernelsAvx;
    // Static storage is required because the function hands out a reference to the table built
    // from this entry.
    static constexpr DriveKernels kBaseline = {CpuTier::baseline, &drive_detail::shape_stretch};
    // The three tiers above baseline share one AVX set, so choosing a higher one of them changes
    // nothing for this family.
    static constexpr TierTable<DriveKernels> kTiers{kBaseline, kDriveKernelsAvx, kDriveKernelsAvx, kDriveKernelsAvx};
    return kTiers;
}

const DriveKernels& drive_kernels() noexcept {
    // Initialized once, even if several threads arrive together; later calls return the same
    // reference without asking for the tier again.
    static const DriveKernels& chosen = drive_kernel_tiers().of(cpu_tier());
    return chosen;
}

const TierTable<BandCoreKernels>& band_core_kernel_tiers() noexcept {
    using band_core_detail::kBandCoreKernelsAvx;
    // The empty braces take the baseline from the default member values of BandCoreKernels, so
    // changing those defaults changes this tier.
    static constexpr BandCoreKernels kBaseline{};
    static constexpr TierTable<BandCoreKernels> kTiers{kBaseline, kBandCoreKernelsAvx, kBandCoreKernelsAvx,
                                                       kBandCoreKernelsAvx};
    return kTiers;
}

const BandCoreKernels& band_core_kernels() noexcept {
    static const BandCoreKernels& chosen = band_core_kernel_tiers().of(cpu_tier());
    return chosen;
}

const TierTable<CrossoverKernels>& crossover_kernel_tiers() noexcept {
    using crossover_detail::kCrossoverKernelsAvx;
    static constexpr CrossoverKernels kBaseline = {CpuTier::baseline, &crossover_detail::split_run};
    static constexpr TierTable<CrossoverKernels> kTiers{kBaseline, kCrossoverKernelsAvx, kCrossoverKernelsAvx,
                                                        kCrossoverKernelsAvx};
    return kTiers;
}

const CrossoverKernels& crossover_kernels() noexcept {
    static const CrossoverKernels& chosen = crossover_kernel_tiers().of(cpu_tier());
    return chosen;
}

const TierTable<BellKernels>& bell_kernel_tiers() noexcept {
    using bell_detail::kBellKernelsAvx;
    static constexpr BellKernels kBaseline{};
    static constexpr TierTable<BellKernels> kTiers{kBaseline, kBellKernelsAvx, kBellKernelsAvx, kBellKernelsAvx};
    return kTiers;
}

const BellKernels& bell_kernels() noexcept {
    static const BellKernels& chosen = bell_kernel_tiers().of(cpu_tier());
    return chosen;
}

const TierTable<CompressorKernels>& compressor_kernel_tiers() noexcept {
    using compressor_detail::kCompressorKernelsAvx;
    static constexpr CompressorKernels kBaseline = {CpuTier::baseline, &compressor_detail::peak_curves<>};
    static constexpr TierTable<CompressorKernels> kTiers{kBaseline, kCompressorKernelsAvx, kCompressorKernelsAvx,
                                                         kCompressorKernelsAvx};
    return kTiers;
}

const CompressorKernels& compressor_kernels() noexcept {
    static const CompressorKernels& chosen = compressor_kernel_tiers().of(cpu_tier());
    return chosen;
}

}  // namespace orrin::fx
