/*
 * Sets up five filters for a guitar body: three resonances that follow body size and two at fixed
 * corners. design() creates them first, since the last corner reads the stored sample rate.
 */
#include "orrin/synth/generation/guitar_body.hpp"

#include <algorithm>

namespace orrin::synth {

GuitarBody GuitarBody::design(float sample_rate, float body_size) noexcept {
    GuitarBody body;
    for (filter::SvfDesign& f : body.filters) f = filter::SvfDesign::create(sample_rate);
    body.retune(body_size);
    body.filters[3].set_cutoff_q(48.0f, 0.7f);
    body.filters[4].set_cutoff_q(std::min(0.32f * body.filters[4].sample_rate, 8500.0f), 0.7f);
    return body;
}

// Resonances fall as body_size grows: size 2 moves 110 Hz to 55. Zero would divide by zero.
void GuitarBody::retune(float body_size) noexcept {
    filters[0].set_cutoff_q(110.0f / body_size, 6.5f);
    filters[1].set_cutoff_q(205.0f / body_size, 8.5f);
    filters[2].set_cutoff_q(435.0f / body_size, 7.0f);
}

void GuitarBody::clear() noexcept {
    for (filter::SvfDesign& f : filters) f.ic1eq = f.ic2eq = 0.0f;
}

}  // namespace orrin::synth
