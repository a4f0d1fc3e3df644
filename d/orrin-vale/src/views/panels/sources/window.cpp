/*
 * Draws the window for the design's samples, wavetables and spectra, with one tab for each. The
 * session is read and not written: the controls work on copies, and a difference from the stored
 * value, or a click, queues an edit or an import request. A change therefore shows once the
 * actions have been handled and a later frame reads the new document. The window state keeps the
 * import settings, the chosen banks and indices, and half-typed numbers, which are tied to a key
 * of the current document.
 */
#include "orrin/vale/views/panels/sources/window.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "orrin/sound_design/assets/asset_edit.hpp"
#include "orrin/sound_design/session/editing/reservations.hpp"
#include "orrin/synth/modular/compile/storage/queries.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"
#include "orrin/vale/workbench/panels/view_routines.hpp"

namespace orrin::vale::views {

namespace gui = ulvar::gui;
namespace wb = workbench;
namespace ae = sound_design::asset_edits;
namespace im = app::imports;
using wb::ChoiceEntry;
using wb::NumberFieldSettings;

namespace {

constexpr float kSourcesWidth = 650.0f;
constexpr float kSourcesHeight = 430.0f;
constexpr float kFramePlotHeight = 100.0f;
// This is the upper limit both for the root of a coming import and for the recorded root of a
// stored sample.
constexpr double kMaxRootHz = 384000.0;

// These values are cast to and from synth::SampleEdge, so they must match that enum's numbers.
constexpr std::array kEdges = {ChoiceEntry{0, "Clamp", "Clamp"}, ChoiceEntry{1, "Periodic", "Periodic"}};
// The value is kept as the source channel and sent with the import request as it is, so changing a
// number changes what is requested.
constexpr std::array kChannels = {ChoiceEntry{0, "Left", "Left"}, ChoiceEntry{1, "Right", "Right"},
                                  ChoiceEntry{2, "Mean", "Mean"}};
// Each entry's value in the next list is a position in this one, so 1024 has the value 2. The two
// lists must be changed together.
constexpr std::array<std::uint64_t, 5> kFrameSizes = {256, 512, 1024, 2048, 4096};
constexpr std::array kFrameSizeEntries = {ChoiceEntry{0, "256", "256"}, ChoiceEntry{1, "512", "512"},
                                          ChoiceEntry{2, "1024", "1024"}, ChoiceEntry{3, "2048", "2048"},
                                          ChoiceEntry{4, "4096", "4096"}};
// The position is the tab number that sources_window branches on, and kTabIds must keep the same
// order.
constexpr std::array<std::string_view, 3> kTabs = {"Samples", "Wavetables", "Spectra"};
constexpr std::array<std::string_view, 3> kTabIds = {"source-tab:Samples", "source-tab:Wavetables",
                                                     "source-tab:Spectra"};

// The English sentence itself is handed to the lookup, so rewording a literal also changes what is
// looked up.
std::string_view source_text(gui::Ui& ui, std::string_view english) { return ui::app_text(ui.ctx(), english); }

// The result refers into the session's current document without copying it, so it may be used only
// while the session still holds that document.
const synth::Patch& patch_of(const sound_design::EditSession& session) { return session.current().patch()->document; }

// A next free identity that fits in 32 bits.
std::optional<std::uint32_t> next_identity(std::uint64_t counter) noexcept {
    // At the limit no identity is left, and the tabs then disable their buttons for new banks. The
    // limit must itself fit in 32 bits for the cast below to keep the number.
    if (counter >= sound_design::kIdentityLimit) return std::nullopt;
    return static_cast<std::uint32_t>(counter);
}

// "{label}: {entry}" over the entries, translated, formatted into `closed`.
std::uint8_t labelled_choice(gui::Ui& ui, std::string_view key, std::uint32_t bank, std::string_view label,
                             std::uint8_t current, std::span<const ChoiceEntry> entries, std::string_view element,
                             std::string& closed, wb::NamedElementList& elements) {
    // A current value that no entry has is shown with the first entry's label. The list must not
    // be empty, because front() on an empty span is undefined.
    std::string_view entry = entries.front().label;
    for (const ChoiceEntry& e : entries) {
        if (e.value == current) entry = e.label;
    }
    // The caller's string is emptied and refilled, which lets its memory be used again each frame.
    // Callers may share one string between choices, so its text is that of the choice drawn last.
    closed.clear();
    fmt::format_to(std::back_inserter(closed), "{}: {}", source_text(ui, label), source_text(ui, entry));
    return wb::choice_drop_down(ui, {key, bank, closed, element, {}}, current, entries, elements);
}

std::uint8_t reduction_choice(gui::Ui& ui, std::string_view element, std::uint32_t bank, std::uint8_t current,
                              wb::NamedElementList& elements) {
    const std::span<const ChoiceEntry> entries = wb::reduction_entries();
    std::uint8_t picked = current;
    ui.horizontal([&](gui::Ui& row) {
        gui::label(row, source_text(ui, "Sample arithmetic"));
        // The value 1 is shown as balanced and every other value as ordered, while the list comes
        // from wb::reduction_entries. The two must agree on what 1 means.
        const std::string_view closed = source_text(
            ui, current == 1 ? "Balanced f64 (balanced tap reduction)" : "Ordered f64 (original arithmetic)");
        picked = wb::choice_drop_down(row, {element, bank, closed, element, {}}, current, entries, elements);
    });
    gui::label(ui,
               source_text(ui,
                           "Saved for this source's players and grain clouds. Balanced tap reduction can change "
                           "floating-point rounding and rendered PCM; choose it explicitly."),
               {.text_style = gui::TextStyle::Small});
    return picked;
}

// The bank shown: the stored identity while the design has it, else the
// first bank's (0 without banks). True when a bank carries it.
template <class Bank>
const Bank* choose_bank(gui::Ui& ui, std::string_view label, std::uint32_t& stored, const std::vector<Bank>& banks,
                        SourcesWindowState::Kept& kept, wb::NamedElementList& elements) {
    std::vector<std::uint32_t>& ids = kept.bank_ids;
    ids.clear();
    for (const Bank& bank : banks) ids.push_back(bank.id);
    // With banks 2 and 5, a stored 7 becomes 2. The repair comes before the menu, so the menu is
    // not handed the id of a bank that has been removed.
    if (std::ranges::find(ids, stored) == ids.end()) stored = ids.empty() ? 0 : ids.front();
    stored = wb::source_bank_menu(ui, label, stored, ids, elements, kept.bank_menu);
    // The result points into the caller's list and lasts only while that list is unchanged. It is
    // null when no bank has the id, as with an empty list.
    for (const Bank& bank : banks) {
        if (bank.id == stored) return &bank;
    }
    return nullptr;
}

// The edit is taken by value and moved on, since a spectrum edit can carry a whole bank of frames.
void push_asset(app::PanelFrameLists out, std::string_view label, sound_design::AssetEdit edit) {
    app::push_design_edit_action(out.actions, label, std::move(edit));
}

void index_row(gui::Ui& ui, std::string_view label, std::string_view id, std::uint64_t& index, std::uint64_t last,
               wb::NamedElementList& elements) {
    gui::label(ui, source_text(ui, label));
    double value = static_cast<double>(index);
    const gui::Response r = gui::DragValue(value)
                                .id(gui::id_of(id))
                                .speed(0.25)
                                .range(0.0, static_cast<double>(last))
                                .max_decimals(0)
                                .show(ui);
    elements.record(id, r);
    // The field works on a double, so the index comes back through a cast that drops any fraction.
    // A negative value is raised to 0 first, because casting it to an unsigned type is undefined,
    // and the result is then cut to last: with last at 7, a 9 becomes 7.
    index = std::min(static_cast<std::uint64_t>(std::max(value, 0.0)), last);
}

void import_button(gui::Ui& ui, std::string_view text, std::string_view element,
                   const std::optional<app::FileImportRequest>& request, app::PanelFrameLists out) {
    // Without a request the button is disabled but still recorded. The request is tested again at
    // the click, because reading an empty optional is undefined.
    ui.add_enabled_ui(request.has_value(), [&](gui::Ui& inner) {
        const gui::Response r = gui::button(inner, source_text(ui, text));
        out.elements.record(element, r);
        if (r.clicked() && request) out.actions.emplace_back(app::actions::ImportSourceFile{*request});
    });
}

void no_banks(gui::Ui& ui, std::string_view line) { gui::label(ui, source_text(ui, line)); }

}  // namespace

std::uint64_t document_key(const sound_design::SoundDocument& document) noexcept {
    std::uint64_t key = 0;
    // The key is the first 8 bytes of the digest, which must be at least that long. They are
    // copied with memcpy because the digest need not be aligned for a 64-bit read. The number
    // depends on the machine's byte order, so it suits comparisons within one run and not storage.
    std::memcpy(&key, document.digest().data(), sizeof key);
    return key;
}

std::string sample_summary_text(gui::Context& ctx, const synth::SampleSpec& sample) {
    const std::uint64_t scalars = sample.pcm.size();
    // 96000 scalars in 2 channels are 48000 frames, which last 1.000000 s at 48000 Hz. Zero
    // channels or a zero rate give 0 instead of a division by zero, and scalars that do not fill a
    // whole frame are left out of the frame count.
    const std::uint64_t frames = sample.channels == 0 ? 0 : scalars / sample.channels;
    const double seconds =
        sample.sample_rate == 0 ? 0.0 : static_cast<double>(frames) / static_cast<double>(sample.sample_rate);
    const std::string f = std::to_string(frames);
    const std::string rate = std::to_string(sample.sample_rate);
    const std::string channels = std::to_string(sample.channels);
    const std::string s = fmt::format("{:.6f}", seconds);
    const std::string n = std::to_string(scalars);
    const ulvar::kit::MessageArg args[]{
        {"frames", f}, {"rate", rate}, {"channels", channels}, {"seconds", s}, {"scalars", n}};
    return ui::app_text_format(
        ctx, "{frames} frames · {rate} Hz · {channels} channels · {seconds} s · {scalars} source scalars", args);
}

// The settings above the bank menu belong to the next new import and live in the window state. The
// controls below the menu read the chosen bank and queue edits for it, so without a bank the tab
// ends early.
void sample_reduction_tab(gui::Ui& ui, const sound_design::EditSession& session, SourcesWindowState& state,
                          app::PanelFrameLists out) {
    const synth::Patch& patch = patch_of(session);
    const std::uint64_t owner = document_key(session.current());
    gui::label(ui,
               source_text(ui,
                           "Mono/stereo PCM retains its gain, sample rate and channels. Root Hz is the recorded pitch, "
                           "not a playback offset."));
    ui.horizontal([&](gui::Ui& row) {
        gui::label(row, source_text(ui, "Import root Hz"));
        double root = state.import_root_hz;
        gui::DragValue(root).id(gui::id_of("sample-import-root")).range(1.0, kMaxRootHz).max_decimals(6).show(row);
        state.import_root_hz = static_cast<float>(root);
        state.import_edge = labelled_choice(row, "sample-import-edge", 0, "Import edge", state.import_edge, kEdges,
                                            "sample-import-edge", state.kept.channel, out.elements);
    });
    state.import_reduction = reduction_choice(ui, "sample-import-reduction", 0, state.import_reduction, out.elements);
    // The request is built anew in each frame from the settings just drawn, so a click sends the
    // values that the controls above hold.
    std::optional<app::FileImportRequest> request;
    if (const auto id = next_identity(session.reservations().sample)) {
        request = im::Sample{state.import_edge, state.import_reduction, state.import_root_hz, im::kNewBank, *id};
    }
    import_button(ui, "Import new sample", "sample-import", request, out);

    const synth::SampleSpec* sample =
        choose_bank(ui, "Sample source", state.sample_bank, patch.samples, state.kept, out.elements);
    if (sample == nullptr) {
        no_banks(ui, "No sample banks in this design.");
        return;
    }
    gui::label(ui, sample_summary_text(ui.ctx(), *sample));
    const auto stored_edge = static_cast<std::uint8_t>(sample->edge);
    // Root and edge are edited as copies, which leaves the stored values to compare with
    // afterwards.
    float root = sample->root_frequency;
    std::uint8_t edge = stored_edge;
    ui.horizontal([&](gui::Ui& row) {
        gui::label(row, source_text(ui, "Recorded root Hz"));
        // The document key, the field's name and the bank's id together say which value a
        // half-typed number belongs to.
        wb::number_field(row, state.number_cache, owner, {"sample-root-hz", sample->id, {}}, root,
                         NumberFieldSettings::sample_root(1.0, kMaxRootHz), out.elements);
        edge = labelled_choice(row, "sample-edge", sample->id, "Edge", stored_edge, kEdges, "sample-edge",
                               state.kept.channel, out.elements);
    });
    // Root and edge travel in one edit, so changing one of them sends the other along with its
    // stored value.
    if (root != sample->root_frequency || edge != stored_edge) {
        push_asset(out, "Sample metadata", ae::SetSampleRoot{sample->id, root, static_cast<synth::SampleEdge>(edge)});
    }
    const auto stored_reduction = static_cast<std::uint8_t>(sample->reduction);
    const std::uint8_t reduction = reduction_choice(ui, "sample-reduction", sample->id, stored_reduction, out.elements);
    // The reduction has an edit of its own, so changing it does not touch the root or the edge.
    if (reduction != stored_reduction) {
        push_asset(out, "Sample reduction",
                   ae::SetSampleReduction{sample->id, static_cast<synth::SampleReduction>(reduction)});
    }
    ui.horizontal([&](gui::Ui& row) {
        // A replacement is requested with the bank's own stored edge, reduction and root, and not
        // with the import settings at the top of the tab.
        import_button(row, "Replace PCM", "sample-replace",
                      im::Sample{stored_edge, stored_reduction, sample->root_frequency, im::kReplaceBank, sample->id},
                      out);
        const gui::Response remove = gui::button(row, source_text(ui, "Remove bank"));
        out.elements.record("sample-remove", remove);
        if (remove.clicked()) push_asset(out, "Remove sample", ae::RemoveSample{sample->id});
    });
    gui::label(ui,
               source_text(ui,
                           "A referenced bank cannot be removed. Reassign its modules first. Global limit: 16 banks / "
                           "2097152 PCM scalars."),
               {.text_style = gui::TextStyle::Small});
}

// Works like the samples tab, and adds a view of one frame in which a single point can be edited.
// The frame size and the channel at the top are used for new imports and for replacements alike.
void wavetable_source_tab(gui::Ui& ui, const sound_design::EditSession& session, SourcesWindowState& state,
                          app::PanelFrameLists out) {
    // The compiled patch is kept at hand besides its document, because the size of the prepared
    // mipmaps is asked of it further down.
    const synth::compile::CompiledPatch& program = *session.current().patch();
    const synth::Patch& patch = program.document;
    const std::uint64_t owner = document_key(session.current());
    gui::label(ui, source_text(ui,
                               "Import an audio file containing complete periodic frames, without repeated endpoints. "
                               "Choose the exact frame size and source channel."));
    gui::label(ui, source_text(ui,
                               "The complete stream is retained: no cycle detection, trimming, resampling or gain "
                               "normalization. Source sample rate does not set oscillator pitch."));
    ui.horizontal([&](gui::Ui& row) {
        const std::string size = std::to_string(state.frame_size);
        const ulvar::kit::MessageArg args[]{{"size", size}};
        // The closed label is written before the choice is drawn, so a newly picked size appears
        // in it from the next frame on.
        ulvar::kit::catalog_format::format_message_into(state.kept.frame_size, source_text(ui, "{size} samples/frame"),
                                                        args);
        const std::string_view closed = state.kept.frame_size;
        // Position 3 is 2048, which takes the place of a frame_size that is not in the list. A
        // listed 512 gives position 1.
        std::uint8_t size_index = 3;
        for (std::size_t i = 0; i < kFrameSizes.size(); ++i) {
            if (kFrameSizes[i] == state.frame_size) size_index = static_cast<std::uint8_t>(i);
        }
        size_index = wb::choice_drop_down(row, {"wavetable-frame-size", 0, closed, "wavetable-frame-size", {}},
                                          size_index, kFrameSizeEntries, out.elements);
        state.frame_size = kFrameSizes[size_index];
        state.source_channel = labelled_choice(row, "wavetable-channel", 0, "Source channel", state.source_channel,
                                               kChannels, "wavetable-channel", state.kept.channel, out.elements);
    });
    std::optional<app::FileImportRequest> request;
    if (const auto id = next_identity(session.reservations().wavetable)) {
        request = im::Wavetable{state.source_channel, state.frame_size, im::kNewBank, *id};
    }
    import_button(ui, "Import new wavetable", "wavetable-import", request, out);

    const synth::WavetableSpec* bank =
        choose_bank(ui, "Wavetable source", state.wavetable_bank, patch.wavetables, state.kept, out.elements);
    // A bank without frames ends the tab too, because front() and frames - 1 below need at least
    // one frame. With none, the subtraction would wrap round to a huge number.
    if (bank == nullptr || bank->frames.empty()) {
        no_banks(ui, "No wavetable banks in this design.");
        return;
    }
    const std::uint64_t frames = bank->frames.size();
    // The first frame's length stands for the whole bank, both in the summary and as the range of
    // the point index.
    const std::uint64_t samples = bank->frames.front().size();
    {
        const std::string f = std::to_string(frames);
        const std::string s = std::to_string(samples);
        const std::string bytes = std::to_string(synth::compile::wavetable_bank_size(program));
        const ulvar::kit::MessageArg args[]{{"frames", f}, {"samples", s}, {"bytes", bytes}};
        ulvar::kit::catalog_format::format_message_into(
            state.kept.summary, source_text(ui, "{frames} frames × {samples} samples · prepared mipmaps {bytes} bytes"),
            args);
        gui::label(ui, state.kept.summary);
    }
    const std::uint64_t last_point = samples == 0 ? 0 : samples - 1;
    // The indices outlive a change of bank or tab, so they may be too large for this one. An index
    // of 9 becomes 3 in a bank of 4 frames.
    state.frame_index = std::min(state.frame_index, frames - 1);
    state.point_index = std::min(state.point_index, last_point);
    ui.horizontal([&](gui::Ui& row) {
        index_row(row, "Frame index (0 based)", "wavetable-frame", state.frame_index, frames - 1, out.elements);
        index_row(row, "Point", "wavetable-point-index", state.point_index, last_point, out.elements);
    });
    const std::vector<float>& frame = bank->frames[state.frame_index];
    // The point range came from the first frame, so the shown frame's own length is checked before
    // reading from it. An empty frame fails this test and gets no field.
    if (state.point_index < frame.size()) {
        float value = frame[state.point_index];
        // Frame 2 and point 17 give "2:17", which keeps a number typed for one point from turning
        // up at another.
        const std::string part = fmt::format("{}:{}", state.frame_index, state.point_index);
        wb::number_field(ui, state.number_cache, owner, {"wavetable-point", bank->id, part}, value,
                         NumberFieldSettings::spectrum_value(-4.0, 4.0), out.elements);
        if (value != frame[state.point_index]) {
            push_asset(out, "Wavetable point",
                       ae::SetWavetablePoint{bank->id, state.frame_index, state.point_index, value});
        }
    }
    // The plot takes its full height and gets its middle line even for an empty frame, so the
    // controls below it do not move.
    const gui::Rect plot = ui.allocate_exact_size({ui.available_width(), kFramePlotHeight}, gui::Sense::hover()).rect;
    const float middle = (plot.min.y + plot.max.y) * 0.5f;
    ui.painter().line_segment({plot.min.x, middle}, {plot.max.x, middle}, {1.0f, gui::Color32{96, 96, 96, 255}});
    if (!frame.empty()) {
        // The painter's spare list: the points of the frame before come back to it.
        std::vector<gui::Pos2> points = ui.painter().spare_points();
        const auto line = wb::waveform_polyline(frame, plot);
        // assign drops the old points but can use their memory again, and the list then goes back
        // to the painter by a move.
        points.assign(line.begin(), line.end());
        ui.painter().path(std::move(points), false, gui::Color32{}, {1.0f, gui::Color32{173, 216, 230, 255}});
    }
    out.elements.record_rect("wavetable-plot", gui::id_of("wavetable-plot"), plot);
    gui::label(ui, source_text(ui, "Vertical scale: −4 … +4 source amplitude"), {.text_style = gui::TextStyle::Small});
    ui.horizontal([&](gui::Ui& row) {
        // Unlike a sample replacement, this uses the channel and the frame size chosen at the top
        // of the tab, so they have to be set before the click.
        import_button(row, "Replace frames", "wavetable-replace",
                      im::Wavetable{state.source_channel, state.frame_size, im::kReplaceBank, bank->id}, out);
        const gui::Response remove = gui::button(row, source_text(ui, "Remove bank"));
        out.elements.record("wavetable-remove", remove);
        if (remove.clicked()) push_asset(out, "Remove wavetable", ae::RemoveWavetable{bank->id});
    });
    gui::label(
        ui,
        source_text(ui,
                    "Global limit: 16 banks / 65536 samples. 1–32 frames per bank, 256–4096 power-of-two points. "
                    "Shared preparation removes DC and input Nyquist."),
        {.text_style = gui::TextStyle::Small});
}

// Besides importing, this tab can build a bank by hand: start one, reshape it, edit its partials,
// and duplicate or remove frames. Small changes go out as edits of their own, while duplicating or
// removing a frame sends a whole changed bank.
void spectral_source_tab(gui::Ui& ui, const sound_design::EditSession& session, SourcesWindowState& state,
                         app::PanelFrameLists out) {
    const synth::Patch& patch = patch_of(session);
    const std::uint64_t owner = document_key(session.current());
    gui::label(ui,
               source_text(ui,
                           "Spectral frames contain ratio, signed linear level and phase in cycles. JSON import is an "
                           "array of frames containing {ratio, level, phase} objects."));
    // One identity is asked for and shared by the new and the import button, so both are disabled
    // together when none is left.
    const std::optional<std::uint32_t> next = next_identity(session.reservations().spectrum);
    ui.horizontal([&](gui::Ui& row) {
        row.add_enabled_ui(next.has_value(), [&](gui::Ui& inner) {
            const gui::Response r = gui::button(inner, source_text(ui, "New spectrum"));
            out.elements.record("spectrum-new", r);
            if (r.clicked() && next) {
                // A new bank starts with one frame of one partial, so it passes the check for
                // empty banks below as soon as it is in the design.
                synth::SpectrumSpec bank{*next, {{synth::SpectralPartial{1.0f, 1.0f, 0.0f}}}};
                push_asset(out, "New spectrum", ae::AddSpectrum{std::move(bank)});
            }
        });
        std::optional<app::FileImportRequest> request;
        if (next) request = im::Spectrum{im::kNewBank, *next};
        import_button(row, "Import new spectral frames", "spectrum-import", request, out);
    });
    const synth::SpectrumSpec* bank =
        choose_bank(ui, "Spectrum source", state.spectrum_bank, patch.spectra, state.kept, out.elements);
    if (bank == nullptr || bank->frames.empty()) {
        no_banks(ui, "No spectral banks in this design.");
        return;
    }
    const std::uint64_t frames = bank->frames.size();
    const std::uint64_t partials = bank->frames.front().size();
    ui.horizontal([&](gui::Ui& row) {
        // Both counts are drawn before they are compared, so one edit carries the whole shape.
        // Going from 2 frames of 8 partials to 2 of 16 sends 2 and 16.
        std::uint64_t frame_count = frames;
        std::uint64_t partial_count = partials;
        gui::label(row, source_text(ui, "Frame count"));
        wb::number_field(row, state.number_cache, owner, {"spectrum-frame-count", bank->id, {}}, frame_count,
                         NumberFieldSettings::spectrum_count(1, 64), out.elements);
        gui::label(row, source_text(ui, "Partials per frame"));
        wb::number_field(row, state.number_cache, owner, {"spectrum-partial-count", bank->id, {}}, partial_count,
                         NumberFieldSettings::spectrum_count(1, 64), out.elements);
        if (frame_count != frames || partial_count != partials) {
            push_asset(out, "Spectral shape", ae::ReshapeSpectrum{bank->id, frame_count, partial_count});
        }
    });
    const std::uint64_t last_partial = partials == 0 ? 0 : partials - 1;
    // The wavetable tab uses the same frame_index, so a value left there can lie past the end of
    // this bank.
    state.frame_index = std::min(state.frame_index, frames - 1);
    state.partial_index = std::min(state.partial_index, last_partial);
    ui.horizontal([&](gui::Ui& row) {
        index_row(row, "Frame index (0 based)", "spectrum-frame", state.frame_index, frames - 1, out.elements);
        index_row(row, "Partial index", "spectrum-partial", state.partial_index, last_partial, out.elements);
    });
    const std::vector<synth::SpectralPartial>& frame = bank->frames[state.frame_index];
    // As with wavetables, the partial range came from the first frame, so the length of the
    // selected frame has to be checked as well.
    if (state.partial_index < frame.size()) {
        const synth::SpectralPartial& stored = frame[state.partial_index];
        // The three fields below change this copy, and a single edit replaces the whole partial if
        // any of them differs from the stored one.
        synth::SpectralPartial edited = stored;
        const std::string part = fmt::format("{}:{}", state.frame_index, state.partial_index);
        ui.horizontal([&](gui::Ui& row) {
            // The three fields share the bank and the "frame:partial" text, and their different
            // ids keep their half-typed numbers apart.
            const auto field = [&](std::string_view label, std::string_view id, float& value, double low, double high) {
                gui::label(row, source_text(ui, label));
                wb::number_field(row, state.number_cache, owner, {id, bank->id, part}, value,
                                 NumberFieldSettings::spectrum_value(low, high), out.elements);
            };
            field("Ratio", "spectrum-ratio", edited.ratio, 0.0, 64.0);
            field("Linear level", "spectrum-level", edited.level, -4.0, 4.0);
            field("Phase cycles", "spectrum-phase", edited.phase, -1.0, 1.0);
        });
        if (edited != stored) {
            push_asset(out, "Spectral partial",
                       ae::SetSpectralPartial{bank->id, state.frame_index, state.partial_index, edited});
        }
    }
    ui.horizontal([&](gui::Ui& row) {
        // The copy goes to the end of the bank and not next to its source: duplicating frame index
        // 1 of 3 frames adds index 3. The selection stays where it was.
        row.add_enabled_ui(frames < kMaxSpectralFrames, [&](gui::Ui& inner) {
            const gui::Response r = gui::button(inner, source_text(ui, "Duplicate frame"));
            out.elements.record("spectrum-duplicate-frame", r);
            if (r.clicked()) {
                synth::SpectrumSpec edited = *bank;
                edited.frames.push_back(bank->frames[state.frame_index]);
                push_asset(out, "Duplicate spectral frame", ae::ReplaceSpectrum{std::move(edited)});
            }
        });
        // The last frame cannot be removed, because this tab would then treat the bank as missing
        // and offer no controls for it.
        row.add_enabled_ui(frames > 1, [&](gui::Ui& inner) {
            const gui::Response r = gui::button(inner, source_text(ui, "Remove frame"));
            out.elements.record("spectrum-remove-frame", r);
            if (r.clicked()) {
                // The session's bank is const here, so the frame is taken out of a full copy,
                // which is then sent as the replacement.
                synth::SpectrumSpec edited = *bank;
                // The clamp above keeps the index inside the bank, which erase relies on. After
                // the removal the same index may lie past the end: with index 3 of 4 frames
                // removed, the next draw clamps it to 2.
                edited.frames.erase(edited.frames.begin() + static_cast<std::ptrdiff_t>(state.frame_index));
                push_asset(out, "Remove spectral frame", ae::ReplaceSpectrum{std::move(edited)});
            }
        });
        import_button(row, "Replace frames", "spectrum-replace", im::Spectrum{im::kReplaceBank, bank->id}, out);
        const gui::Response remove = gui::button(row, source_text(ui, "Remove bank"));
        out.elements.record("spectrum-remove", remove);
        if (remove.clicked()) push_asset(out, "Remove spectrum", ae::RemoveSpectrum{bank->id});
    });
    const std::string f = std::to_string(frames);
    const std::string p = std::to_string(partials);
    const ulvar::kit::MessageArg args[]{{"frames", f}, {"partials", p}};
    gui::label(ui,
               ui::app_text_format(ui.ctx(),
                                   "{frames} frames × {partials} partials. Global limit: 16 banks / 4096 partial "
                                   "points. Shape edits update referencing modules; dangling macro routes reject a "
                                   "shrink.",
                                   args),
               {.text_style = gui::TextStyle::Small});
}

void sources_window(gui::Context& ctx, const sound_design::EditSession& session, bool preparing,
                    SourcesWindowState& state, app::PanelFrameLists out) {
    if (!state.open) return;
    // Half-typed values never outlive the design they were typed on.
    const std::uint64_t owner = document_key(session.current());
    // The owner is asked for only if a draft exists. The reset comes before the window is drawn,
    // so that no field picks up a number typed for another document.
    if (state.number_cache.present() && state.number_cache.owner() != owner) state.number_cache.reset();
    const auto shown = gui::Window(gui::id_of("source-window"), ui::app_key_text(ctx, "design.sources"))
                           .default_pos({220.0f, 140.0f})
                           .default_size({kSourcesWidth, kSourcesHeight})
                           .open(&state.open)
                           .show(ctx, [&](gui::Ui& inner) {
                               // The tab row stays outside the part that is disabled below, so the
                               // user can still switch tabs while a source is being prepared.
                               inner.horizontal([&](gui::Ui& row) {
                                   for (std::size_t i = 0; i < kTabs.size(); ++i) {
                                       const gui::Response r =
                                           gui::selectable(row, state.tab == i, ui::app_text(ctx, kTabs[i]));
                                       out.elements.record(kTabIds[i], r);
                                       // The new tab number is read further down in this same
                                       // pass, so a click changes the content at once, while the
                                       // highlight follows in the next frame.
                                       if (r.clicked()) state.tab = static_cast<std::uint8_t>(i);
                                   }
                               });
                               if (preparing) gui::label(inner, ui::app_text(ctx, "Preparing source…"));
                               inner.add_enabled_ui(!preparing, [&](gui::Ui& body) {
                                   gui::ScrollArea::vertical()
                                       .id(gui::id_of("source-window-body"))
                                       .max_height(500.0f)
                                       .show(body, [&](gui::Ui& tab) {
                                           // Any tab number other than 1 and 2 shows the samples,
                                           // so an unexpected value still gives a usable tab.
                                           if (state.tab == 1) {
                                               wavetable_source_tab(tab, session, state, out);
                                           } else if (state.tab == 2) {
                                               spectral_source_tab(tab, session, state, out);
                                           } else {
                                               sample_reduction_tab(tab, session, state, out);
                                           }
                                       });
                               });
                           });
    // The result is tested because there is no response to record when the window was not shown.
    // Closing it clears state.open through the pointer given above, and the next call then returns
    // at once.
    if (shown) out.elements.record("source-window", shown->response);
}

}  // namespace orrin::vale::views
