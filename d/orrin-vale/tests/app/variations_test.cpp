// Variation candidates generated on the application's design: the batch, its
// selection, applying one candidate as one undo entry, previews, and a
// restored recipe regenerating the batch it was kept from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_fixture.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/variations/variations_window.hpp"

namespace orrin::vale::app {
namespace {

using testing::LibraryApp;
namespace sd = sound_design;

// The values each candidate gives its targets, in candidate order.
std::vector<std::vector<sd::ParameterValue>> candidate_values(const sd::VariationBatch& batch) {
    // Leaves out the parameter keys on purpose: a restored recipe gets fresh identities, so two
    // matching batches can be compared by their values only.
    std::vector<std::vector<sd::ParameterValue>> values;
    for (const sd::VariationCandidate& candidate : batch.candidates) {
        // The row is added before its changes are read, so a candidate without changes still holds
        // its place in the order.
        auto& row = values.emplace_back();
        for (const sd::VariationChange& change : candidate.changes) row.push_back(change.value);
    }
    return values;
}

TEST(VariationsConcurrent, ABatchIsAppliedOnceAsOneUndoEntry) {
    LibraryApp f(false);
    f.vary(3);
    // Index 6 lies beyond the four candidates about to be generated, so the arriving batch has to
    // pull it back to 3.
    f.state.panels.variations.selected = 6;
    f.generate(4);
    EXPECT_EQ(f.state.status, "4 candidates validated; choose a preview or apply one");
    EXPECT_EQ(f.state.panels.variations.selected, 3u) << "clamped to the last candidate";
    // The form expected by the running generation is cleared once its batch has been taken over.
    EXPECT_FALSE(f.state.expected_generation_form);

    // A candidate clicked while generating is taken by the batch.
    f.state.panels.variations.pending_selection = 1;
    // The pending choice overrides the 3 left from the first batch and is then cleared, so it
    // cannot affect a later one.
    f.generate(4);
    EXPECT_EQ(f.state.panels.variations.selected, 1u);
    EXPECT_FALSE(f.state.panels.variations.pending_selection);

    const auto before = f.state.edit.current().digest();
    // Both digests are read before applying, because applying drops the batch and replaces the
    // current design.
    const auto chosen = f.state.variation_batch->candidates[1].document.digest();
    f.apply(actions::ApplyVariationCandidate{});
    EXPECT_EQ(f.state.status, "Candidate applied; Undo restores the previous design");
    EXPECT_EQ(f.state.edit.current().digest(), chosen);
    // Stops the test here when the history is empty, since newest() on the next line needs an
    // entry.
    ASSERT_EQ(f.state.edit.undo_history().size(), 1u);
    EXPECT_EQ(f.state.edit.undo_history().newest().label, "Apply variation");
    EXPECT_FALSE(f.state.variation_batch) << "the batch is consumed";
    // With the batch gone, a second apply changes nothing and only asks for a new generation.
    f.apply(actions::ApplyVariationCandidate{});
    EXPECT_EQ(f.state.status, "Generate candidates first");
    f.apply(actions::Undo{});
    EXPECT_EQ(f.state.edit.current().digest(), before);

    // No amount leaves every candidate the design itself.
    f.state.panels.variations.amount = "0";
    // Generation starts from the undone design, so the digest taken at the beginning is still the
    // one to compare with.
    f.generate(2);
    f.apply(actions::ApplyVariationCandidate{});
    EXPECT_EQ(f.state.status, "Candidate preserves the current design");
    EXPECT_EQ(f.state.edit.current().digest(), before);
}

// The window's texts read the application's design and batch: each row's caption its current value, unit and
// scale, each change its two values.
TEST(VariationsConcurrent, TheCaptionsAndTheChangeTextShowTheValues) {
    LibraryApp f(false);
    f.vary(2);
    f.generate(2);
    const VariationsWindowInput in = VariationsWindowInput::of(f.state);
    ASSERT_NE(in.design, nullptr);
    const synth::Patch& design = *in.design;
    const auto& english = ui::APP_TEXTS.english;
    // Not every row has a frequency unit, so the loop only notes whether at least one caption
    // showed Hz.
    bool unit_seen = false;
    for (const VariationControlRow& row : f.state.panels.variations.rows) {
        // The caption is looked up in the design by key and is empty when the design has no such
        // parameter.
        const std::optional<std::string> caption = variation_row_caption(english, design, row.key);
        ASSERT_TRUE(caption) << row.label;
        EXPECT_NE(caption->find(" \u00b7 current "), std::string::npos) << *caption;
        EXPECT_TRUE(caption->ends_with(" \u00b7 Linear") || caption->ends_with(" \u00b7 Logarithmic") ||
                    caption->ends_with(" \u00b7 Integer"))
            << *caption;
        if (caption->find(" \u00b7 Hz \u00b7 ") != std::string::npos) unit_seen = true;
    }
    EXPECT_TRUE(unit_seen) << "a frequency row names its unit";
    synth::ParameterKey absent = f.state.panels.variations.rows.front().key;
    // Only the node id is altered; the parameter stays a known one, so the missing caption is due
    // to the node alone.
    absent.node.value = 9999;
    EXPECT_FALSE(variation_row_caption(english, design, absent));

    ASSERT_TRUE(in.batch);
    const auto& changes = f.state.variation_batch->candidates[f.state.panels.variations.selected].changes;
    // An empty list would make the line count below wrong, because a text without line breaks
    // counts as one line.
    ASSERT_FALSE(changes.empty());
    // Changes are joined by line breaks with none at the end, so two changes give one break, plus
    // one.
    EXPECT_EQ(
        static_cast<std::size_t>(std::count(in.batch->change_text.begin(), in.batch->change_text.end(), '\n')) + 1,
        changes.size());
    EXPECT_NE(in.batch->change_text.find(" \u2192 "), std::string::npos) << in.batch->change_text;
}

TEST(VariationsConcurrent, OnePreviewExportAtATime) {
    LibraryApp f(false);
    f.vary(2);
    f.generate(2);
    const std::string wav = (f.root / "candidate.wav").string();
    // The answer must be queued before the action, which opens the save dialog and takes its path
    // from here.
    f.dialogs->saves_answered.push_back(wav);
    f.apply(actions::ExportCandidatePreview{});
    ASSERT_EQ(f.dialogs->saves.size(), 1u);
    EXPECT_EQ(f.dialogs->saves[0].current_name, "candidate.wav");
    EXPECT_EQ(f.dialogs->saves[0].filters.at(0).label, "WAV");
    EXPECT_EQ(f.state.status, "Rendering candidate preview in the background");
    ASSERT_TRUE(f.state.preview_job);
    // Calling the export directly skips the dialog and shows that the running job itself refuses a
    // second one with a message.
    EXPECT_EQ(export_candidate_preview(f.state, (f.root / "second.wav").string()),
              "A preview is already being exported");
    f.apply(actions::ExportCandidatePreview{});
    EXPECT_EQ(f.dialogs->saves.size(), 1u) << "no dialog while one runs";
    while (!f.state.preview_job->is_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Joining moves the job out, and the reset then empties the slot, so that no finished job is
    // left standing as a running one.
    auto written = std::move(*f.state.preview_job).join();
    f.state.preview_job.reset();
    ASSERT_TRUE(written) << written.error();
    // A plain WAV header takes 44 bytes, so a larger file holds samples too.
    EXPECT_GT(std::filesystem::file_size(wav), 44u);
    EXPECT_TRUE(f.state.variation_batch) << "a preview keeps the batch";
}

// A restored recipe regenerates the batch it was kept from, with its
// sampling, while the form and the design are as the restore left them;
// otherwise a fresh batch comes from the current design, and the status says so.
TEST(VariationsConcurrent, ARestoredRecipeReplaysItsSampling) {
    LibraryApp f;
    const sd::VariationBatch kept = f.write_replay_preset("Recipe");
    ASSERT_EQ(kept.candidates.size(), 4u);
    // Together with the count above, this keeps the later comparison from passing on two empty
    // lists.
    ASSERT_FALSE(candidate_values(kept).front().empty());
    // The restore action carries no argument and works on the selected entry, so selection comes
    // first.
    f.select(f.entry("Recipe"));
    ASSERT_TRUE(f.entry("Recipe").has_variation_recipe);
    // Puts the form back to its defaults, so the open flag and the count of 4 seen later can only
    // come from the restore.
    f.state.panels.variations = VariationForm::make_default();
    f.apply(actions::RestorePresetRecipe{});
    EXPECT_EQ(f.state.status, "Preparing library operation in the background");
    // The restore runs in the background; its final status, the replay and the form are there only
    // after settling.
    f.settle();
    ASSERT_EQ(f.state.status,
              "Recipe baseline and controls restored with fresh identities; Generate replays its original sampling");
    // Restoring prepares the replay but makes no candidates, so there is no batch until Generate
    // runs.
    ASSERT_TRUE(f.state.variation_replay);
    EXPECT_FALSE(f.state.variation_batch);
    EXPECT_TRUE(f.state.panels.variations.open);
    EXPECT_EQ(f.state.panels.variations.candidates, "4");

    f.apply(actions::GenerateVariations{});
    // The job kind is read before settling, while the job is still in place, and tells a replay
    // from a fresh generation.
    EXPECT_EQ(f.state.background_job_kind, "variation-replay");
    EXPECT_EQ(f.state.status, "Generating candidates in the background");
    f.settle();
    ASSERT_TRUE(f.state.variation_batch) << f.state.status;
    EXPECT_TRUE(f.state.variation_batch->replay_source);
    EXPECT_EQ(candidate_values(*f.state.variation_batch), candidate_values(kept));
    EXPECT_TRUE(f.state.variation_replay) << "a replayed batch keeps the replay";

    // One edited field is enough for the form to differ from the restored one, which turns the
    // next Generate into a fresh batch.
    f.state.panels.variations.seed = "12345";
    f.apply(actions::GenerateVariations{});
    EXPECT_EQ(f.state.background_job_kind, "variations");
    EXPECT_EQ(f.state.status, "Recipe settings or design changed; generating from the current design");
    f.settle();
    ASSERT_TRUE(f.state.variation_batch) << f.state.status;
    EXPECT_FALSE(f.state.variation_replay) << "a fresh batch drops the replay";
}

}  // namespace
}  // namespace orrin::vale::app
