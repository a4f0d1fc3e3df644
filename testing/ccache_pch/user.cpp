// With value.hpp's definitions, probe_value(2) is 2 * 3 + 7 = 13.
int probe_value(int x) { return x * PROBE_SCALE + probe_offset(); }
