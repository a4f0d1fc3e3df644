// The edit controller's services to its plug views on the host UI thread: the
// preflight before every editor operation, the registry of live views and
// the list of retired ones whose clean-up is pending, a fingerprint of the
// parameter model, the host's current values laid over a sound the editor
// shows, the poke and the dirty mark in the host's project.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/plugin/interface/guard.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::plugin::controller {

class ControllerShared;

inline constexpr std::size_t kLiveViewLimit = 8;
inline constexpr std::string_view kViewRegistryLock = "view registry lock";
inline constexpr std::string_view kRetiredViewLock = "retired view lock";

// The view side of these services: a real plug view, or a double in tests.
class RegisteredView {
public:
    virtual ~RegisteredView() = default;
    virtual std::uint64_t view_number() const = 0;
    virtual bool attached() const = 0;
    virtual bool watching() const = 0;
    // A strong reference to the view, kept while its clean-up is pending.
    virtual std::shared_ptr<void> keep() = 0;
    // Its clean-up may run now (nothing of it is attached any more).
    virtual bool can_let_go() = 0;
    virtual Status<std::string> clean_up() = 0;
    virtual void forced_clean_up() = 0;
};

struct RetiredView {
    std::shared_ptr<RegisteredView> view;
    std::shared_ptr<void> keep;
};

struct ViewServices {
    PoisonLock<std::vector<std::weak_ptr<RegisteredView>>> registry{kViewRegistryLock};
    PoisonLock<std::vector<RetiredView>> retired{kRetiredViewLock};
    std::atomic<bool> preflight_running{false};
    std::atomic<bool> watch_refresh_pending{false};
};

// Initialized, on the host UI thread, then the retired views' clean-ups; a
// nested call (a clean-up re-entering the controller) succeeds at once.
Status<std::string> preflight(ControllerShared& shared);

// False for a ninth live view or a poisoned registry.
bool register_view(ControllerShared& shared, const std::shared_ptr<RegisteredView>& view);
void retire_view(ControllerShared& shared, const std::shared_ptr<RegisteredView>& view);
void unretire_view(ControllerShared& shared, const RegisteredView& view);
void retire_all_views(ControllerShared& shared);

// The attached and watching registered views, in registry order.
std::vector<std::shared_ptr<RegisteredView>> live_view_objects(ControllerShared& shared);
std::vector<std::uint64_t> live_views(ControllerShared& shared);
// The view numbers of every attached view, watching or not.
std::vector<std::uint64_t> attached_views(ControllerShared& shared);

// SipHash-1-3 (zero key) over the model generation, the document identity,
// the edited flags, the slot values and the output effects' size; the
// generation alone when the model lock is poisoned.
std::uint64_t model_fingerprint(ControllerShared& shared);
// The editor's sound made to match what the host plays: the model's global
// controls, node parameters and macro values, then the host-edited slots'
// values.
synth::Patch overlay_host_values(ControllerShared& shared, synth::Patch patch);
// The same for the output effects: the model's node values, then the
// host-edited effect slots'.
fx::EffectDocument overlay_host_values(ControllerShared& shared, fx::EffectDocument document);
Result<synth_host::CompiledPatchHandle, std::string> compiled_program(ControllerShared& shared);

// A live-signal refresh is wanted.
void poke(ControllerShared& shared);
// The host's project is marked changed; failures are ignored.
void mark_dirty(ControllerShared& shared);

}  // namespace orrin::plugin::controller
