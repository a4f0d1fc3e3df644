// A render file calling the maths library's sine: the libm-calls check must
// refuse it unless a row allows it.
#include <cmath>

namespace orrin::planted {

double render_sample(double phase) noexcept;
double render_sample(double phase) noexcept { return std::sin(phase); }

}  // namespace orrin::planted
