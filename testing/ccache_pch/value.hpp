/*
 * Supplies the factor and the offset that probe_value combines.
 */
#pragma once

#define PROBE_SCALE 3

// Being inline, it may be defined in several translation units.
inline int probe_offset() { return 7; }
