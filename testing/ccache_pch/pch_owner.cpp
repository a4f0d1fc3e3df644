// Needs PROBE_SCALE defined ahead of this line, as value.hpp does.
int probe_owner() { return PROBE_SCALE; }
