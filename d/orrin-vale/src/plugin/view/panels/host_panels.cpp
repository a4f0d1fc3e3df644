/*
 * Draws the host status, reload, import and automation parts of a plugin window, and keeps the
 * record of which panes watch signals. The drawing functions keep no state: they take their data
 * as arguments, and clicks on the strip and reload button go back to the caller as return values.
 * The watch functions share one WatchRegistry, in which all registered panes have a single
 * selection. Changes to its panes or taps go through a revision step that can fail, so errors must
 * be passed on. watch_toggle drops departed panes before it considers a request, while watch_view
 * only reads.
 */
#include "orrin/plugin/view/panels/host_panels.hpp"

#include <algorithm>
#include <charconv>

#include "orrin/plugin/bridge/transport.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::plugin::view::panels {

namespace gui = ulvar::gui;

std::string host_rate_text(const PanelTexts& texts, std::optional<double> rate) {
    if (!rate) return std::string(texts.key("host.rate_unavailable"));
    // Fixed notation without a precision is the shortest text that reads back.
    char digits[512];
    // Fixed notation never switches to an exponent, so 44100.0 gives "44100" and 44100.5 gives
    // "44100.5". Very large or tiny doubles need over 300 characters this way, which is why the
    // buffer is so big. If conversion fails, the number becomes empty text.
    const auto written = std::to_chars(digits, digits + sizeof digits, *rate, std::chars_format::fixed);
    const std::string_view number(digits,
                                  written.ec == std::errc{} ? static_cast<std::size_t>(written.ptr - digits) : 0);
    std::string text(texts.key("host.rate"));
    // The 6 is the length of "{rate}". Only the first occurrence is replaced, and a text without
    // the placeholder is returned unchanged.
    if (const auto at = text.find("{rate}"); at != std::string::npos) text.replace(at, 6, number);
    return text;
}

bool host_status_strip(gui::Ui& ui, const PanelTexts& texts, const HostStatusStrip& strip,
                       vale::workbench::NamedElementList* elements, gui::Response* shown_row) {
    const std::string_view label =
        strip.stop_unconfirmed ? texts.key("host.stop_unconfirmed") : texts.text(strip.status);
    const std::string_view detail =
        strip.stop_unconfirmed ? texts.key("host.stop_unconfirmed_help") : texts.text(strip.status);
    const std::string rate = host_rate_text(texts, strip.rate);
    gui::LabelOptions style{.sense = gui::Sense::click_only()};
    if (strip.stop_unconfirmed) style.color = ui.style().visuals.warn_fg_color;
    auto row = ui.horizontal([&](gui::Ui& line) {
        // Each label senses clicks itself, and their responses are merged, so a click on the
        // status, detail or rate counts as a click on the strip.
        gui::Response shown = gui::label(line, label, style);
        // Normally both are the status message; the detail shows when it adds something.
        if (detail != label) shown = shown.union_with(gui::label(line, detail, style));
        return shown.union_with(gui::label(line, rate, {.sense = gui::Sense::click_only()}));
    });
    gui::Response response = row;
    gui::on_hover_text(ui, response, texts.key("host.actions_help"));
    if (elements != nullptr) elements->record("host-editor-status", response);
    if (shown_row != nullptr) *shown_row = response;
    // True only for a secondary click; a primary click can still be read by the caller through
    // shown_row.
    return response.clicked_by(gui::PointerButton::Secondary);
}

// Returns true when reload was clicked; the reload itself is left to the caller. A null elements
// list just skips the recording.
bool host_actions_menu(gui::Ui& ui, const PanelTexts& texts, vale::workbench::NamedElementList* elements) {
    gui::Response reload = gui::button(ui, texts.key("host.reload"));
    gui::on_hover_text(ui, reload, texts.key("host.reload_help"));
    if (elements != nullptr) elements->record("host-reload", reload);
    return reload.clicked();
}

namespace {

// Fails at the maximum instead of wrapping to 0, so a revision number is never reused for a
// different state.
Status<std::string> next_watch_revision(WatchRegistry& registry) {
    if (registry.revision == UINT64_MAX) return fail(std::string(kIdentitiesExhausted));
    ++registry.revision;
    return {};
}

bool holds_view(std::span<const std::uint64_t> views, std::uint64_t view) {
    return std::find(views.begin(), views.end(), view) != views.end();
}

}  // namespace

Status<std::string> watch_toggle(WatchRegistry& registry, std::uint64_t pane, const WatchRequest& request,
                                 const WatchContext& context) {
    // Runs even when the request is to stop watching: a pane is unregistered by being absent from
    // context.watching, not by want being false. It also frees slots before the pane limit is
    // tested below.
    ORRIN_TRY(refresh_watch_clients(registry, context.watching));
    if (!request.want || !holds_view(context.watching, pane)) return {};
    if (request.selection.source && request.other_track) return fail(std::string(kOneSynthesisTrack));
    if (!context.observation) return fail(std::string(kWaitingForSignalSource));
    if (!context.source_current) return fail(std::string(coordinator::kDocumentChanged));
    const bool registered = holds_view(registry.clients, pane);
    if (!registered && registry.clients.size() >= kMaxWatchPanes) return fail(std::string(kEightWatchPanes));
    // The first pane decides what all panes watch.
    const WatchSelection& wanted = !registry.active || request.force ? request.selection : registry.selection;
    // Example: while selection A is active, a new pane asking for B without force joins with A,
    // and B is ignored. With force, B replaces A for every pane. A registered pane that would
    // change nothing returns here, so the revision stays put.
    if (registered && wanted == registry.selection && registry.active) return {};
    // Taken before the pane and selection are written, so an exhausted counter leaves both as they
    // were.
    ORRIN_TRY(next_watch_revision(registry));
    if (!registered) registry.clients.push_back(pane);
    registry.selection = wanted;
    registry.active = true;
    return {};
}

Result<WatchRefresh, std::string> refresh_watch_clients(WatchRegistry& registry,
                                                        std::span<const std::uint64_t> watching) {
    WatchRefresh refresh;
    // Moves the remaining panes to the front in their existing order; the tail is cut off by the
    // erase below.
    const auto gone = std::remove_if(registry.clients.begin(), registry.clients.end(),
                                     [&](std::uint64_t view) { return !holds_view(watching, view); });
    if (gone != registry.clients.end()) {
        // One step covers the whole removal, however many panes left.
        ORRIN_TRY(next_watch_revision(registry));
        registry.clients.erase(gone, registry.clients.end());
        refresh.changed = true;
    }
    // When the last pane leaves, the selection is cleared too, so the next pane to register
    // chooses afresh. A registry that was already empty is not touched.
    if (registry.clients.empty() && refresh.changed) {
        registry.selection = WatchSelection{};
        registry.active = false;
    }
    refresh.none_watching = registry.clients.empty();
    if (registry.clients.size() > kMaxWatchPanes) return fail(std::string(kTooManyWatchClients));
    return refresh;
}

// Returns true if any tap was dropped, false if the registry is unchanged.
Result<bool, std::string> prune_watch_taps(WatchRegistry& registry, const TapCheck& check) {
    std::array<WatchTap, kWatchTaps> kept{};
    std::size_t count = 0;
    bool removed = false;
    for (const WatchTap& tap : registry.selection.taps) {
        bool stays = false;
        switch (tap.kind) {
            // This continues the for loop, so an empty slot is neither kept nor counted as
            // removed. Gaps alone therefore cause no rewrite: parameter, empty, output stays as it
            // is if both taps pass, but if the parameter fails, the output moves to slot 0.
            case WatchTap::Kind::Empty: continue;
            case WatchTap::Kind::Parameter: stays = check.parameter(tap.node, tap.first); break;
            case WatchTap::Kind::Output: stays = check.output(tap.node, tap.first, tap.second); break;
        }
        if (stays)
            kept[count++] = tap;
        else
            removed = true;
    }
    if (!removed) return false;
    ORRIN_TRY(next_watch_revision(registry));
    registry.selection.taps = kept;
    // With no taps left, the rest of the selection is reset as well; the registered panes and the
    // active flag stay.
    if (count == 0) registry.selection = WatchSelection{};
    return true;
}

WatchView watch_view(const WatchRegistry& registry, std::uint64_t pane, const std::optional<WatchSelection>& made_for) {
    WatchView view;
    view.registered = holds_view(registry.clients, pane);
    // A match counts as current even when the registry is inactive; the active flag only decides
    // between the other two statuses.
    if (made_for && *made_for == registry.selection)
        view.status = WatchViewStatus::Current;
    else
        view.status = registry.active ? WatchViewStatus::NotYetCurrent : WatchViewStatus::NothingSelected;
    return view;
}

void import_sections(gui::Ui& ui, const PanelTexts& texts, const ImportSections& sections,
                     vale::workbench::NamedElementList* elements) {
    const auto section = [&](std::string_view title, std::string_view id, std::string_view toggle, bool open,
                             FunctionRef<void(gui::Ui&)> body) {
        const auto shown =
            gui::CollapsingHeader(title).id(gui::id_of(id)).default_open(open).show(ui, [&](gui::Ui& inner) {
                body(inner);
            });
        if (elements != nullptr) {
            elements->record(toggle, shown.header);
            // Only the header's rectangle is recorded under the section id, not the area of the
            // body.
            elements->record_rect(id, gui::id_of(id), shown.header.rect);
        }
    };
    section(texts.text("Preview circuit"), "host-import-preview", "host-import-preview-toggle", true, sections.preview);
    // Starts open if something needs attention or there are many targets: 1024 does not trigger
    // it, 1025 does.
    section(texts.key("host.automation"), "host-import-automation", "host-import-automation-toggle",
            sections.automation_needs_attention || sections.bindable_targets > 1024, sections.automation);
}

void host_automation_summary(gui::Ui& ui, const PanelTexts& texts, const ImportSummary& summary,
                             FunctionRef<void(gui::Ui&)> choices) {
    namespace ha = plugin::panels::host_automation;
    // Passed on by pointer below, so it must stay alive until the draw call returns.
    ha::HostExposureView view;
    view.exposed = summary.exposed;
    view.hidden = summary.hidden;
    view.retired = summary.retired;
    view.unused_ids = summary.unused_ids;
    // Over the limit means more ids are required than remain unused: 5 required with 4 unused is
    // over, 4 with 4 is not. The summary carries no selection or pending edits, hence the fixed 0
    // and false.
    const ha::ExposureCounts counts{.required = summary.required,
                                    .selected = 0,
                                    .over_limit = summary.required > summary.unused_ids,
                                    .dirty = false};
    ha::draw_host_automation_summary(ui,
                                     ha::SummaryCaptures{.view = &view,
                                                         .texts = texts,
                                                         .counts = counts,
                                                         .host_changed = summary.host_changed,
                                                         .edits_locked = summary.edits_locked},
                                     choices);
}

}  // namespace orrin::plugin::view::panels
