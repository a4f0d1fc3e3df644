// Any f64 through the compact number form and every number-field formatter
// (a finite value's text reads back as the same value at its precision), and
// random key, text and pointer events through a number field of each kind of
// instance (a written value is finite and inside the instance's range).
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = orrin::ulvar::gui;

// Turns the first eight input bytes into one double for the text round trip, then spends the
// remaining bytes as user events on five number fields drawn in one panel. Each event gets a frame
// of its own, and the range checks sit inside the drawing callback, so they run after every field
// in every frame. A failed check aborts the process, which the fuzzer records as a crash. The
// harness is static and outlives an input, while the values, the field cache and the element list
// start fresh each time.
void require(bool holds) {
    if (!holds) std::abort();
}

// The text reads back as the value in the precision it was written in.
void reads_back(const std::string& text, double value, bool binary64) {
    // At single precision the expectation is the narrowed value: 0.1 has to come back as the float
    // nearest 0.1, widened again.
    const double expected = binary64 ? value : static_cast<double>(static_cast<float>(value));
    // Tested after narrowing, because a finite double such as 1e300 is infinite as a float and has
    // no text to compare.
    if (!std::isfinite(expected)) return;
    const auto again = ranged_text_check(-INFINITY, INFINITY, binary64, text);
    // Comparing bits keeps -0.0 and 0.0 apart, which == would call equal.
    require(again && std::bit_cast<std::uint64_t>(*again) == std::bit_cast<std::uint64_t>(expected));
}

void formats(double value) {
    for (const bool binary64 : {false, true}) reads_back(format_compact_number(value, binary64), value, binary64);
    std::string out;
    // The four integer formats only have to return for any double, NaN and huge values included;
    // their text is not read back.
    for (const auto format :
         {NumberFormat::DoubleDecimal, NumberFormat::SingleDecimal, NumberFormat::ShortestSingle,
          NumberFormat::ShortestDouble, NumberFormat::I32, NumberFormat::U8, NumberFormat::U16, NumberFormat::U64}) {
        format_number_field(format, value, out);
        if (format == NumberFormat::DoubleDecimal || format == NumberFormat::ShortestDouble)
            reads_back(out, value, true);
        if (format == NumberFormat::SingleDecimal || format == NumberFormat::ShortestSingle)
            reads_back(out, value, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    double value;
    std::memcpy(&value, data, 8);
    formats(value);

    // The rest drives one field of each kind.
    static gui::testing::Harness h({400, 200});
    const std::vector<NumberFieldSettings> settings = {
        NumberFieldSettings::tempo(), NumberFieldSettings::start_position(), NumberFieldSettings::plain_single(0, 100),
        NumberFieldSettings::ranged(false, -1, 1)};
    NumberFieldCache cache;
    NamedElementList elements;
    // The check below also runs when nothing was edited, so 1.0 has to lie inside all four ranges.
    std::vector<double> values(settings.size(), 1.0);
    std::uint8_t count = 4;
    const auto ui = [&](gui::Context& ctx) {
        elements.clear();
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            for (std::size_t i = 0; i < settings.size(); ++i) {
                number_field(u, cache, 1, {"field", i, {}}, values[i], settings[i], elements);
                require(std::isfinite(values[i]) && values[i] >= settings[i].minimum &&
                        values[i] <= settings[i].maximum);
            }
            number_field(u, cache, 1, {"count", std::nullopt, {}}, count, NumberFieldSettings::topology_count(16),
                         elements);
            require(count >= 1 && count <= 16);
        });
    };
    std::size_t i = 8;
    while (i < size) {
        std::vector<gui::Event> events;
        // One byte picks both the event and its position: 81 is a release (81 % 5 = 1) at x = 10,
        // y = 40. As 40 is a multiple of 5, presses land only on x = 0, 50, ... 350.
        const std::uint8_t op = data[i++];
        const float x = static_cast<float>(op % 40) * 10.0f;
        const float y = static_cast<float>(op / 40) * 20.0f;
        switch (op % 5) {
            case 0: events.push_back(gui::testing::Harness::press({x, y})); break;
            case 1: events.push_back(gui::testing::Harness::release({x, y})); break;
            case 2: events.push_back(gui::testing::Harness::move({x, y})); break;
            case 3: {
                // Takes 0 to 7 bytes, cut to what is left, so the copy stays inside the input.
                const std::size_t n = std::min<std::size_t>(size - i, op % 8);
                events.push_back(gui::testing::Harness::text(std::string(reinterpret_cast<const char*>(data + i), n)));
                i += n;
                break;
            }
            default: events.push_back(gui::testing::Harness::key(op & 8 ? gui::Key::Escape : gui::Key::Enter));
        }
        h.run_frame(std::move(events), ui);
    }
    return 0;
}
