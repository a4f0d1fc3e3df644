// Arbitrary stored values (NaN, infinite and raw floats among them), a macro
// route of arbitrary depth, and an arbitrary host rate for every kind with a
// plot, through the module's response plot: no stop, and every point of a plot
// finite and inside the unit square.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/vale/workbench/graph/paint/response_plot.hpp"

namespace {

using namespace orrin;
using synth::NodeKind;

// Decodes the input into a two-node patch, a plotted module cabled to an output, then compiles it
// and asks for the module's response plot. The decoding order is fixed: kind, flags, stored
// parameters, an optional macro route, then the host rate. A patch the compiler refuses or a
// module without a plot ends the run quietly; otherwise every point of every curve is checked.
void require(bool holds) {
    if (!holds) std::abort();
}

// The input read front to back; past its end every byte is 0.
struct Bytes {
    std::span<const std::uint8_t> rest;

    std::uint8_t byte() {
        if (rest.empty()) return 0;
        const std::uint8_t b = rest.front();
        rest = rest.subspan(1);
        return b;
    }
    std::uint32_t word() {
        // Separate declarators fix the reading order, which calls inside one | expression would
        // not. The first byte is the lowest: 01 02 00 00 gives 513.
        const std::uint32_t a = byte(), b = byte(), c = byte(), d = byte();
        return a | b << 8 | c << 16 | d << 24;
    }
    // By a tag byte: a point of the row's range (the compiler refuses values
    // outside it), a small value, or the next four bytes as a float.
    float number(const synth::ParameterDescriptor& row) {
        // Once the input has run out the tag is 0 and so is the position, which yields the row's
        // minimum.
        const std::uint8_t tag = byte();
        if (tag < 128) {
            const float at = static_cast<float>(byte() << 8 | byte()) / 65535.0f;
            // The position runs from 0 to 1 across the range. On a discrete row from 0 to 3, bytes
            // 80 80 give about 1.506, which rounds to 2.
            const float v = row.minimum + at * (row.maximum - row.minimum);
            return row.scale == synth::ParameterScale::Discrete ? std::round(v) : v;
        }
        // Covers -512 to just under 512 in steps of 1/64; FF FF is -1/64.
        if (tag < 200) return static_cast<float>(static_cast<std::int16_t>(byte() << 8 | byte())) / 64.0f;
        const std::uint32_t raw = word();
        float f;
        std::memcpy(&f, &raw, sizeof f);
        return f;
    }
};

NodeKind plotted_kind(Bytes& in) {
    // Read even for kinds without a waveform, so the kind is always chosen by the second byte.
    const auto waveform = static_cast<synth::OscillatorWaveform>(in.byte() % 4);
    switch (in.byte() % 14) {
        case 0: return NodeKind::oscillator(waveform);
        case 1: return NodeKind::sync_oscillator(waveform);
        case 2: return NodeKind(synth::NodeKindCode::MultiWaveOscillator);
        case 3: return NodeKind(synth::NodeKindCode::Wavefolder);
        case 4:
            // % and * group from the left, so this is 20 + (byte % 200) * 5, or 20 to 1015 in
            // steps of 5; a byte of 255 gives 295.
            return NodeKind::comb_resonator(static_cast<std::uint16_t>(20 + in.byte() % 200 * 5),
                                            static_cast<synth::CombMode>(in.byte() % 3));
        case 5: return NodeKind::unison(waveform, static_cast<std::uint8_t>(1 + in.byte() % 16));
        case 6: return NodeKind(synth::NodeKindCode::FmOperator);
        case 7: return NodeKind::lfo(static_cast<synth::LfoShape>(in.byte() % 2));
        case 8: return NodeKind(synth::NodeKindCode::Envelope);
        case 9: return NodeKind(synth::NodeKindCode::ContourEnvelope);
        case 10:
            return NodeKind::function_generator(static_cast<std::uint8_t>(1 + in.byte() % 64),
                                                static_cast<synth::FunctionMode>(in.byte() % 2));
        case 11: return NodeKind::filter(static_cast<synth::FilterMode>(in.byte() % 3));
        case 12: return NodeKind(synth::NodeKindCode::StateVariableFilter);
        default: return NodeKind::ladder_filter(static_cast<synth::LadderMode>(in.byte() % 2));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{{data, size}};
    synth::Patch design;
    design.name = "fuzz";
    synth::NodeSpec source;
    source.id = synth::NodeId{1};
    source.kind = plotted_kind(in);
    const std::uint8_t flags = in.byte();
    if (flags & 1) source.function_numerics = synth::Numerics::Binary64;
    // Two bits can hold 3, which the last % 3 folds back to 0, keeping the cast within 0 to 2.
    design.quality = static_cast<synth::RenderQuality>(((flags >> 1) & 3) % 3);
    const auto rows = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(source.kind));
    for (const synth::ParameterDescriptor& row : rows) {
        // An even byte leaves the row unset and reads no number, so the bytes used per row vary.
        if (in.byte() & 1) source.parameters.set(row.parameter, synth::MappingValue::binary32(in.number(row)));
    }
    // The test for empty rows also protects the modulo below from a zero divisor.
    if (!rows.empty() && (flags & 8)) {
        synth::MacroSpec macro;
        macro.value = synth::MappingValue::binary32(static_cast<float>(in.byte()) / 255.0f);
        const auto& row = rows[in.byte() % rows.size()];
        // The depth is drawn like a stored value of the target row, so it too may be NaN or far
        // out of range.
        macro.routes.push_back(
            {synth::ParameterKey{source.id, row.parameter}, synth::MappingValue::binary32(in.number(row))});
        design.macros.push_back(macro);
    }
    synth::NodeSpec out;
    out.id = synth::NodeId{2};
    out.kind = NodeKind(synth::NodeKindCode::Output);
    // The list copies both nodes, so the source's kind and parameters must be complete by now.
    design.nodes = {source, out};
    design.cables.push_back({synth::Endpoint{synth::NodeId{1}, 0}, synth::Endpoint{synth::NodeId{2}, 0}});
    design.output = synth::NodeId{2};
    // With bit 4 set the rate is any 32-bit value, 0 included; otherwise it stays within 8000 to
    // 407999.
    const std::uint32_t rate = (flags & 16) ? in.word() : 8000u + in.word() % 400000u;

    auto compiled = synth::compile::compile_patch(design, nullptr, nullptr);
    if (!compiled) return 0;
    const auto plot = vale::workbench::module_response_plot(*compiled, 1, design, rate);
    if (!plot) return 0;
    for (const auto& curve : plot->curves) {
        for (const auto& p : curve) {
            require(std::isfinite(p.x) && std::isfinite(p.y));
            require(p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f);
        }
    }
    return 0;
}
