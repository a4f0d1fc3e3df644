/*
 * Turns an import source into a candidate: prepare_sound gets the bytes from a built-in sound, a
 * given path or a chosen file, and prepare_bytes decodes them and runs the optional stages. An
 * empty optional stands for work that was stopped, by the cancel flag or by a chooser that
 * returned no path, while a failure carries its text inside the Preparation.
 */
#include "orrin/plugin/view/coordinator/import/factory.hpp"
#include "orrin/plugin/view/coordinator/import/preview.hpp"
#include "orrin/service/editor/session/document_version.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::plugin::coordinator::import {

Preparation prepare_bytes(std::string_view bytes, const Stages& stages, const Baseline& baseline) {
    // Only the header first: a file that is no JSON document at all is
    // refused before either decoder reads it whole.
    if (auto header = service::editor::read_document_version(bytes); !header) return fail(header.error().message());
    // A preset file, else a patch file; a file that is neither reports the
    // preset decoder's reason.
    auto document = sound_design::decode_preset(bytes);
    if (!document) {
        auto patch = synth::parse_patch_json(bytes);
        if (!patch) return fail(document.error().message());
        // A patch file holds no preset document, so one is compiled from it; from here on both
        // kinds of file are treated alike.
        ORRIN_ASSIGN_OR_RETURN(document, patch_document(*patch));
    }
    Candidate candidate{std::move(*document), {}, baseline, {}, std::nullopt, std::nullopt};
    // Runs before the other stages, so that adopted is filled by the time they ask for
    // candidate.sound(). A missing stage is skipped and leaves its fields as set above.
    if (stages.adopt) {
        ORRIN_ASSIGN_OR_RETURN(candidate.adopted, stages.adopt(candidate.document.sound()));
    }
    if (stages.exposure) {
        ORRIN_ASSIGN_OR_RETURN(PreviewExposure exposure, stages.exposure(candidate.sound()));
        candidate.counts = exposure.counts;
        candidate.rows = std::move(exposure.rows);
    }
    if (stages.open) {
        ORRIN_ASSIGN_OR_RETURN(candidate.edits, stages.open(candidate.sound()));
    }
    return candidate;
}

std::optional<Preparation> prepare_sound(const ImportSource& source, const Stages& stages, const Baseline& baseline,
                                         const std::atomic<bool>& cancel) {
    if (cancel.load(std::memory_order_acquire)) return std::nullopt;
    std::string bytes;
    if (const auto* factory = std::get_if<source::Factory>(&source)) {
        if (!stages.factory) return Preparation(fail(std::string("no factory sounds")));
        auto got = stages.factory(factory->index);
        if (!got) return Preparation(fail(std::move(got).error()));
        // Built-in sounds arrive as encoded bytes and so pass through the same decoding as a file.
        bytes = std::move(*got);
    } else {
        std::string path;
        if (const auto* file = std::get_if<source::Path>(&source)) {
            path = file->path;
        } else {
            if (!stages.choose) return Preparation(fail(std::string("no file chooser")));
            auto chosen = stages.choose(cancel);
            if (!chosen) return Preparation(fail(std::move(chosen).error()));
            if (!*chosen) return std::nullopt;
            path = std::move(**chosen);
        }
        if (cancel.load(std::memory_order_acquire)) return std::nullopt;
        auto read = read_import_file(path, cancel);
        if (!read) return Preparation(fail(std::move(read).error()));
        if (!*read) return std::nullopt;
        bytes = std::move(**read);
    }
    // Last look at the flag, as prepare_bytes does not get it and runs to its end once begun.
    if (cancel.load(std::memory_order_acquire)) return std::nullopt;
    return prepare_bytes(bytes, stages, baseline);
}

}  // namespace orrin::plugin::coordinator::import
