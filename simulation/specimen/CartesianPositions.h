#pragma once
// Cartesian positions (A) of a specimen's unit-cell atoms and back, through
// the specimen's cell.

#include <vector>

#include "core/numeric/Vectors.h"

class TSpecimen;

std::vector<TVector> CartesianPositions(TSpecimen& specimen);
// Stores the positions as the atoms' fractional coordinates, each folded
// into [0, 1).
void StoreCartesianPositions(TSpecimen& specimen, const std::vector<TVector>& positions);
