/*
 * Draws the signals window for one frame and returns the probe slots its selection asks for. The
 * panel function first settles the kept state (design change, stale freeze, host selection), then
 * a short-lived body draws the rows from top to bottom. Each row edits the one active selection in
 * place, so later rows and the returned slots already see a click made in the same frame. Readings
 * come in through the context's observation, or from a frozen copy of it. Names and texts are kept
 * in a scratch area between frames and rebuilt when the row or catalog they were made for changes.
 */
#include <algorithm>
#include <cmath>

#include "orrin/base/format.hpp"

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/inspector/inspector.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"
#include "orrin/vale/workbench/effects/edits.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/signals/scope.hpp"

namespace orrin::vale::views {

namespace gui = ulvar::gui;
using workbench::Catalog;
using workbench::NamedElementList;

namespace {

constexpr std::string_view kHeading = "Sampled module outputs and effective parameters.";
constexpr std::string_view kHeadingHover =
    "Source block end, before voice gain and output effects. Audio-rate signals are sampled; these dots are not an "
    "audio waveform.";
// Track numbers are stored in a std::uint8_t, so 256 entries, 0 to 255, is the most the list can
// offer without wrapping.
constexpr std::size_t kMaxSavedTracks = 256;
// Voice counts used when the source is not a saved one; they set the top of the voice slot range,
// 7 here and 15 in a host.
constexpr std::uint32_t kLiveVoices = 8;
constexpr std::uint32_t kHostVoices = 16;

// An element name written into a buffer of its own, so recording it
// allocates nothing once the list's slots have grown.
class ElementName {
public:
    // Prefix "signals-port:" with index 3 gives "signals-port:3". The index is widened to 64 bits,
    // so a std::uint8_t track prints as a number and not as a character.
    ElementName(std::string_view prefix, std::uint64_t index) {
        size_ = fmt::format_to_n(buffer_, sizeof buffer_, "{}{}", prefix, index).size;
    }
    ElementName(std::string_view prefix, std::uint32_t node, synth::ParameterId parameter) {
        size_ = fmt::format_to_n(buffer_, sizeof buffer_, "{}{}:{}", prefix, node, parameter.text().view()).size;
    }
    // format_to_n reports the full length the text wanted, which can exceed the buffer, so the
    // length is capped here: a 120 character name yields its first 96. The view points into this
    // object and must not outlive it.
    std::string_view view() const noexcept { return {buffer_, std::min(size_, sizeof buffer_)}; }

private:
    // Holds no terminating zero; size_ alone tells where the text ends.
    char buffer_[96];
    std::size_t size_ = 0;
};

// Anything that is not a parameter row, an empty one included, comes out as an output endpoint, so
// callers have to skip empty rows first.
workbench::RouteEndpoint slot_endpoint(const synth::ProbeRow& row) {
    if (row.kind == synth::ProbeRow::Kind::Parameter) {
        return workbench::route_endpoints::Parameter{row.parameter.node.value, row.parameter.parameter};
    }
    return workbench::route_endpoints::Output{row.node.value, row.port};
}

// Both endpoint alternatives carry a module id, which the generic visitor reads. When the catalog
// has no such module, the description is made from a null kind and the endpoint alone.
std::string endpoint_name(const SignalCatalog& catalog, const workbench::RouteEndpoint& endpoint) {
    const std::uint32_t id = std::visit([](const auto& e) { return e.module; }, endpoint);
    const SignalModule* module = catalog.find(id);
    return workbench::describe_route_endpoint(module ? &module->kind : nullptr, endpoint);
}

// Progress can be absent although the saved source is already there; the opening message then
// stands in for the counters.
void saved_progress(gui::Ui& ui, const SavedSource& saved) {
    if (!saved.progress) {
        gui::label(ui, "Opening saved source observations.");
        return;
    }
    const ReplayProgress& p = *saved.progress;
    gui::label(ui, fmt::format("Saved performance \u00b7 source {} / {} \u00b7 output {} / {} frames", p.source_done,
                               p.source_total, p.output_done, p.output_total));
    gui::label(ui, fmt::format("Missing output frames: {}{}", p.missing_output,
                               p.source_complete ? " \u00b7 source complete" : ""));
}

void mode_row(gui::Ui& ui, const Catalog& texts, SignalSelection& selection, NamedElementList& elements) {
    ui.horizontal([&](gui::Ui& row) {
        const gui::Response outputs = gui::selectable(row, !selection.parameter_mode(), texts.lookup("Module outputs"));
        elements.record("signals-outputs", outputs);
        // Assigned before the second choice is drawn, so a click here already shows the other one
        // as unselected in the same frame.
        if (outputs.clicked()) selection.mode = SignalSelection::kModuleOutputs;
        const gui::Response watched =
            gui::selectable(row, selection.parameter_mode(), texts.lookup("Watched parameters"));
        elements.record("signals-parameters", watched);
        if (watched.clicked()) selection.mode = SignalSelection::kWatchedParameters;
    });
}

void track_choice(gui::Ui& ui, const Catalog& texts, const LiveSignalsContext& context, SignalSelection& selection,
                  NamedElementList& elements) {
    if (context.saved_source) {
        // With no saved observation yet the count is zero and the list opens empty, while the
        // closed text still names the selected track.
        const std::size_t tracks =
            context.observation.saved ? std::min(context.observation.saved->tracks.size(), kMaxSavedTracks) : 0;
        const gui::Id id = gui::id_of("signals-track");
        // Tracks are stored from zero and shown from one: track 0 reads "Saved track 1". Element
        // names further down keep the zero-based index.
        const std::string closed = workbench::fill_in_order(texts.lookup("Saved track {}"),
                                                            {std::to_string(std::size_t{selection.track} + 1)});
        const gui::Response combo = gui::combo_box(
            ui, gui::ComboBoxOptions{.id = id, .label = "signals-track", .selected_text = closed},
            [&](gui::ComboList& list) {
                for (std::size_t i = 0; i < tracks; ++i) {
                    const std::string text =
                        workbench::fill_in_order(texts.lookup("Track {}"), {std::to_string(i + 1)});
                    if (workbench::recorded_combo_entry(list, text, selection.track == i, i == 0, id,
                                                        "signals-track:" + std::to_string(i), elements)) {
                        selection.track = static_cast<std::uint8_t>(i);
                    }
                }
            });
        elements.record("signals-track", combo);
        return;
    }
    // A host gets no track row, and selection.track stays as it was.
    if (context.in_host) return;
    ui.horizontal([&](gui::Ui& row) {
        static constexpr std::string_view kTracks[]{"Keyboard", "MIDI lower", "MIDI upper"};
        // Without MPE tracks just the first name, "Keyboard", is offered; with them all three are,
        // and the position in the array is the track number stored.
        const std::uint8_t offered = context.mpe_tracks ? 3 : 1;
        for (std::uint8_t t = 0; t < offered; ++t) {
            const gui::Response r = gui::selectable(row, selection.track == t, texts.lookup(kTracks[t]));
            elements.record(ElementName("signals-track:", t).view(), r);
            if (r.clicked()) selection.track = t;
        }
    });
}

// A saved track reports its own count. A track number beyond the saved list, or a source that has
// not opened, gives 0, which voice_row accepts.
std::uint32_t voice_count(const LiveSignalsContext& context, const SignalSelection& selection) {
    if (context.saved_source) {
        const auto& saved = context.observation.saved;
        if (saved && selection.track < saved->tracks.size()) return saved->tracks[selection.track].voices;
        return 0;
    }
    return context.in_host ? kHostVoices : kLiveVoices;
}

void voice_row(gui::Ui& ui, const Catalog& texts, std::uint32_t voices, SignalSelection& selection,
               NamedElementList& elements) {
    using Kind = workbench::VoiceChoice::Kind;
    ui.horizontal([&](gui::Ui& row) {
        // Shown as selected for every kind except Slot, so it covers whichever other kinds the
        // choice may hold, though a click sets Sounding.
        const gui::Response newest =
            gui::selectable(row, selection.voice.kind != Kind::Slot, texts.lookup("Newest voice"));
        elements.record("signals-newest", newest);
        if (newest.clicked()) selection.voice.kind = Kind::Sounding;
        const gui::Response slot = gui::selectable(row, selection.voice.kind == Kind::Slot, texts.lookup("Voice slot"));
        elements.record("signals-slot", slot);
        if (slot.clicked()) selection.voice.kind = Kind::Slot;
        // Leaves just this row's lambda. The slot number is neither drawn nor corrected unless a
        // slot is chosen, so its last value is kept for later.
        if (selection.voice.kind != Kind::Slot) return;
        // Highest valid slot: 8 voices give 7, and counts above 256 are held to 255 so the slot
        // fits its byte. Zero is handled apart because the unsigned subtraction would wrap to a
        // huge value.
        const double top = voices == 0 ? 0.0 : static_cast<double>(std::min<std::uint32_t>(voices, 256) - 1);
        double v = selection.voice.slot;
        const gui::Response number = gui::DragValue(v)
                                         .id(gui::id_of("signals-slot-number"))
                                         .speed(0.25)
                                         .range(0.0, top)
                                         .max_decimals(0)
                                         .show(row);
        elements.record("signals-slot-number", number);
        // Written back on every frame in slot mode, not just after a drag, so a slot carried over
        // from a source with more voices is pulled into range: slot 12 with 8 voices becomes 7.
        selection.voice.slot = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, top));
    });
}

void output_boxes(gui::Ui& ui, const Catalog& texts, const SignalModule& module, SignalSelection& selection,
                  NamedElementList& elements) {
    const std::string title = workbench::translated_module_kind_name(texts, module.kind.code());
    gui::label(ui, fmt::format("#{} {} \u00b7 {}", module.id, title, texts.lookup("select up to eight outputs")));
    // Drawing the boxes turns an absent output list into an empty one, so the code below can edit
    // it directly.
    std::vector<std::uint8_t>& outputs = selection.outputs ? *selection.outputs : selection.outputs.emplace();
    const auto ports = module.kind.outputs();
    // Taken once before the loop, so the limit that disables a box is the same one that rejects
    // its change below.
    const bool full = outputs.size() >= workbench::kMaxSignals;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        bool ticked = std::ranges::find(outputs, index) != outputs.end();
        const bool was = ticked;
        const std::string label = workbench::translate_port_name(texts, ports[i].name);
        // A ticked box stays enabled at the limit, since unticking is the way to make room for
        // another output.
        const gui::Response box =
            ui.add_enabled_ui(ticked || !full, [&](gui::Ui& in) { return gui::checkbox(in, ticked, label); });
        elements.record(ElementName("signals-port:", i).view(), box);
        // Skips boxes that did not change, and refuses a new tick at the limit even if the
        // disabled widget were to report one.
        if (ticked == was || (!was && full)) continue;
        if (ticked) {
            // Inserting at the upper bound keeps the list in ascending port order whatever the
            // click order: ticking 2 with {0, 3} present gives {0, 2, 3}. A port cannot appear
            // twice, as this branch is reached only when it was not found.
            outputs.insert(std::ranges::upper_bound(outputs, index), index);
        } else {
            std::erase(outputs, index);
        }
    }
}

void parameter_list(gui::Ui& ui, const Catalog& texts, const SignalModule& module, SignalSelection& selection,
                    std::string& notice, NamedElementList& elements) {
    const gui::TextEditOutput field =
        gui::text_edit(ui, selection.filter,
                       gui::TextEditOptions{.id = gui::id_of("signals-parameter-filter"),
                                            .hint = texts.lookup("Find a parameter or index")});
    elements.record("signals-parameter-filter", field.response);
    // The filter takes a node spec, so a temporary one is filled with the module's id and kind;
    // its other fields keep their defaults.
    synth::NodeSpec spec;
    spec.id = synth::NodeId{module.id};
    spec.kind = module.kind;
    const std::vector<const synth::ParameterDescriptor*> kept = filtered_parameters(texts, spec, selection.filter);
    // Holds the clicked entry until the list is drawn, so every row in this pass is compared with
    // the same watched set.
    std::optional<WatchedParameter> toggled;
    gui::ScrollArea::vertical()
        .id(gui::id_of("signals-saved-parameters"))
        // Short enough that the controls below stay inside the smallest window (1000 x 650 screen).
        .max_height(120.0f)
        .show(ui, [&](gui::Ui& list) {
            for (const synth::ParameterDescriptor* d : kept) {
                const std::string label = workbench::translate_bank_label(texts, d->label);
                const WatchedParameter entry{module.id, d->parameter};
                const bool watched = std::ranges::find(selection.watched, entry) != selection.watched.end();
                list.horizontal([&](gui::Ui& row) {
                    gui::label(row, fmt::format("{} \u00b7 {}", label, d->parameter.text().view()));
                    const gui::Response button = gui::button(row, texts.lookup(watched ? "Unwatch" : "Watch"));
                    elements.record(ElementName("signals-watch:", module.id, d->parameter).view(), button);
                    if (button.clicked()) toggled = entry;
                });
            }
        });
    if (!toggled) return;
    // Success clears an earlier notice and failure replaces it. controls draws the notice after
    // this list, so the message appears in the same frame.
    const auto added = workbench::add_watched_parameter(selection, *toggled);
    notice = added ? std::string() : workbench::message(added.error());
}

void watched_rows(gui::Ui& ui, const SignalCatalog& catalog, SignalSelection& selection, SignalsScratch& scratch,
                  NamedElementList& elements) {
    // Removal waits until the loop ends, because erasing inside it would shift the entries and
    // invalidate the reference the row is using.
    std::optional<std::size_t> removed;
    for (std::size_t i = 0; i < selection.watched.size(); ++i) {
        const WatchedParameter& entry = selection.watched[i];
        std::string name_storage;
        std::string* name = &name_storage;
        // Rows that fit the scratch area reuse their kept name; rows beyond it build the name anew
        // each frame in local storage.
        if (i < scratch.watched.size()) {
            auto& [named, text] = scratch.watched[i];
            // The kept name is tied to the entry as well as the row. When row 0 is removed, the
            // former row 1 moves up, no longer matches what row 0 recorded, and is named again.
            if (named != entry) {
                text = endpoint_name(catalog, workbench::route_endpoints::Parameter{entry.module, entry.parameter});
                named = entry;
            }
            name = &text;
        } else {
            name_storage = endpoint_name(catalog, workbench::route_endpoints::Parameter{entry.module, entry.parameter});
        }
        ui.horizontal([&](gui::Ui& row) {
            gui::label(row, *name);
            const gui::Response remove = gui::button(row, "Remove");
            elements.record(ElementName("signals-remove:", entry.module, entry.parameter).view(), remove);
            if (remove.clicked()) removed = i;
        });
    }
    if (removed) selection.watched.erase(selection.watched.begin() + static_cast<std::ptrdiff_t>(*removed));
}

// A value that is not binary64 is narrowed to float first, so the hover text describes the number
// at its real precision instead of the wider double that carried it.
workbench::ParameterValue exact_value(double v, bool binary64) {
    if (binary64) return workbench::parameter_value::Double{v};
    return workbench::parameter_value::Single{static_cast<float>(v)};
}

void slot_value_rows(gui::Ui& ui, const SignalCatalog& catalog, const synth::ProbeRow& row, const SignalValue& value,
                     SignalsScratch::Slot& scratch) {
    const bool parameter = row.kind == synth::ProbeRow::Kind::Parameter;
    // The endpoint name is rebuilt only when this slot shows a different row. The row does not
    // identify the catalog, so Body::show clears these marks when the catalog changes.
    if (scratch.named != row) {
        scratch.name = endpoint_name(catalog, slot_endpoint(row));
        scratch.named = row;
    }
    gui::label(ui, scratch.name);
    ui.horizontal([&](gui::Ui& line) {
        // Assigning and appending to the kept string reuses its storage from frame to frame. The
        // exact text below is built only while the pointer is over the label.
        scratch.value.assign(parameter ? "Effective " : "Output ");
        scratch.value += workbench::format_compact_number(value.value, value.binary64);
        gui::Response shown = gui::label(line, scratch.value);
        if (shown.hovered) {
            gui::on_hover_text(line, shown,
                               workbench::live_value_hover_text(exact_value(value.value, value.binary64), parameter));
        }
        if (value.processor_input) {
            char text[48];
            const auto written = fmt::format_to_n(text, sizeof text, "Processor input {}", *value.processor_input);
            // The written size is the length before truncation, so it is capped to the buffer to
            // keep the view inside it.
            gui::Response adapter = gui::label(line, std::string_view(text, std::min(written.size, sizeof text)));
            if (value.processor_snapshot && adapter.hovered) {
                gui::on_hover_text(line, adapter, workbench::format_compact_number(*value.processor_snapshot, false));
            }
        }
    });
    // Both are required, so a value without a base and target pair, such as one from
    // observed_value without base_target, gets no marker line.
    if (value.base && value.target) {
        scratch.base_target.assign("Base ");
        scratch.base_target += workbench::format_compact_number(*value.base, value.binary64);
        scratch.base_target += "  Target ";
        scratch.base_target += workbench::format_compact_number(*value.target, value.binary64);
        gui::Response marker = gui::label(ui, scratch.base_target);
        if (marker.hovered) {
            gui::on_hover_text(ui, marker,
                               workbench::base_target_text(exact_value(*value.base, value.binary64),
                                                           exact_value(*value.target, value.binary64)));
        }
    }
}

// The history as the signal plot reads it, into the kept list: its newest
// frames, each with its slots' values.
void plot_history_into(std::vector<std::optional<workbench::SignalFrameView>>& out,
                       std::span<const SignalFrame> history) {
    // The size check must come first: asking a span for more trailing elements than it holds is
    // undefined.
    if (history.size() > kSignalHistoryFrames) history = history.last(kSignalHistoryFrames);
    out.clear();
    for (const SignalFrame& frame : history) {
        // Each entry is an optional that is filled at once, and the reference into it is used only
        // until the next append, which may move the storage.
        workbench::SignalFrameView& view = out.emplace_back(workbench::SignalFrameView{}).value();
        view.position = frame.position;
        view.sample_rate = frame.sample_rate;
        // Slot positions are carried over unchanged, so index i in the plot is index i in the
        // frame. An absent value leaves its slot as constructed instead of becoming zero.
        for (std::size_t i = 0; i < view.slots.size(); ++i) {
            if (const auto& value = frame.values[i])
                view.slots[i] = workbench::SignalSlotValue{value->value, value->binary64};
        }
    }
}

}  // namespace

// Draws either a single status text or the heading, the voice line and one block per slot. Whether
// there is something to show, live or frozen, is decided by live_signals_display; a shown
// observation is expected to hold a frame, which is dereferenced unchecked.
void live_signals_status(gui::Ui& ui, const DisplayInputs& in, const SignalCatalog& catalog, SignalsScratch& scratch,
                         NamedElementList& elements) {
    const SignalsDisplay display = live_signals_display(in);
    if (!display.shown) {
        const gui::Response text = gui::label(ui, display.text);
        elements.record("signals-status", text);
        return;
    }
    const SignalsObservation& shown = *display.shown;
    const SignalFrame& frame = *shown.frame;
    frame_heading_into(scratch.heading, frame);
    gui::label(ui, scratch.heading);
    frame_voice_line_into(scratch.voice, frame);
    gui::label(ui, scratch.voice);
    // Without requested slots there is nothing to match the frame's values to, so just the heading
    // and voice line remain.
    if (!in.slots) return;
    plot_history_into(scratch.history, shown.history);
    const workbench::SignalHistoryView history{scratch.history, std::nullopt};
    // One index ties together the requested row, the frame's value, the scratch entry and the
    // plotted series. Skipped slots therefore keep their position: with slots 0 and 2 filled, the
    // second plot is still series 2.
    for (std::size_t i = 0; i < workbench::kMaxSignals; ++i) {
        const synth::ProbeRow& row = in.slots->slots[i];
        const auto& value = frame.values[i];
        if (row.kind == synth::ProbeRow::Kind::Empty || !value) continue;
        slot_value_rows(ui, catalog, row, *value, scratch.slots[i]);
        workbench::signal_plot(ui, history, i);
    }
}

void signals_module_catalog(gui::Ui& ui, const SignalCatalog& catalog, SignalSelection& selection,
                            NamedElementList& elements) {
    const Catalog texts = workbench::app_catalog(ui.ctx());
    const gui::Id id = gui::id_of("signals-module");
    const std::string closed =
        selection.has_module ? workbench::fill_in_order(texts.lookup("Module #{}"), {std::to_string(selection.module)})
                             : std::string(texts.lookup("Saved module"));
    // The choice is applied after the list closes, so the selected mark is judged against the same
    // module for every entry.
    std::optional<std::uint32_t> chosen;
    const gui::Response combo = gui::combo_box(
        ui, gui::ComboBoxOptions{.id = id, .label = "signals-module", .selected_text = closed},
        [&](gui::ComboList& list) {
            bool first = true;
            for (const SignalModule& module : catalog.modules) {
                const std::string text =
                    fmt::format("#{} {}", module.id, workbench::translated_module_kind_name(texts, module.kind.code()));
                if (workbench::recorded_combo_entry(list, text, selection.has_module && selection.module == module.id,
                                                    first, id, "signals-node:" + std::to_string(module.id), elements)) {
                    chosen = module.id;
                }
                first = false;
            }
        });
    elements.record("signals-module", combo);
    // Picking the current module again changes nothing, which keeps the outputs already ticked for
    // it.
    if (!chosen || (selection.has_module && *chosen == selection.module)) return;
    selection.has_module = true;
    selection.module = *chosen;
    // Output numbers mean something only for one module kind, so the old list is replaced with the
    // new module's first outputs. The id was taken from this catalog's own list, hence the lookup
    // without a null check.
    selection.outputs = first_outputs(catalog.find(*chosen)->kind);
}

namespace {

// Lives for one frame and borrows the context, state and element list by reference, so it must not
// be kept past the call that builds it.
struct Body {
    const LiveSignalsContext& context;
    LiveSignalsState& state;
    NamedElementList& elements;
    const Catalog texts;

    // Saved and live sources keep separate selections, so switching between them does not
    // overwrite the other's choices.
    SignalSelection& selection() { return context.saved_source ? state.saved : state.live; }

    // The catalog the selection refers to: the saved track's, or the design's.
    const SignalCatalog* catalog() {
        if (!context.saved_source) return &context.catalog;
        const auto& saved = context.observation.saved;
        const std::uint8_t track = selection().track;
        // Null covers a saved source that has not opened, a track number outside its list and a
        // track without a catalog; show and controls both accept null.
        if (!saved || track >= saved->tracks.size() || !saved->tracks[track].catalog) return nullptr;
        return &*saved->tracks[track].catalog;
    }

    void show(gui::Ui& ui) {
        SignalSelection& sel = selection();
        gui::Response heading = gui::label(ui, texts.lookup(kHeading));
        gui::on_hover_text(ui, heading, texts.lookup(kHeadingHover));
        if (context.saved_source && context.observation.saved) saved_progress(ui, *context.observation.saved);
        if (context.saved_source && !context.observation.saved) gui::label(ui, "Opening saved source observations.");
        mode_row(ui, texts, sel, elements);
        track_choice(ui, texts, context, sel, elements);
        voice_row(ui, texts, voice_count(context, sel), sel, elements);
        // Looked up after the track row, because a new track there changes which catalog applies
        // in this same frame.
        const SignalCatalog* modules = catalog();
        const auto identity = modules ? std::optional<std::uint64_t>(modules->identity) : std::nullopt;
        // Kept names are keyed by module id and port or parameter, and the same id can mean
        // another module in another catalog. A changed identity, including a change to or from no
        // catalog, makes the rows name themselves again.
        if (state.scratch.catalog != identity) {
            for (auto& slot : state.scratch.slots) slot.named.reset();
            for (auto& row : state.scratch.watched) row.first.reset();
            state.scratch.catalog = identity;
        }
        if (!modules) {
            gui::label(ui, texts.lookup("This saved instrument has no modular signal catalog."));
        } else {
            choose_module(ui, *modules, sel);
        }
        // Runs even without a catalog, so Close and the status remain available.
        controls(ui, modules);
    }

    void choose_module(gui::Ui& ui, const SignalCatalog& modules, SignalSelection& sel) {
        // Saved sources and hosts pick the module inside this window; otherwise the selection
        // follows the module selected in the design.
        const bool chosen_here = context.saved_source || context.in_host;
        if (chosen_here) {
            // Comes before the module list is drawn, so the list and the lookup below work on the
            // corrected selection.
            correct_selection(sel, modules);
            signals_module_catalog(ui, modules, sel, elements);
        } else {
            workbench::update_watched_parameter(sel, context.design, context.selected_module.has_value(),
                                                context.selected_module.value_or(0));
        }
        const SignalModule* module = sel.has_module ? modules.find(sel.module) : nullptr;
        if (!sel.parameter_mode()) {
            if (module) output_boxes(ui, texts, *module, sel, elements);
        } else if (chosen_here) {
            if (module) parameter_list(ui, texts, *module, sel, state.notice, elements);
        } else {
            gui::label(ui, texts.lookup("Use Watch beside any parameter; watching does not edit the design."));
        }
        // Does not depend on a module being selected, so watched parameters can be removed without
        // one.
        if (sel.parameter_mode()) watched_rows(ui, modules, sel, state.scratch, elements);
    }

    void controls(gui::Ui& ui, const SignalCatalog* modules) {
        // Computed after the rows above have made their edits, so the comparisons below use this
        // frame's selection.
        const std::optional<ProbeSlots> slots = workbench::selection_slots(selection(), true);
        const std::optional<std::uint64_t> identity =
            modules ? std::optional<std::uint64_t>(modules->identity) : std::nullopt;
        const SignalsObservation& live = context.observation;
        // A frozen copy of another source, design generation, selection or catalog is dropped.
        const bool other_generation = state.frozen && state.frozen->frame && live.frame &&
                                      state.frozen->frame->generation != live.frame->generation;
        if (state.frozen && (state.frozen->source != live.source || state.frozen->slots != slots ||
                             state.frozen->catalog != identity || other_generation)) {
            state.frozen.reset();
        }
        // Right after a selection change the observation may still answer the previous slots or
        // catalog; such a reading must not be frozen as if it belonged to the new selection.
        const bool belongs = live.slots == slots && live.catalog == identity;
        // An existing freeze keeps the box enabled whatever the live status, so it can always be
        // released.
        const bool can_freeze =
            state.frozen.has_value() || (live.status.kind == ObservationStatus::FrameReady && live.frame && belongs);
        ui.horizontal([&](gui::Ui& row) {
            bool frozen = state.frozen.has_value();
            const gui::Response freeze = row.add_enabled_ui(
                can_freeze, [&](gui::Ui& in) { return gui::checkbox(in, frozen, "Freeze display"); });
            elements.record("signals-freeze", freeze);
            // Copies the whole observation at the moment of ticking. The check for an existing
            // copy keeps later frames, where the box is still ticked, from overwriting it with
            // newer readings.
            if (frozen && !state.frozen && can_freeze) state.frozen = live;
            if (!frozen) state.frozen.reset();
            const gui::Response close = gui::button(row, ui::app_text(row.ctx(), "Close"));
            elements.record("signals-close", close);
            if (close.clicked()) state.open = false;
        });
        if (!state.notice.empty()) gui::label(ui, state.notice);
        // Completion counts only for a saved source whose progress is known and whose source part
        // has finished.
        const bool complete =
            live.saved && live.saved->progress && live.saved->progress->source_complete && context.saved_source;
        const DisplayInputs in{slots,    live,     state.frozen ? &*state.frozen : nullptr,
                               identity, complete, context.in_host};
        // Stands in when there is no catalog, so the status code can take a reference; names are
        // then made without a module kind.
        static const SignalCatalog kEmpty;
        live_signals_status(ui, in, modules ? *modules : kEmpty, state.scratch, elements);
    }
};

}  // namespace

// Call once per frame, also while the window is closed, since stale frozen values are released
// before the open check. The result is the set of slots to observe next; it is empty when the
// window is closed or was closed during this frame.
std::optional<ProbeSlots> live_signals_panel(gui::Context& ctx, const LiveSignalsContext& context,
                                             LiveSignalsState& state, NamedElementList& elements) {
    if (state.design_identity != context.design_identity) {
        // Just the saved selection is tied to the design it came from; the live selection survives
        // a design change, while a frozen reading is dropped in both cases.
        if (context.saved_source) {
            state.saved = SignalSelection{};
            state.notice.clear();
        }
        state.frozen.reset();
        state.design_identity = context.design_identity;
    }
    // A new generation of the observed source releases Freeze: the frozen
    // values belong to a design that no longer plays.
    const SignalsObservation& current = context.observation;
    if (state.frozen && state.frozen->frame && current.frame &&
        state.frozen->frame->generation != current.frame->generation) {
        state.frozen.reset();
    }
    // A host selection is taken once per marker, only while the window is open, and no longer
    // after user_changed is set, so it does not replace choices made here.
    if (context.in_host && state.open && !state.user_changed && context.host_selection &&
        state.host_marker != context.host_selection->marker) {
        take_host_selection(state.live, *context.host_selection, context.catalog);
        state.host_marker = context.host_selection->marker;
    }
    if (!state.open) return std::nullopt;

    SignalSelection& selection = context.saved_source ? state.saved : state.live;
    // Taken after the host selection is adopted, so that adoption does not count as a change when
    // compared with the slots after drawing.
    const std::optional<ProbeSlots> before = workbench::selection_slots(selection, true);
    const gui::Rect area = context.area;
    // Leaves 16 units free but never goes under the minimum: a 720 high area gives 704, and a 150
    // high one gives 180.
    const float height = std::max(area.height() - 16.0f, 180.0f);
    const float max_width = std::max(area.width() - 16.0f, 220.0f);
    Body body{context, state, elements, workbench::app_catalog(ctx)};
    // The window's own close control writes to this copy while the Close button clears state.open,
    // and merging them afterwards lets either one close the window.
    bool open = state.open;
    const auto shown = gui::Window(gui::id_of("live-signals"), ui::app_key_text(ctx, "view.signals"))
                           .default_pos({area.min.x + 28.0f, area.min.y + 24.0f})
                           .default_size({500.0f, height})
                           .min_size({220.0f, 180.0f})
                           .max_size({max_width, height})
                           .constrain_to(area)
                           .open(&open)
                           .show(ctx, [&](gui::Ui& inner) {
                               const auto scrolled = gui::ScrollArea::vertical()
                                                         .id(gui::id_of("live-signals-body"))
                                                         .auto_shrink(false)
                                                         .show(inner, [&](gui::Ui& contents) { body.show(contents); });
                               // The body's visible part: what a driver scrolls to reach a row
                               // below the window's edge (a module with many outputs pushes the
                               // control row down).
                               elements.record_rect("signals-viewport", scrolled.id, scrolled.inner_rect);
                           });
    if (shown) elements.record("signals-panel", shown->response);
    if (!open) state.open = false;
    const std::optional<ProbeSlots> after = workbench::selection_slots(selection, true);
    // Compares the resulting slots rather than clicks, so an edit that leaves the slots equal does
    // not stop later host selections from being taken.
    if (context.in_host && state.host_marker && after != before) state.user_changed = true;
    // Checked again because the window may have been closed while it was drawn, and a closed
    // window asks for no slots.
    if (!state.open) return std::nullopt;
    return after;
}

}  // namespace orrin::vale::views
