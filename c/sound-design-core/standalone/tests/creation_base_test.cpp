/*
 * Pins what creation_base_patch gives for a few numeric profiles: the schema version is 27 for an
 * empty profile, 39 with signal precision and 46 once FM numerics is added.
 */
#include <gtest/gtest.h>

#include "orrin/sound_design/generation/creation_base.hpp"

namespace orrin::sound_design {
namespace {

TEST(CreationBasePatch, WarmPolyWithTheProfilesFloor) {
    NumericProfile signal{};
    signal[kProfileSignalPrecision] = 1;
    const synth::Patch p = creation_base_patch(signal);
    EXPECT_EQ(p.schema_version, 39u);
    EXPECT_EQ(p.name, "Modular warm poly");
    EXPECT_EQ(p.signal_precision, synth::PrecisionLaw::Binary64);
    NumericProfile fm = signal;
    fm[kProfileFmNumerics] = 1;
    EXPECT_EQ(creation_base_patch(fm).schema_version, 46u);
    EXPECT_EQ(creation_base_patch(NumericProfile{}).schema_version, 27u);
}

}  // namespace
}  // namespace orrin::sound_design
