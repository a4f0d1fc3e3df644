// log10f's bits through a table: the dynamics detectors take a level's
// logarithm every sample, and this path skips the kernel's division and long
// series. x = 2^k z with z in [0.70703125, 1.4140625), split into 256 rows by
// z's top bits; each row keeps c ~ 1/z rounded to 21 bits (so z c - 1 is
// exact) and -log(c) rounded once. log(x) = k log 2 - log(c) + log1p(z c - 1)
// by a degree-6 series (|z c - 1| <= 2^-9, or <= 2^-8 on the two rows beside
// 1, where c = 1 and the value keeps its relative accuracy): about 2^-50
// relative in all. A result that might round to another binary32 than
// log10f's one-double value (binary32_rounds_alike) takes log10f itself, as
// do zero, negatives, subnormals, inf and NaN. Every positive binary32 was
// checked against log10f (TranscendentalKernels.TabledLog10GivesTheKernelBits).
#pragma once

#include <bit>
#include <cstdint>

#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::math {
namespace {
namespace log_table_detail {

// Subtracting this from a float's bits sets where each power of two is cut. The cut lies near the
// square root of one half, so inputs on both sides of 1 get k = 0. With z in [1, 2) instead, an
// input just below 1 would have k = -1, and its small logarithm would be what is left after k log
// 2 and log z nearly cancel, losing its leading digits.
constexpr std::uint32_t kOffset = 0x3f350000u;  // 0.70703125
// Sets the table length, the row shift (23 - 8 = 15) and the index mask together. It can't be
// changed without computing kRows anew, since each row's numbers fit one segment of z. A larger
// value would still compile, but the rows without an initialiser would be zero, and a scale of 0
// makes r equal -1, far outside the range the series is meant for.
constexpr int kRowBits = 8;

// Rows 0 to 149 cover z below 1 in steps of 2^-9, and rows 150 to 255 cover z from 1 up in steps
// of 2^-8, because each row spans 32768 consecutive floats and their spacing doubles at 1.
struct LogRow {
    // z has 24 significant bits, so its product with this needs at most 45 and fits a double's 53
    // without rounding. A scale with more than 29 bits would lose that guarantee.
    double scale;     // ~ 1 / z, 21 significant bits
    // The logarithm of the rounded scale as stored, not of the ideal 1 / z. The identity log z =
    // -log c + log(z c) holds for any positive c, so rounding c adds no error as long as this
    // field matches it; a changed scale needs a new value here. It is negative for z below 1,
    // positive above, and exactly 0 on the two rows where c is 1.
    double log_down;  // -log(scale)
};

// clang-format off
constexpr LogRow kRows[1 << kRowBits] = {
    {0x1.6993f00000000p+0, -0x1.6196538b02b71p-2}, {0x1.6895500000000p+0, -0x1.5ec43a05c3561p-2},
    {0x1.6798100000000p+0, -0x1.5bf40c4543d74p-2}, {0x1.669c300000000p+0, -0x1.5925cfc112a48p-2},
    {0x1.65a1b00000000p+0, -0x1.565989f695058p-2}, {0x1.64a8900000000p+0, -0x1.538f4068f721ep-2},
    {0x1.63b0d00000000p+0, -0x1.50c6f8a11b920p-2}, {0x1.62ba600000000p+0, -0x1.4e0089fd8bab7p-2},
    {0x1.61c5400000000p+0, -0x1.4b3bf9b267d20p-2}, {0x1.60d1800000000p+0, -0x1.48797b6958694p-2},
    {0x1.5fdf000000000p+0, -0x1.45b8b7a17de71p-2}, {0x1.5eedd00000000p+0, -0x1.42f9e1ef623b5p-2},
    {0x1.5dfdf00000000p+0, -0x1.403cff9cea700p-2}, {0x1.5d0f500000000p+0, -0x1.3d81e70946a81p-2},
    {0x1.5c22000000000p+0, -0x1.3ac8cc38e5c57p-2}, {0x1.5b35f00000000p+0, -0x1.38118555649eep-2},
    {0x1.5a4b100000000p+0, -0x1.355be80d82bcfp-2}, {0x1.5961800000000p+0, -0x1.32a857e511dfbp-2},
    {0x1.5879200000000p+0, -0x1.2ff67b24ea7ccp-2}, {0x1.5791f00000000p+0, -0x1.2d46567adcc33p-2},
    {0x1.56ac000000000p+0, -0x1.2a981e69a3d9fp-2}, {0x1.55c7400000000p+0, -0x1.27eba818d8c34p-2},
    {0x1.54e3b00000000p+0, -0x1.2540f844e5598p-2}, {0x1.5401500000000p+0, -0x1.229813aef7858p-2},
    {0x1.5320200000000p+0, -0x1.1ff0ff1cf47a7p-2}, {0x1.5240100000000p+0, -0x1.1d4b8ee96c061p-2},
    {0x1.5161300000000p+0, -0x1.1aa7f8138d306p-2}, {0x1.5083700000000p+0, -0x1.18060ebf18a10p-2},
    {0x1.4fa6d00000000p+0, -0x1.1565d76455b78p-2}, {0x1.4ecb600000000p+0, -0x1.12c7877007059p-2},
    {0x1.4df1000000000p+0, -0x1.102ac1a35cc1ap-2}, {0x1.4d17c00000000p+0, -0x1.0d8fbb53eb1d9p-2},
    {0x1.4c3fa00000000p+0, -0x1.0af6790b9ddedp-2}, {0x1.4b68900000000p+0, -0x1.085ecde8ae42bp-2},
    {0x1.4a92900000000p+0, -0x1.05c8be1d9635ap-2}, {0x1.49bdb00000000p+0, -0x1.03347f9105dfap-2},
    {0x1.48e9d00000000p+0, -0x1.00a1b33dda180p-2}, {0x1.4817100000000p+0, -0x1.fc2181c6209f7p-3},
    {0x1.4745600000000p+0, -0x1.f702f62777938p-3}, {0x1.4674b00000000p+0, -0x1.f1e767cdf9b9cp-3},
    {0x1.45a5100000000p+0, -0x1.eccf432fe900ap-3}, {0x1.44d6700000000p+0, -0x1.e7ba2c0b77dc9p-3},
    {0x1.4408e00000000p+0, -0x1.e2a88f66b29dep-3}, {0x1.433c500000000p+0, -0x1.dd9a108f6d328p-3},
    {0x1.4270c00000000p+0, -0x1.d88eb77b2ef64p-3}, {0x1.41a6300000000p+0, -0x1.d3868c271eeddp-3},
    {0x1.40dc900000000p+0, -0x1.ce813077f1033p-3}, {0x1.4014000000000p+0, -0x1.c97f7879d44acp-3},
    {0x1.3f4c600000000p+0, -0x1.c4809fc05c8c1p-3}, {0x1.3e85c00000000p+0, -0x1.bf85148675527p-3},
    {0x1.3dc0100000000p+0, -0x1.ba8c77ce4aaafp-3}, {0x1.3cfb600000000p+0, -0x1.b59738613a947p-3},
    {0x1.3c37900000000p+0, -0x1.b0a48f2fc15d1p-3}, {0x1.3b74c00000000p+0, -0x1.abb552b169353p-3},
    {0x1.3ab2e00000000p+0, -0x1.a6c92304b6e75p-3}, {0x1.39f1e00000000p+0, -0x1.a1df9f4f1b2aap-3},
    {0x1.3931e00000000p+0, -0x1.9cf99f9ce0a0cp-3}, {0x1.3872c00000000p+0, -0x1.98165a811a4abp-3},
    {0x1.37b4800000000p+0, -0x1.9335d6d5948a8p-3}, {0x1.36f7300000000p+0, -0x1.8e5884dac2d5dp-3},
    {0x1.363ac00000000p+0, -0x1.897e0297b133dp-3}, {0x1.357f400000000p+0, -0x1.84a6c0d9f50d4p-3},
    {0x1.34c4a00000000p+0, -0x1.7fd25d359954fp-3}, {0x1.340ad00000000p+0, -0x1.7b00744514f3cp-3},
    {0x1.3351f00000000p+0, -0x1.7631e18935a2ep-3}, {0x1.3299e00000000p+0, -0x1.7165d70913985p-3},
    {0x1.31e2c00000000p+0, -0x1.6c9d31520390dp-3}, {0x1.312c600000000p+0, -0x1.67d6b61784cfbp-3},
    {0x1.3076f00000000p+0, -0x1.6313add335d0bp-3}, {0x1.2fc2500000000p+0, -0x1.5e5348a4c14f7p-3},
    {0x1.2f0e800000000p+0, -0x1.59958cf1d52e8p-3}, {0x1.2e5b900000000p+0, -0x1.54daed860fc4cp-3},
    {0x1.2da9600000000p+0, -0x1.50229852f6794p-3}, {0x1.2cf8100000000p+0, -0x1.4b6d6ccfe229bp-3},
    {0x1.2c47900000000p+0, -0x1.46bb0519f5c22p-3}, {0x1.2b97e00000000p+0, -0x1.420b67b40f2c0p-3},
    {0x1.2ae8f00000000p+0, -0x1.3d5e2d86bc272p-3}, {0x1.2a3ad00000000p+0, -0x1.38b3ca4027090p-3},
    {0x1.298d800000000p+0, -0x1.340c447411275p-3}, {0x1.28e1000000000p+0, -0x1.2f67a2bbc04f2p-3},
    {0x1.2835400000000p+0, -0x1.2ac57d15f549dp-3}, {0x1.278a400000000p+0, -0x1.2625d966ddf1ep-3},
    {0x1.26e0100000000p+0, -0x1.21892cb8069b6p-3}, {0x1.2636900000000p+0, -0x1.1cee9ef852db3p-3},
    {0x1.258de00000000p+0, -0x1.1857149bec4f1p-3}, {0x1.24e6000000000p+0, -0x1.13c2945c38e33p-3},
    {0x1.243ed00000000p+0, -0x1.0f3044b7ce8dap-3}, {0x1.2398600000000p+0, -0x1.0aa09b5266bf8p-3},
    {0x1.22f2a00000000p+0, -0x1.06132d94d4587p-3}, {0x1.224db00000000p+0, -0x1.0188e28cf604bp-3},
    {0x1.21a9700000000p+0, -0x1.fa01bd9b57c97p-4}, {0x1.2105f00000000p+0, -0x1.f0f7321d9902dp-4},
    {0x1.2063200000000p+0, -0x1.e7f14b9a32b8bp-4}, {0x1.1fc1100000000p+0, -0x1.def0f89466bc1p-4},
    {0x1.1f1fb00000000p+0, -0x1.d5f56119210a8p-4}, {0x1.1e7f000000000p+0, -0x1.ccfe8ffee0860p-4},
    {0x1.1ddf100000000p+0, -0x1.c40d7565a5c1cp-4}, {0x1.1d3fd00000000p+0, -0x1.bb2137f6d5d58p-4},
    {0x1.1ca1300000000p+0, -0x1.b238fc652e95ep-4}, {0x1.1c03500000000p+0, -0x1.a95699acad7c3p-4},
    {0x1.1b66200000000p+0, -0x1.a079351277c97p-4}, {0x1.1ac9a00000000p+0, -0x1.97a0d9a4ca8b7p-4},
    {0x1.1a2dc00000000p+0, -0x1.8eccaa3aeb5e0p-4}, {0x1.1992900000000p+0, -0x1.85fd993506a31p-4},
    {0x1.18f8100000000p+0, -0x1.7d33b1bc2894ep-4}, {0x1.185e300000000p+0, -0x1.746e154226ecbp-4},
    {0x1.17c5000000000p+0, -0x1.6badb7c187e6ep-4}, {0x1.172c700000000p+0, -0x1.62f1b9bd77738p-4},
    {0x1.1694900000000p+0, -0x1.5a3b1041acff4p-4}, {0x1.15fd500000000p+0, -0x1.5188dae25fe6bp-4},
    {0x1.1566b00000000p+0, -0x1.48db237c30868p-4}, {0x1.14d0b00000000p+0, -0x1.4031f3f414abcp-4},
    {0x1.143b600000000p+0, -0x1.378e437748082p-4}, {0x1.13a6a00000000p+0, -0x1.2eee41fb40298p-4},
    {0x1.1312900000000p+0, -0x1.2653d47d8ae2fp-4}, {0x1.127f100000000p+0, -0x1.1dbd2903d1907p-4},
    {0x1.11ec300000000p+0, -0x1.152b375bb3436p-4}, {0x1.1159f00000000p+0, -0x1.0c9e099ac3f0dp-4},
    {0x1.10c8500000000p+0, -0x1.0415a9de74000p-4}, {0x1.1037500000000p+0, -0x1.f7244497fb107p-5},
    {0x1.0fa6e00000000p+0, -0x1.e62517a0b5761p-5}, {0x1.0f17100000000p+0, -0x1.d52fc1c05a246p-5},
    {0x1.0e87d00000000p+0, -0x1.c44272ef715a9p-5}, {0x1.0df9200000000p+0, -0x1.b35d3cb58a29bp-5},
    {0x1.0d6b100000000p+0, -0x1.a2821729347f8p-5}, {0x1.0cdda00000000p+0, -0x1.91b116efd5922p-5},
    {0x1.0c50b00000000p+0, -0x1.80e67fbd8bc23p-5}, {0x1.0bc4600000000p+0, -0x1.702633550e5fbp-5},
    {0x1.0b38a00000000p+0, -0x1.5f6e5c078ef33p-5}, {0x1.0aad700000000p+0, -0x1.4ebf0bb49df6dp-5},
    {0x1.0a22d00000000p+0, -0x1.3e18544a0a2dcp-5}, {0x1.0998c00000000p+0, -0x1.2d7a47c3c434dp-5},
    {0x1.090f400000000p+0, -0x1.1ce4f82bc17a9p-5}, {0x1.0886500000000p+0, -0x1.0c587799dea08p-5},
    {0x1.07fdf00000000p+0, -0x1.f7a9b06782856p-6}, {0x1.0776200000000p+0, -0x1.d6b45859724aep-6},
    {0x1.06eed00000000p+0, -0x1.b5cd268b6f8a6p-6}, {0x1.0668100000000p+0, -0x1.94f8209a20587p-6},
    {0x1.05e1d00000000p+0, -0x1.7431823cffb17p-6}, {0x1.055c200000000p+0, -0x1.537d5545f1aa8p-6},
    {0x1.04d7000000000p+0, -0x1.32dbbea131f02p-6}, {0x1.0452600000000p+0, -0x1.1248f4550782bp-6},
    {0x1.03ce400000000p+0, -0x1.e38a2b032bac8p-7}, {0x1.034ab00000000p+0, -0x1.a2a868c16e67ap-7},
    {0x1.02c7a00000000p+0, -0x1.61e5028b4dd05p-7}, {0x1.0245200000000p+0, -0x1.21482539ea208p-7},
    {0x1.01c3100000000p+0, -0x1.c1846fb0d4232p-8}, {0x1.0141900000000p+0, -0x1.40c6b34785a5dp-8},
    {0x1.00c0900000000p+0, -0x1.808f7028982e7p-9}, {1.0, 0.0},
    {1.0, 0.0}, {0x1.fd04800000000p-1, 0x1.7eddbebd889b4p-8},
    {0x1.fb0c600000000p-1, 0x1.3e72d9d25a8fap-7}, {0x1.f918300000000p-1, 0x1.bcf5e8c744dfap-7},
    {0x1.f727d00000000p-1, 0x1.1d7f19b9ef0e2p-6}, {0x1.f53b400000000p-1, 0x1.5c44e91b8e4cbp-6},
    {0x1.f352700000000p-1, 0x1.9acd7a51ce3d7p-6}, {0x1.f16d500000000p-1, 0x1.d919ebc544427p-6},
    {0x1.ef8be00000000p-1, 0x1.0b94a8c19678fp-5}, {0x1.edae100000000p-1, 0x1.2a7e68a14f046p-5},
    {0x1.ebd3d00000000p-1, 0x1.494acbb4d911dp-5}, {0x1.e9fd200000000p-1, 0x1.67f960094bde0p-5},
    {0x1.e829f00000000p-1, 0x1.868abf883fa62p-5}, {0x1.e65a400000000p-1, 0x1.a4fe79fa3d39ep-5},
    {0x1.e48df00000000p-1, 0x1.c3563b89227e5p-5}, {0x1.e2c5100000000p-1, 0x1.e1908942760acp-5},
    {0x1.e0ff800000000p-1, 0x1.ffaf1519ba407p-5}, {0x1.df3d500000000p-1, 0x1.0ed831f55271cp-4},
    {0x1.dd7e600000000p-1, 0x1.1dcb16bdb19bcp-4}, {0x1.dbc2b00000000p-1, 0x1.2cb004ff5e08cp-4},
    {0x1.da0a300000000p-1, 0x1.3b8752cb1b705p-4}, {0x1.d854e00000000p-1, 0x1.4a50cd2a1b055p-4},
    {0x1.d6a2b00000000p-1, 0x1.590ccc1f01db7p-4}, {0x1.d4f3a00000000p-1, 0x1.67bb1da6ec1f9p-4},
    {0x1.d347a00000000p-1, 0x1.765c1bba6c170p-4}, {0x1.d19eb00000000p-1, 0x1.84ef954e8286fp-4},
    {0x1.cff8c00000000p-1, 0x1.9375e65595edep-4}, {0x1.ce55d00000000p-1, 0x1.a1eedec062485p-4},
    {0x1.ccb5c00000000p-1, 0x1.b05b6abee461fp-4}, {0x1.cb18b00000000p-1, 0x1.beba3f4146ff7p-4},
    {0x1.c97e700000000p-1, 0x1.cd0cd938c13e5p-4}, {0x1.c7e7100000000p-1, 0x1.db527c587d973p-4},
    {0x1.c652800000000p-1, 0x1.e98b8a9671a19p-4}, {0x1.c4c0c00000000p-1, 0x1.f7b7d6ec383c7p-4},
    {0x1.c331d00000000p-1, 0x1.02eb9a0bf3ff5p-3}, {0x1.c1a5900000000p-1, 0x1.09f54c0e71ba2p-3},
    {0x1.c01c000000000p-1, 0x1.10f8ec22539f1p-3}, {0x1.be95200000000p-1, 0x1.17f664cfca9e2p-3},
    {0x1.bd10f00000000p-1, 0x1.1eeda082dc3b7p-3}, {0x1.bb8f600000000p-1, 0x1.25ded36bc6ad9p-3},
    {0x1.ba10600000000p-1, 0x1.2cca329f5f72bp-3}, {0x1.b894000000000p-1, 0x1.33af5f5770e8fp-3},
    {0x1.b71a300000000p-1, 0x1.3a8e8ef31a87dp-3}, {0x1.b5a2d00000000p-1, 0x1.4168429727dc0p-3},
    {0x1.b42e000000000p-1, 0x1.483bd0ce6e3edp-3}, {0x1.b2bba00000000p-1, 0x1.4f09bb8a233d0p-3},
    {0x1.b14bc00000000p-1, 0x1.55d1a3c232dc9p-3}, {0x1.afde400000000p-1, 0x1.5c940cf597355p-3},
    {0x1.ae73300000000p-1, 0x1.6350982aaa7c3p-3}, {0x1.ad0a800000000p-1, 0x1.6a077e0f7ae93p-3},
    {0x1.aba4200000000p-1, 0x1.70b8f83a1aa77p-3}, {0x1.aa40200000000p-1, 0x1.7764a768f23bep-3},
    {0x1.a8de600000000p-1, 0x1.7e0b12a30c437p-3}, {0x1.a77ef00000000p-1, 0x1.84abdab86561dp-3},
    {0x1.a621d00000000p-1, 0x1.8b46ed02362d7p-3}, {0x1.a4c6e00000000p-1, 0x1.91dcd28340c3dp-3},
    {0x1.a36e300000000p-1, 0x1.986d2bc8180f2p-3}, {0x1.a217b00000000p-1, 0x1.9ef8350769a76p-3},
    {0x1.a0c3600000000p-1, 0x1.a57ddcc244fa6p-3}, {0x1.9f71300000000p-1, 0x1.abfe604461268p-3},
    {0x1.9e21300000000p-1, 0x1.b2795f84635e4p-3}, {0x1.9cd3400000000p-1, 0x1.b8ef678420c3bp-3},
    {0x1.9b87700000000p-1, 0x1.bf601850e44edp-3}, {0x1.9a3db00000000p-1, 0x1.c5cbb0a3ae4a6p-3},
    {0x1.98f6000000000p-1, 0x1.cc32200176692p-3}, {0x1.97b0600000000p-1, 0x1.d29355db6b3ecp-3},
    {0x1.966cc00000000p-1, 0x1.d8ef922f31d5ep-3}, {0x1.952b200000000p-1, 0x1.df46c50722d41p-3},
    {0x1.93eb800000000p-1, 0x1.e598de5a87f10p-3}, {0x1.92add00000000p-1, 0x1.ebe61f6dd7b0bp-3},
    {0x1.9172100000000p-1, 0x1.f22e78d2f1315p-3}, {0x1.9038400000000p-1, 0x1.f871db09556adp-3},
    {0x1.8f00600000000p-1, 0x1.feb0367e6093fp-3}, {0x1.8dca600000000p-1, 0x1.0274e6f6c241cp-2},
    {0x1.8c96400000000p-1, 0x1.058f49303ed0bp-2}, {0x1.8b64000000000p-1, 0x1.08a73a67c57cfp-2},
    {0x1.8a33900000000p-1, 0x1.0bbcdca0d267bp-2}, {0x1.8905000000000p-1, 0x1.0ecffef657e06p-2},
    {0x1.87d8300000000p-1, 0x1.11e0ed6ad9d96p-2}, {0x1.86ad300000000p-1, 0x1.14ef772886a27p-2},
    {0x1.8584000000000p-1, 0x1.17fb94e15097dp-2}, {0x1.845c900000000p-1, 0x1.1b05696f07d35p-2},
    {0x1.8336d00000000p-1, 0x1.1e0d1823717dbp-2}, {0x1.8212e00000000p-1, 0x1.2112457861814p-2},
    {0x1.80f0900000000p-1, 0x1.241569afd1642p-2}, {0x1.7fd0000000000p-1, 0x1.27162913f873dp-2},
    {0x1.7eb1200000000p-1, 0x1.2a14a75762d2fp-2}, {0x1.7d93f00000000p-1, 0x1.2d10ddb508585p-2},
    {0x1.7c78600000000p-1, 0x1.300af0706354bp-2}, {0x1.7b5e800000000p-1, 0x1.3302ade586881p-2},
    {0x1.7a46300000000p-1, 0x1.35f865d93293ep-2}, {0x1.792f800000000p-1, 0x1.38ebe6b8ed429p-2},
    {0x1.781a700000000p-1, 0x1.3bdd29fb14b9dp-2}, {0x1.7706f00000000p-1, 0x1.3ecc54bef60ffp-2},
    {0x1.75f5100000000p-1, 0x1.41b934fce0d37p-2}, {0x1.74e4b00000000p-1, 0x1.44a41bf63c47cp-2},
    {0x1.73d5e00000000p-1, 0x1.478cd7b59b3e2p-2}, {0x1.72c8a00000000p-1, 0x1.4a7361eecfc16p-2},
    {0x1.71bcd00000000p-1, 0x1.4d580ceefe59ap-2}, {0x1.70b2900000000p-1, 0x1.503a7a3cb1f3fp-2},
    {0x1.6fa9d00000000p-1, 0x1.531ad007ee88fp-2}, {0x1.6ea2900000000p-1, 0x1.55f9084a43f68p-2},
    {0x1.6d9cc00000000p-1, 0x1.58d549c6e0334p-2}, {0x1.6c98600000000p-1, 0x1.5baf8ecaa1bf1p-2},
    {0x1.6b95800000000p-1, 0x1.5e87a48c296b6p-2}, {0x1.6a94000000000p-1, 0x1.615ddf4bec15cp-2},
};
// clang-format on

}  // namespace log_table_detail

// Splits the float's bits into a power of two, a table row and a reduced z, sums the three
// logarithm parts in double and narrows once at the end. For x = 10: k = 3, z = 1.25 and row 214,
// so r is about -0.00156 and the sum is 2.07944 + 0.22470 - 0.00156 = 2.30259, which scales to 1.
// log10f_by_table_pair repeats these steps, so a change here has to be made there too.
inline float log10f_by_table(float x) noexcept {
    using namespace log_table_detail;
    // The range test that follows does all the screening with one unsigned comparison. Zero and
    // subnormals wrap round to huge values when 0x00800000 is subtracted, negatives land at
    // 0x7f800000 or above, and infinity lands exactly on 0x7f000000, the first value refused;
    // positive NaNs come after it.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    // Positive normal and finite only: 0x00800000 .. 0x7f7fffff.
    if (bits - 0x00800000u < 0x7f000000u) {
        // Wraps modulo 2^32 for x below 0.70703125, which is intended: read as signed, t is then
        // negative. Its top nine bits hold k, the next eight the row, and the low fifteen the
        // position within the row.
        const std::uint32_t t = bits - kOffset;
        // The mask drops the bits of k that remain above the row number after the shift. For x =
        // 1, t is 0x004b0000, which gives row 150; x = 2 and x = 0.5 reach the same row with other
        // values of k.
        const LogRow& row = kRows[(t >> (23 - kRowBits)) & ((1u << kRowBits) - 1)];
        // The shift has to be made on the signed value so that it rounds towards minus infinity.
        // For x = 0.5, t is 0xffcb0000 and k comes out as -1, where an unsigned shift would give
        // 511. Over the accepted inputs k runs from -126 to 128.
        const int k = std::int32_t(t) >> 23;
        // Taking k's bits off the exponent field divides x by 2^k exactly, leaving z's bits as
        // kOffset plus the low 23 bits of t. Widening the float to double is exact as well.
        const double z = std::bit_cast<float>(bits - (t & 0xff800000u));
        // The subtraction is exact too, as the product is close to 1, so r carries no rounding
        // error into the series.
        const double r = z * row.scale - 1.0;
        const double r2 = r * r;
        // r - r^2/2 + r^3/3 - r^4/4 + r^5/5 - r^6/6, grouped in pairs so that the inner sums don't
        // wait for one another. The first term left out, r^7/7, is below 2^-65 for |r| <= 2^-9. On
        // the rows beside 1 it is below 2^-50 relative to r, which matters there because r is
        // nearly the whole result.
        const double p = r + r2 * ((-0.5 + r * (1.0 / 3.0)) + r2 * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6.0)));
        // log_down and p are added before the larger k log 2 term joins them. Near x = 1 both k
        // and log_down are 0, so the sum is p itself with no further rounding. The last factor
        // turns the natural logarithm into base ten.
        const double y = (double(k) * lanes::transcendental_detail::kLn2Full + (row.log_down + p)) *
                         lanes::transcendental_detail::kInvLn10;
        // y carries a small error, so when it lies very close to the midpoint between two floats,
        // narrowing it could pick the wrong neighbour. Only a y that passes this test is narrowed.
        if (binary32_detail::binary32_rounds_alike(y)) return float(y);
    }
    // Reached both by inputs outside the range test and by results too close to a rounding
    // boundary, so special values need no handling of their own here.
    return log10f(x);
}

// log10f_by_table of two values at once: each lane does the single one's
// operations in its order (no contraction), so each gives its bits; the
// series' latency of one overlaps the other's.
inline void log10f_by_table_pair(const float (&x)[2], float (&out)[2]) noexcept {
    using namespace log_table_detail;
    using Pair = double __attribute__((vector_size(16)));
    // Bits, rows and exponents are worked out one lane at a time in integer registers; only the
    // floating-point arithmetic is done on both lanes together.
    const std::uint32_t b0 = std::bit_cast<std::uint32_t>(x[0]);
    const std::uint32_t b1 = std::bit_cast<std::uint32_t>(x[1]);
    // One input out of range sends both through the single function. The other lane's result
    // doesn't change, since it gets the same operations there.
    if (!(b0 - 0x00800000u < 0x7f000000u && b1 - 0x00800000u < 0x7f000000u)) {
        // out may be the same array as x, here and at the end: element 0 is finished before
        // element 1 is read, and each write touches only its own index. An out that began at x[1]
        // would overwrite the second input first.
        out[0] = log10f_by_table(x[0]);
        out[1] = log10f_by_table(x[1]);
        return;
    }
    const std::uint32_t t0 = b0 - kOffset;
    const std::uint32_t t1 = b1 - kOffset;
    const LogRow& row0 = kRows[(t0 >> (23 - kRowBits)) & ((1u << kRowBits) - 1)];
    const LogRow& row1 = kRows[(t1 >> (23 - kRowBits)) & ((1u << kRowBits) - 1)];
    const Pair k = {double(std::int32_t(t0) >> 23), double(std::int32_t(t1) >> 23)};
    const Pair z = {std::bit_cast<float>(b0 - (t0 & 0xff800000u)), std::bit_cast<float>(b1 - (t1 & 0xff800000u))};
    // The scalar 1.0 is spread over both lanes, as are the series' constants below.
    const Pair r = z * Pair{row0.scale, row1.scale} - 1.0;
    const Pair r2 = r * r;
    // Has to keep the grouping used in log10f_by_table. Another order of additions could round
    // differently, and the two functions would no longer agree bit for bit.
    const Pair p = r + r2 * ((-0.5 + r * (1.0 / 3.0)) + r2 * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6.0)));
    const Pair y = (k * lanes::transcendental_detail::kLn2Full + (Pair{row0.log_down, row1.log_down} + p)) *
                   lanes::transcendental_detail::kInvLn10;
    // Each lane is judged by itself, so a doubtful result in one costs a single log10f call and
    // leaves the other lane's table value in use.
    out[0] = binary32_detail::binary32_rounds_alike(y[0]) ? float(y[0]) : log10f(x[0]);
    out[1] = binary32_detail::binary32_rounds_alike(y[1]) ? float(y[1]) : log10f(x[1]);
}

}  // namespace
}  // namespace orrin::math
