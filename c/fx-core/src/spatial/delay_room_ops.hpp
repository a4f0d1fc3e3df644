// The studio operations of the stereo delay, the pattern delay and the two rooms.
#pragma once

#include "spatial/pattern_delay_ops.hpp"
#include "spatial/room_ops.hpp"
#include "spatial/stereo_delay_ops.hpp"
