/*
 * Rechecks a saved project's external assets and then builds an engine from its scene. Both
 * verify_project_assets forms go through verify_and_build; they differ in whether a stream
 * identity is also checked against the scene.
 */
#include "orrin/synth/recording/replay/preparation.hpp"

#include "orrin/synth/scene/document/assets.hpp"
#include "orrin/synth/scene/document/stream_binding.hpp"

namespace orrin::synth {

Status<SceneError> verify_asset_digests(const SavedScene& scene) {
    // Digest and size are both compared with the file as it is now. The first mismatch or failed
    // digest ends the check, and a scene without external assets passes.
    for (const ExternalAssetReference& reference : scene.external_assets) {
        ORRIN_ASSIGN_OR_RETURN(auto found, digest_asset_file(reference.path));
        if (found.first != reference.sha256 || found.second != reference.size) {
            return std::unexpected(SceneError::AssetMismatch);
        }
    }
    return {};
}

namespace {

Result<Engine, SceneError> verify_and_build(const PerformanceProject& project, std::optional<StreamIdentity> stream,
                                            const SceneInstrumentFactory& factory, const EffectGraphs* graphs) {
    const SavedScene& scene = project.scene();
    // Runs before the build, so altered asset files stop the call before an engine is made from
    // them.
    ORRIN_TRY(verify_asset_digests(scene));
    if (stream) {
        // Only success or failure of the binding matters here; the bound result is dropped.
        auto bound = scene_bound_to_stream(scene.description, *stream);
        if (!bound) return std::unexpected(SceneError::policy(OutputRenderError(bound.error())));
    }
    // The engine itself keeps no stream: what it plays was checked above.
    ORRIN_ASSIGN_OR_RETURN_WITH(auto engine,
                                build_engine_from_scene(scene.config, scene.description, std::nullopt,
                                                        static_cast<float>(scene.sample_rate), factory, graphs),
                                SceneError::policy);
    return engine;
}

}  // namespace

Result<Engine, SceneError> verify_project_assets(const PerformanceProject& project,
                                                 const SceneInstrumentFactory& factory, const EffectGraphs* graphs) {
    return verify_and_build(project, std::nullopt, factory, graphs);
}

Result<Engine, SceneError> verify_project_assets(const PerformanceProject& project, StreamIdentity stream,
                                                 const SceneInstrumentFactory& factory, const EffectGraphs* graphs) {
    return verify_and_build(project, stream, factory, graphs);
}

}  // namespace orrin::synth
