#pragma once
// Steepest descent with a backtracking line search that also tries a secant
// step, over Cartesian positions (one TVector per atom, x, y, z used).
//
// The objective returns its value at the positions and writes minus its
// gradient (the forces) into the array given. Every accepted step lowers the
// objective or leaves it within 1e-8; one line per iteration is logged as
// "%5d%15.5f" (iteration, objective). Progress goes to the open progress
// display (one is opened when none is), and the stop flag gAbort is tested
// after every line search.

#include <functional>
#include <vector>

#include "core/numeric/Vectors.h"

using RelaxationObjective = std::function<double(const TVector* positions, TVector* forces)>;

struct MinimiserResult {
  double energy = 0.0;   // objective at the final positions
  int iterations = 0;    // the number of the last logged line
  int evaluations = 0;   // counted as the line search counts them
  bool stopped = false;  // ended by the stop flag
};

// Moves the positions downhill; they hold the last accepted point on return.
MinimiserResult MinimiseObjective(std::vector<TVector>& positions, const RelaxationObjective& objective,
                                  const char* title);
