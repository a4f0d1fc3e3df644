// The patch compiler's entry: a Patch in, one shared immutable program out,
// or the first refusal. Nothing of a refused compilation survives, and a
// budget given to it is left as it was.
#pragma once

#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"

namespace orrin::synth::compile {

// `prepared_sources`: an earlier program of the same instrument, whose unchanged
// wavetables and their prepared mixtures are reused when it was admitted to
// the same stream. `budget`: where the program's storage is reserved; without
// one nothing is accounted. `stream`: the engine stream the program and its
// sources are admitted to.
Result<CompiledPatchHandle, PatchError> compile_patch(const Patch& patch, const CompiledPatch* prepared_sources,
                                                      const dsp::SynthesisBudget* budget,
                                                      StreamIdentity stream = kNoStream);

}  // namespace orrin::synth::compile

namespace orrin::synth {

// The patch document read and compiled: a read refusal is returned unchanged,
// else the compilation's result. The plain form neither reuses sources nor
// accounts storage; `pool`, an earlier program of the same instrument, lends
// its unchanged prepared sources; `budget` is the explicit preparation the
// program's sources and storage are reserved from (callers that hold a
// reservation use the forms that take one).
Result<compile::CompiledPatchHandle, PatchError> compile_patch_json(std::string_view bytes);
Result<compile::CompiledPatchHandle, PatchError> compile_patch_json_with(std::string_view bytes,
                                                                         const dsp::SynthesisBudget& budget);
Result<compile::CompiledPatchHandle, PatchError> compile_patch_json_with_pool(const compile::CompiledPatch& pool,
                                                                              std::string_view bytes);
Result<compile::CompiledPatchHandle, PatchError> compile_patch_json_with_assets(const compile::CompiledPatch& pool,
                                                                                std::string_view bytes,
                                                                                const dsp::SynthesisBudget& budget);
// The patch as read, once it compiles.
Result<Patch, PatchError> validated_patch_from_json(std::string_view bytes);
// The document text of a patch that compiles.
Result<std::string, PatchError> validated_patch_to_json(const Patch& patch);

}  // namespace orrin::synth
