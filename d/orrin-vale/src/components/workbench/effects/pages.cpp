/*
 * Draws the details of one output effect and turns its structural choices into queued edits.
 * effect_details_panel settles the page state, finds the node of the open slot and sets up the
 * scroll area. effect_page picks what is shown for a node's kind: the harmonic drive page, a
 * dedicated page, or the generic parameter rows followed by the structural choices. These pages
 * share the page state and the panel output, which collects actions and named elements. Changing a
 * structural setting replaces the node under its old id.
 */
#include "orrin/vale/workbench/effects/pages.hpp"
#include "orrin/vale/workbench/panels/view_routines.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/parameter_control.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/kit/components/segmented_control.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/workbench/effects/dedicated.hpp"
#include "orrin/vale/workbench/effects/plots.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
using fx::EffectKindCode;
using fx::EffectParameter;
using ulvar::kit::Catalog;
using ulvar::kit::MessageArg;
using ulvar::kit::catalog_format::format_message;

namespace {

constexpr std::string_view kDriveCrossoverCaption =
    "Crossover response before saturation. The bands sum at unity gain.";
// The names serve as catalog keys and element names, and their position is the mode's numeric
// value, so reordering them would give a pick the wrong mode. The same holds for kClipModeNames.
constexpr std::array<std::string_view, 5> kEqualizerModeNames = {"Peak", "LowShelf", "HighShelf", "Lowpass",
                                                                 "Highpass"};
constexpr std::array<std::string_view, 4> kClipModeNames = {"Cubic", "Tanh", "Hard", "Asymmetric"};

// The dynamic equalizer's section of a key.
std::size_t equalizer_section_of(EffectParameter key) noexcept {
    // Compared with the section open in the page state. Keys not listed fall into section 0, so a
    // new parameter shows up there unless it gets a case.
    switch (key) {
        case EffectParameter::ThresholdDb:
        case EffectParameter::Ratio:
        case EffectParameter::AttackMs:
        case EffectParameter::ReleaseMs:
        case EffectParameter::KneeDb: return 1;
        case EffectParameter::DetectorMs:
        case EffectParameter::StereoLink:
        case EffectParameter::ListenKey:
        case EffectParameter::RmsBlend: return 2;
        default: return 0;
    }
}

// The limiter's heading before a key's row; empty for none.
std::string_view limiter_heading(EffectParameter key) noexcept {
    // A heading goes directly above the row of one key, so it titles the right rows only as long
    // as the descriptors keep their order.
    switch (key) {
        case EffectParameter::InputTrimDb: return "Input and ceiling";
        case EffectParameter::ReleaseMs: return "Gain envelope";
        case EffectParameter::StereoLink: return "Stereo linking";
        default: return {};
    }
}

// with_structural_kind keeps the id, so references to the node by id still match after the
// replacement.
void replace_structure(const EffectDesign& design, const fx::EffectNodeSpec& node, const fx::EffectKind& kind,
                       std::string_view label, PanelOutput& output) {
    push_effect_edit_action(design.design, output.actions, label,
                            {sound_design::effect_edits::ReplaceNode{with_structural_kind(node, kind)}});
}

std::vector<std::string> owned_texts(std::span<const std::string_view> texts) { return {texts.begin(), texts.end()}; }

// The descriptor of `key` with a page's own short label.
const fx::EffectParameterDescriptor* descriptor_of(const std::vector<fx::EffectParameterDescriptor>& descriptors,
                                                   EffectParameter key) noexcept {
    // The pointer leads into the caller's vector and lasts only as long as that stays unchanged;
    // null means the list has no such parameter.
    const auto found = std::ranges::find_if(descriptors, [&](const auto& d) { return d.parameter == key; });
    return found == descriptors.end() ? nullptr : &*found;
}

// The label replaces the descriptor's own one in harmonic_drive_page, where the open tab already
// names the band.
struct DriveRow {
    EffectParameter key;
    std::string_view label;
};

}  // namespace

// Rates from 8000 to 384000 are kept, both ends included, and others become 48000: 44100 stays,
// 4000 is replaced. NaN fails the comparison and takes the fallback too.
float drive_page_rate(float sample_rate) noexcept {
    return sample_rate >= 8000.0f && sample_rate <= 384000.0f ? sample_rate : 48000.0f;
}

// Draws a combo box and returns the index that was newly picked. names form the element ids and
// texts the shown words; both are read with one index, so texts must be at least as long as names.
// current may lie past the end, which marks no row and makes a pick count as a change.
std::optional<std::size_t> named_choice_box(gui::Ui& ui, const Catalog& catalog, std::string_view element,
                                            std::string_view closed, std::size_t current,
                                            std::span<const std::string> names, std::span<const std::string> texts,
                                            PanelOutput& output, std::optional<float> width,
                                            std::optional<gui::Id> box_id, std::string_view hover) {
    const gui::Id id = box_id.value_or(gui::id_of(element));
    std::optional<std::size_t> picked;
    std::string entry_id;
    gui::Response r = gui::combo_box(
        ui, {.id = id, .label = closed, .width = width, .selected_text = closed}, [&](gui::ComboList& list) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                const gui::Response row = gui::selectable(list.ui(), i == current, catalog.lookup(texts[i]));
                entry_id.assign(element).append(":").append(names[i]);
                output.elements.record(entry_id, row);
                if (row.clicked()) picked = i;
            }
        });
    // Closing waits until the list has been drawn, and the popup id is derived from the same id
    // the box was given.
    if (picked) gui::popup::close(ui.ctx(), gui::ComboBox::popup_id(id));
    if (!hover.empty()) gui::on_hover_text(ui, r, hover);
    output.elements.record(element, r);
    if (picked && *picked != current) return picked;
    return std::nullopt;
}

// Builds a node of the new kind with the same id and inputs. A stored value survives only if the
// new kind lists its parameter; the rest are dropped, and parameters new to the kind get no stored
// value here.
fx::EffectNodeSpec with_structural_kind(const fx::EffectNodeSpec& node, const fx::EffectKind& kind) {
    fx::EffectNodeSpec replaced(node.id, kind);
    replaced.inputs = node.inputs;
    const std::vector<fx::EffectParameterDescriptor> valid = fx::effect_parameter_descriptors(kind);
    for (const auto& [key, value] : node.parameters) {
        if (descriptor_of(valid, key)) replaced.parameters.emplace(key, value);
    }
    return replaced;
}

// Offers the settings that belong to the effect's kind rather than to its parameters. The cases
// read the present setting out of the kind and queue a node replacement when it changes; kinds
// without a case draw nothing.
void effect_choice_rows(gui::Ui& ui, EffectPageState& state, const EffectDesign& design, const fx::EffectNodeSpec& node,
                        bool editable, PanelOutput& output) {
    const Catalog catalog = app_catalog(ui.ctx());
    const fx::EffectKind& kind = node.kind;
    ui.add_enabled_ui(editable && !design.locked, [&](gui::Ui& inner) {
        switch (kind.code()) {
            case EffectKindCode::Equalizer: {
                const auto mode = static_cast<std::size_t>(kind.equalizer_mode());
                const std::vector<std::string> names = owned_texts(kEqualizerModeNames);
                const std::string closed =
                    mode < names.size() ? std::string(catalog.lookup(names[mode])) : fmt::format("{}", mode);
                if (const auto picked =
                        named_choice_box(inner, catalog, "effect-eq-mode", closed, mode, names, names, output)) {
                    replace_structure(design, node, fx::EffectKind::equalizer(static_cast<fx::EqualizerMode>(*picked)),
                                      kEqualizerModeLabel, output);
                }
                break;
            }
            case EffectKindCode::SoftClipper: {
                const auto mode = static_cast<std::size_t>(kind.soft_clipper_mode());
                const std::vector<std::string> names = owned_texts(kClipModeNames);
                const std::string closed =
                    mode < names.size() ? std::string(catalog.lookup(names[mode])) : fmt::format("{}", mode);
                if (const auto picked =
                        named_choice_box(inner, catalog, "effect-clip-mode", closed, mode, names, names, output)) {
                    replace_structure(design, node,
                                      fx::EffectKind::soft_clipper(static_cast<fx::SoftClipperMode>(*picked)),
                                      kClippingModeLabel, output);
                }
                break;
            }
            case EffectKindCode::Phaser: {
                std::vector<std::string> names;
                std::vector<std::string> texts;
                // Eleven entries, for 2 to 12 stages, so the index is the stage count minus 2: 6
                // stages sit at index 4, and picking index 4 gives 6 back.
                for (std::uint32_t count = 2; count <= 12; ++count) {
                    const std::string n = fmt::format("{}", count);
                    const MessageArg args[] = {{"count", n}};
                    names.push_back(n);
                    texts.push_back(format_message(catalog.lookup("{count} stages"), args));
                }
                const std::string current = fmt::format("{}", kind.stages());
                const MessageArg args[] = {{"count", current}};
                const std::string closed = format_message(catalog.lookup("{count} stages"), args);
                // Below 2 the subtraction would leave the range, so names.size() is used, an index
                // that marks no row.
                const std::size_t index = kind.stages() >= 2 ? kind.stages() - 2 : names.size();
                if (const auto picked =
                        named_choice_box(inner, catalog, "effect-phaser-stages", closed, index, names, texts, output)) {
                    replace_structure(design, node, fx::EffectKind::phaser(static_cast<std::uint32_t>(*picked + 2)),
                                      kPhaserStagesLabel, output);
                }
                break;
            }
            case EffectKindCode::Echo: {
                gui::label(inner, catalog.lookup("Maximum delay capacity (ms)"));
                float capacity = kind.maximum_delay_ms();
                const float before = capacity;
                number_field(inner, state.field_drafts, state.generation, {"effect-delay-capacity", node.id, {}},
                             capacity, NumberFieldSettings::effect_capacity(1.0, 5000.0), output.elements);
                // The field writes into capacity, so comparing it with the value read before the
                // call detects an edit. NaN differs from the old value as well, and isfinite keeps
                // it out of the kind.
                if (capacity != before && std::isfinite(capacity)) {
                    replace_structure(design, node, fx::EffectKind::echo(capacity), kEchoCapacityLabel, output);
                }
                break;
            }
            default: break;
        }
    });
}

void effect_generic_rows(gui::Ui& ui, const EffectPageArgs& args) {
    const Catalog catalog = app_catalog(ui.ctx());
    const EffectKindCode kind = args.node.kind.code();
    // The list of the kind drawn last is kept, so a settled page builds none.
    thread_local std::optional<fx::EffectKind> listed;
    thread_local std::vector<fx::EffectParameterDescriptor> descriptors;
    // The descriptors are built again only when the kind differs from the one drawn last. The
    // comparison takes the whole kind, not just its code, since structural settings are part of
    // it.
    if (listed != args.node.kind) {
        descriptors = fx::effect_parameter_descriptors(args.node.kind);
        listed = args.node.kind;
    }
    for (const fx::EffectParameterDescriptor& d : descriptors) {
        if (kind == EffectKindCode::DynamicEqualizer) {
            if (equalizer_section_of(d.parameter) != args.state.equalizer_section) continue;
        } else if (kind == EffectKindCode::TruePeakLimiter) {
            if (const std::string_view heading = limiter_heading(d.parameter); !heading.empty()) {
                ui.add_space(4.0f);
                gui::label(ui, catalog.lookup(heading), {.text_style = gui::TextStyle::Heading});
            }
        }
        effect_parameter_row(ui, args.design, args.state, args.node, d, args.output, args.sample_rate, args.editable);
        const bool tight = kind == EffectKindCode::DynamicEqualizer || kind == EffectKindCode::TruePeakLimiter;
        ui.add_space(tight ? 2.0f : 8.0f);
    }
}

void effect_page(gui::Ui& ui, const EffectPageArgs& args, const EffectPages& pages) {
    const Catalog catalog = app_catalog(ui.ctx());
    const EffectKindCode kind = args.node.kind.code();
    const auto k = static_cast<int>(kind);
    // The range is tested on the numeric code, so renumbering the enumeration would change which
    // pages get the tighter spacing.
    if (k >= 25 && k <= 30 && ui.available_width() < 340.0f) {
        ui.set_item_spacing({4.0f, 4.0f});
    }
    // Harmonic drive draws its own title and latency line, so it has to branch off before the
    // shared ones below.
    if (kind == EffectKindCode::HarmonicDrive) {
        harmonic_drive_page(ui, args, pages);
        return;
    }
    const OutputEffectSlot slot{kind == EffectKindCode::Input ? std::nullopt
                                                              : std::optional<fx::EffectKind>(args.node.kind)};
    output_effect_slot_title(ui, slot, args.node.id);
    if (kind == EffectKindCode::Input) {
        gui::label(ui, catalog.lookup(kInputNodeText));
        return;
    }
    effect_latency_line(ui, effect_page_latency(args.node.kind), args.sample_rate, false);
    static const EffectPages kBuiltIn = dedicated_effect_pages();
    const auto kind_slot = static_cast<std::size_t>(kind);
    // A page handed in by the caller wins for its kind; an empty entry falls back to the built-in
    // table, which is made once on first use.
    const DedicatedEffectPage dedicated =
        pages.dedicated[kind_slot] ? pages.dedicated[kind_slot] : kBuiltIn.dedicated[kind_slot];
    if (dedicated) {
        dedicated(ui, args);
        // A dedicated page normally takes the place of the rows below. The dynamic equalizer goes
        // on instead and gets the rows of its open section.
        switch (kind) {
            case EffectKindCode::DynamicEqualizer: break;  // its rows follow
            default: return;
        }
    }
    effect_generic_rows(ui, args);
    effect_choice_rows(ui, args.state, args.design, args.node, args.editable, args.output);
}

// Default plot of harmonic_drive_page, used when the caller's pages carry none. For band 0 the
// flag passed ahead of the band is false.
void plain_crossover_plot(gui::Ui& ui, float sample_rate, double low_hz, double high_hz, int band, float height) {
    paint_eq_response(sample_rate, low_hz, high_hz, height, ui, band != 0, band,
                      app_catalog(ui.ctx()).lookup(kDriveCrossoverCaption));
}

// Shows the title, latency and monitor, then the tabs, the crossover plot and the rows of the open
// tab. Rate, descriptors and node are settled first, because the plot, the monitor text and the
// rows all depend on them.
void harmonic_drive_page(gui::Ui& ui, const EffectPageArgs& args, const EffectPages& pages) {
    const Catalog catalog = app_catalog(ui.ctx());
    const float rate = drive_page_rate(args.sample_rate);
    // When no descriptors can be had at this rate, nothing is drawn, not even the title.
    auto descriptors = fx::effect_parameter_descriptors_at_rate(args.node.kind, rate);
    if (!descriptors) return;
    const fx::EffectNodeSpec* found = args.design.find(args.node.id);
    // The design's own node is preferred; the one passed in serves when the design does not find
    // the id.
    const fx::EffectNodeSpec& node = found ? *found : args.node;
    const auto value_of = [&](EffectParameter key) {
        const fx::EffectParameterDescriptor* d = descriptor_of(*descriptors, key);
        // The stored value comes first, then the descriptor's default, and 0.0 when the kind does
        // not list the parameter.
        return node.parameter_value(key).value_or(d ? d->default_value : 0.0);
    };
    const std::string_view monitor = drive_monitor_text(value_of(EffectParameter::DriveMonitor));
    const bool compact = ui.available_width() < 340.0f;

    const auto monitor_line = [&](gui::Ui& row) {
        // On a narrow page an active monitor takes the place of the latency line; in the other
        // cases the latency is drawn.
        if (!(compact && !monitor.empty())) {
            effect_latency_line(row, effect_page_latency(node.kind), rate, compact);
        }
        if (monitor.empty()) return;
        gui::Response r = gui::label(row, catalog.lookup(monitor), {.color = gui::Color32::rgb(0xef, 0x6c, 0x42)});
        if (r.hovered) {
            const MessageArg a[] = {{"signal", catalog.lookup(monitor)}};
            gui::on_hover_text(row, r, format_message(catalog.lookup("Monitoring \u00B7 {signal}"), a));
        }
        args.output.elements.record_owned(fmt::format("effect-drive-monitor:{}", node.id), r);
    };
    ui.horizontal([&](gui::Ui& row) {
        output_effect_slot_title(row, {node.kind}, node.id);
        // A narrow page puts this line beside the title, a wide one gives it a row of its own.
        if (compact) monitor_line(row);
    });
    if (!compact) ui.horizontal(monitor_line);

    const std::string_view tab_keys[] = {"Bands", "Low", "Mid", "High", "Output"};
    ulvar::kit::Segment segments[5];
    for (std::size_t i = 0; i < 5; ++i) segments[i].label = catalog.lookup(tab_keys[i]);
    // A stored tab above 4 opens the last one. The comparison after the control then differs too,
    // so the clamped value is written back.
    std::size_t tab = std::min<std::size_t>(args.state.drive_tab, 4);
    const gui::Response tabs = ulvar::kit::segmented_control(
        ui, {.width = ui.available_width(), .id_salt = gui::salt("harmonic-drive-page", node.id)}, tab, segments);
    args.output.elements.record("effect-drive-pages", tabs);
    if (tab != args.state.drive_tab) {
        args.state.drive_tab = tab;
        // The rows change with the tab, so a gesture begun on one of the old rows is ended here.
        args.state.finish_gesture(args.output.actions);
    }

    // Tabs 1 to 3 pass on their own number as the band; the first and last tabs, 0 and 4, give
    // band 0.
    const int band = tab >= 1 && tab <= 3 ? static_cast<int>(tab) : 0;
    const float plot_height = compact ? 42.0f : 76.0f;
    // The rectangle is read after the caption is drawn, so the recorded area covers both the plot
    // and its caption.
    const gui::Rect plot = ui.vertical([&](gui::Ui& inner) {
        const CrossoverPlot draw = pages.crossover_plot ? pages.crossover_plot : plain_crossover_plot;
        draw(inner, rate, value_of(EffectParameter::LowCrossoverHz), value_of(EffectParameter::HighCrossoverHz), band,
             plot_height);
        gui::label(inner, catalog.lookup(kDriveCrossoverCaption), {.text_style = gui::TextStyle::Small});
        return inner.min_rect();
    });
    args.output.elements.record_rect("effect-drive-response",
                                     gui::id_of(std::string_view("effect-drive-response"), node.id), plot);

    static constexpr DriveRow kBands[] = {{EffectParameter::LowCrossoverHz, "Low crossover"},
                                          {EffectParameter::HighCrossoverHz, "High crossover"},
                                          {EffectParameter::DriveMonitor, "Drive monitor"}};
    static constexpr DriveRow kLow[] = {{EffectParameter::LowDriveDb, "Drive"},
                                        {EffectParameter::LowDriveCurve, "Curve"},
                                        {EffectParameter::LowDriveMix, "Band mix"},
                                        {EffectParameter::LowDriveLevelDb, "Band level"},
                                        {EffectParameter::LowTransientProtect, "Transient protection"}};
    static constexpr DriveRow kMid[] = {{EffectParameter::MidDriveDb, "Drive"},
                                        {EffectParameter::MidDriveCurve, "Curve"},
                                        {EffectParameter::MidDriveMix, "Band mix"},
                                        {EffectParameter::MidDriveLevelDb, "Band level"},
                                        {EffectParameter::MidTransientProtect, "Transient protection"}};
    static constexpr DriveRow kHigh[] = {{EffectParameter::HighDriveDb, "Drive"},
                                         {EffectParameter::HighDriveCurve, "Curve"},
                                         {EffectParameter::HighDriveMix, "Band mix"},
                                         {EffectParameter::HighDriveLevelDb, "Band level"},
                                         {EffectParameter::HighTransientProtect, "Transient protection"}};
    static constexpr DriveRow kOutput[] = {{EffectParameter::Mix, "Parallel mix"},
                                           {EffectParameter::GainDb, "Output gain"},
                                           {EffectParameter::DriveCompensation, "Drive compensation"}};
    std::span<const DriveRow> rows;
    switch (tab) {
        case 0: rows = kBands; break;
        case 1: rows = kLow; break;
        case 2: rows = kMid; break;
        case 3: rows = kHigh; break;
        default: rows = kOutput; break;
    }
    for (const DriveRow& row : rows) {
        const fx::EffectParameterDescriptor* d = descriptor_of(*descriptors, row.key);
        if (!d) continue;
        // The label is changed on a copy, leaving the descriptor in the list as it was.
        fx::EffectParameterDescriptor shown = *d;
        shown.label = row.label;
        effect_parameter_row(ui, args.design, args.state, node, shown, args.output, rate, args.editable);
        ui.add_space(compact ? 1.0f : 3.0f);
    }
}

void effect_details_panel(gui::Ui& ui, const EffectDesign& design, EffectPageState& state, PanelOutput& output,
                          float sample_rate, const EffectPages& pages) {
    state.sync_baseline({design.design, nullptr, design.locked}, output.actions);
    // This comes before the node lookup, so a gesture is ended without window focus even when no
    // effect is open.
    if (!keyboard_record(ui.ctx()).window_focused) state.finish_gesture(output.actions);
    // An empty page slot and an id the design does not find both give null, and both lead to the
    // placeholder text.
    const fx::EffectNodeSpec* node = state.page_slot ? design.find(*state.page_slot) : nullptr;
    if (!node) {
        gui::label(ui, app_catalog(ui.ctx()).lookup(kSelectEffectPlaceholder));
        return;
    }
    const auto area = gui::ScrollArea::vertical()
                          .id(gui::id_of(std::string_view("effect-details"), node->id))
                          .auto_shrink(false, true)
                          .show(ui, [&](gui::Ui& inner) {
                              effect_details_body(inner, design, state, *node, output, sample_rate, pages);
                          });
    // Senses hover only, so laying it over the scroll area claims no clicks or drags meant for the
    // rows.
    const gui::Response pane = ui.interact(area.inner_rect, gui::child_id(ui.id(), "pane"), gui::Sense::hover());
    output.elements.record("effect-details-panel", pane);
}

}  // namespace orrin::vale::workbench
