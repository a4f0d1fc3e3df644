// Any "create.json" bytes against the stored files of the performance, MIDI
// and musical clock replays, up to their digest stage (nothing is decoded or
// rendered): each stage passes exactly when the record is an object naming
// every digest, and a refusal is one of the stage's own texts or the JSON
// reader's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::vale::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The stored files of a folder: their digests are what the seeds name.
    constexpr std::string_view project = "BNPROJ stored project";
    constexpr std::string_view pcm = "stored pcm";
    const auto record = CreateRecord::parse(text);
    const bool named =
        record && record->digest_matches("pcm_sha256", pcm) && record->digest_matches("project_sha256", project);
    for (const std::string_view differs : {"Artifact hash differs", "Performance artifact hash differs"}) {
        const auto checked = check_stored_digests(text, project, pcm, differs);
        orrin::check(checked.has_value() == named, "passes exactly when both digests are named");
        if (!checked && record) orrin::check(checked.error().message() == differs, "the set's own text");
    }
    const bool musical_named = named && record->digest_matches("reference_sha256", pcm);
    const auto musical = check_musical_digests(text, project, pcm, pcm);
    orrin::check(musical.has_value() == musical_named, "the musical stage names the reference too");
    // A reference unequal to the PCM never passes.
    orrin::check(!check_musical_digests(text, project, pcm, project).has_value(), "unequal PCM files fail");
    return 0;
}
