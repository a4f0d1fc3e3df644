// Any "create.json" bytes against the stored files of both live-signals
// replays, up to their digest stage (nothing is decoded or rendered): a stage
// passes exactly when the record is an object naming all four digests, and
// a refusal is the set's own text or the JSON reader's.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/vale/acceptance/acceptance_signal_sets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::vale::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view project = "BNPROJ stored project";
    constexpr std::string_view pcm = "stored pcm";
    constexpr std::string_view packets = "[]";
    const auto record = CreateRecord::parse(text);
    const bool named =
        record && record->digest_matches("pcm_sha256", pcm) && record->digest_matches("reference_sha256", pcm) &&
        record->digest_matches("project_sha256", project) && record->digest_matches("packets_sha256", packets);
    const auto signals = check_signal_digests(text, project, pcm, pcm, packets);
    const auto saved = check_replay_signal_digests(text, project, pcm, pcm, packets);
    orrin::check(signals.has_value() == named && saved.has_value() == named, "passes exactly when all four are named");
    if (!signals && record) orrin::check(signals.error().message() == kSignalEvidenceDiffers, "the signals text");
    if (!saved && record) orrin::check(saved.error().message() == kSavedSignalHashesDiffer, "the saved replay text");
    // A reference unequal to the PCM never passes.
    orrin::check(!check_signal_digests(text, project, pcm, project, packets).has_value(), "unequal PCM files fail");
    return 0;
}
