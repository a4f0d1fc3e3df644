// Arbitrary bytes as a patch document, compiled: every input either compiles
// or is refused, without a budget and with a small one, and a budget is back
// to empty once the program is gone or the patch refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

using namespace orrin;
using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto patch = parse_patch_json(text);
    if (!patch) return 0;
    const auto free_program = compile::compile_patch(*patch, nullptr, nullptr);
    if (!free_program) (void)free_program.error().message();

    dsp::SynthesisBudget budget({64 * 1024, 256});
    {
        const auto program = compile::compile_patch(*patch, nullptr, &budget);
        // A budget only ever adds a refusal: it never lets a refused patch through.
        if (program && !free_program) std::abort();
        if (!program) (void)program.error().message();
    }
    if (!(budget.retained() == dsp::StorageSize{})) std::abort();
    return 0;
}
