// Text editing: a keystroke into a 10,000-character line with the one galley
// layout it needs, and caret moves in a 1,000-character line.
#include <string>

#include <benchmark/benchmark.h>

#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"

namespace {

using namespace orrin::ulvar::gui;

const FontId kBody{14.0f, FontFamily::proportional()};

std::string words(std::size_t chars) {
    std::string s;
    while (s.size() < chars) s += "alpha beta gamma ";
    s.resize(chars);
    return s;
}

// Alternately types a character and erases it, so the line keeps its length.
void BM_TextEditKeystroke10kLine(benchmark::State& state) {
    Fonts fonts;
    std::string text = words(10000);
    TextEditState edit;
    edit.set_caret(5000);
    fonts.begin_frame(1.0f);
    fonts.layout_text(text, kBody);
    const Event type = event::Text{"x"};
    const Event erase = event::KeyEvent{Key::Backspace, true, false, {}};
    bool typed = false;
    for (auto _ : state) {
        apply_text_event(edit, text, typed ? erase : type, false);
        typed = !typed;
        fonts.begin_frame(1.0f);
        benchmark::DoNotOptimize(fonts.layout_text(text, kBody));
    }
    // The share of keystrokes laid out only around the change.
    state.counters["partial"] = static_cast<double>(fonts.partial_layouts()) / static_cast<double>(fonts.layouts_run());
}
BENCHMARK(BM_TextEditKeystroke10kLine)->Unit(benchmark::kMicrosecond);

void BM_TextEditCaretMove1kLine(benchmark::State& state) {
    std::string text = words(1000);
    TextEditState edit;
    edit.set_caret(500);
    const Event moves[] = {
        event::KeyEvent{Key::ArrowLeft, true, false, {}},
        event::KeyEvent{Key::ArrowLeft, true, false, Modifiers::ctrl_key()},
        event::KeyEvent{Key::ArrowRight, true, false, Modifiers::ctrl_key()},
        event::KeyEvent{Key::ArrowRight, true, false, {}},
    };
    std::size_t i = 0;
    for (auto _ : state) {
        apply_text_event(edit, text, moves[i++ % 4], false);
        benchmark::DoNotOptimize(edit.caret);
    }
}
BENCHMARK(BM_TextEditCaretMove1kLine);

}  // namespace
