// A view coordinator against a real processor and controller paired through
// the kit, opened (the first snapshot answered) and detached, so that no poll
// is due: the state the coordinator benchmarks start from.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>

#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/processor/processor.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"

namespace orrin::plugin::bench {

namespace host = orrin::plugin::testing::host;
namespace co = orrin::plugin::coordinator;

// A static_cast from void* keeps the address unchanged, so T must be exactly the interface that
// the pointer was obtained for.
template <class T>
inline T* abi(void* p) {
    return static_cast<T*>(p);
}

struct Paired {
    Paired() {
        auto processor = create_default_processor();
        auto controller = controller::create_edit_controller();
        if (!processor || !controller) std::abort();
        block = processor.value();
        // An interface pointer is the address of a slot that holds a table pointer, so slot 0
        // serves as IComponent and slot 3 as IConnectionPoint. Neither cast adds a reference:
        // component carries the block's own, and processor_point is never released.
        component = reinterpret_cast<host::IComponent*>(&block->tables[0]);
        processor_point = reinterpret_cast<host::IConnectionPoint*>(&block->tables[3]);
        edit = reinterpret_cast<host::IEditController*>(*controller);
        shared = controller::controller_shared(*controller);
        void* point = nullptr;
        // Unlike the processor's point, this one comes from a query that adds a reference, which
        // the destructor releases.
        if (edit->queryInterface(reinterpret_cast<const char*>(host::uid::IConnectionPoint), &point) != host::kResultOk)
            std::abort();
        controller_point = abi<host::IConnectionPoint>(point);
        auto* context = static_cast<host::FUnknown*>(static_cast<host::IHostApplication*>(&app));
        // The short-circuit keeps the order: both sides are initialised before either is
        // connected, and each is then connected to the other.
        if (component->initialize(context) != host::kResultOk || edit->initialize(context) != host::kResultOk ||
            processor_point->connect(controller_point) != host::kResultOk ||
            controller_point->connect(processor_point) != host::kResultOk)
            std::abort();
        // Opened: the first snapshot answered, no poll due.
        c.detached = true;
        // Time is simulated: each pass moves now on by 40 ms without sleeping, so eight passes
        // span 320 ms. The loop ends early once a session exists and no request is in flight; the
        // check after it catches running out of passes.
        for (int i = 0; i < 8 && !(c.session && !c.in_flight); ++i) {
            now += std::chrono::milliseconds(40);
            if (!c.tick(*shared, now)) std::abort();
        }
        if (!c.session || c.in_flight) std::abort();
    }
    // The destructor releases raw interface pointers, so a copy would release them twice.
    Paired(const Paired&) = delete;
    Paired& operator=(const Paired&) = delete;
    // Undoes the constructor in reverse: disconnect, terminate, then release. The shared state is
    // let go before the controller.
    ~Paired() {
        controller_point->disconnect(processor_point);
        processor_point->disconnect(controller_point);
        edit->terminate();
        component->terminate();
        controller_point->release();
        shared.reset();
        edit->release();
        component->release();
    }

    testing::HostApplication app;
    ProcessorObject::Block* block = nullptr;
    host::IComponent* component = nullptr;
    host::IConnectionPoint* processor_point = nullptr;
    host::IEditController* edit = nullptr;
    host::IConnectionPoint* controller_point = nullptr;
    std::shared_ptr<controller::ControllerShared> shared;
    co::ViewCoordinator c;
    co::Instant now = co::Clock::now();
};

}  // namespace orrin::plugin::bench
