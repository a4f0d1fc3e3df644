// Any bytes as an automation draft: the first line the quantum text, then
// lines of frame, value and (after a second tab) tempo texts. Parsing, the
// preview, the curve walk, adding and removing points, the draft guard and
// the tempo plot give values or refusal texts, never stop, and the preview's
// points rise strictly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "orrin/vale/views/automation/points/selection.hpp"
#include "orrin/vale/views/automation/tempo/plot.hpp"

namespace {

using namespace orrin::vale;

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG.
void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    views::AutomationEditorState editor;
    const std::size_t first = text.find('\n');
    editor.quantum_text = std::string(text.substr(0, first));
    // Without a newline the whole input is the quantum text and nothing remains; adding 1 to npos
    // would wrap to 0 and read the same bytes again as points.
    text.remove_prefix(first == std::string_view::npos ? text.size() : first + 1);
    views::LaneDraft lane;
    // The parity of the input's length picks the value width, so it takes no byte from the text.
    lane.binary64 = size % 2 == 0;
    app::TempoForm tempo;
    tempo.enabled = true;
    tempo.rows.clear();
    while (!text.empty() && lane.points.size() < 4096) {
        const std::string_view line = text.substr(0, text.find('\n'));
        // The last line may have no newline, and removing more than the view holds is undefined.
        text.remove_prefix(std::min(text.size(), line.size() + 1));
        const std::size_t tab = line.find('\t');
        // "480\t0.5\t120" gives frame "480", value "0.5" and tempo "120", with curve 11 % 3 = 2.
        // "480\t120" has no second tab, so "120" serves as both value and tempo.
        const std::string_view rest = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
        const std::size_t second = rest.find('\t');
        const auto curve = static_cast<orrin::synth::AutomationCurve>(line.size() % 3);
        lane.points.push_back({std::string(line.substr(0, tab)), std::string(rest.substr(0, second)), curve});
        const std::string_view bpm = second == std::string_view::npos ? rest : rest.substr(second + 1);
        tempo.rows.push_back(
            {std::string(line.substr(0, tab)), std::string(bpm), static_cast<std::uint8_t>(line.size() % 3)});
    }
    // Input that ends with the quantum line still gets one lane point; the tempo rows stay empty
    // then.
    if (lane.points.empty()) lane.points.push_back({"0", "0", orrin::synth::AutomationCurve::Step});
    for (const views::DraftPoint& point : lane.points) {
        const auto parsed = views::parse_point(point, lane.binary64);
        if (!parsed) require(parsed.error() == views::kPointFrameText || parsed.error() == views::kPointValueText);
    }
    if (const auto& preview = views::lane_preview(lane)) {
        // Equal neighbours fail as well, so a preview with duplicate frames is not accepted.
        for (std::size_t i = 1; i < preview->size(); ++i) require((*preview)[i - 1].frame < (*preview)[i].frame);
        std::vector<double> samples(64);
        const views::LaneRange range{preview->front().frame, preview->back().frame};
        require(views::sample_lane(*preview, range, samples) <= samples.size());
    }
    const std::size_t before = lane.points.size();
    views::add_point(lane, UINT64_MAX, views::add_point_step(editor.quantum_text));
    // The subtraction is unsigned: a lane that shrank from 3 points to 2 would wrap to a huge
    // number and fail too.
    require(lane.points.size() - before <= 1);
    views::remove_point(lane);
    require(!lane.points.empty());
    editor.lane = std::move(lane);
    tempo.changed = true;
    editor.tempo = tempo;
    // The same numbers as the view's identity and revision below.
    editor.document = std::pair<std::uint64_t, std::uint64_t>{1, 1};
    orrin::service::PerformanceView view;
    view.authoring_open = true;
    view.document_identity = view.revision = 1;
    const auto guarded = views::performance_draft_guard(editor, view);
    // A refusal has to reach the caller and the editor's own error field with the same text.
    if (!guarded) require(!guarded.error().empty() && editor.error == guarded.error());
    if (const auto points = views::tempo_preview_points(tempo)) {
        const views::TempoPlotRange range = views::tempo_plot_range(*points);
        // Comparisons with NaN are false, so a NaN bound fails here too.
        require(range.lower >= 0.0 && range.upper <= 1000000.0 && range.lower <= range.upper);
        std::vector<double> samples(64);
        views::sample_tempo(*points, range.x_max, samples);
    }
    return 0;
}
