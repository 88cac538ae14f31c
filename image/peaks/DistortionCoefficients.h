#pragma once
// The distortion coefficients of the last distorted lattice fit of the
// diffraction spot search: x and y of each lattice point as polynomials in
// h and k (6 terms for the quadratic model, 13 for the cubic one), written
// by TLattice::RefineQuad/RefineCubic and read by the distorted spot
// searches. Program-wide, interface thread only.

extern float BX[16];
extern float BY[16];
