// The built-in scenario: a synthetic flight (a steady climbing right turn at
// 120 knots, with gentle oscillations of roll, pitch, sideslip and angle of
// attack) published under the simulator's own dataref names, and test
// datarefs under tarvik/test/ covering every other kind of value. Every value
// is a closed-form function of the simulated time t = frame / fps; the
// formulas are listed in simhost/README.md and in scenario.cpp.
#pragma once

#include <vector>

#include "simhost/dataref_table.h"

namespace simhost {

std::vector<DataRefDef> BuiltInScenario();

}  // namespace simhost
