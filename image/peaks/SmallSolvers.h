#pragma once
// Small dense linear solvers of the lattice and background fits: 3 × 3 and
// 2 × 2 systems by determinants on TMatrix/TVector (only the upper-left
// block and x, y, z are used), and n × n float systems by Crout's LU
// decomposition with implicit partial pivoting.
//
// A system counts as singular relative to its scale, so that systems of
// small normalised sums are solved: a 2 × 2 or 3 × 3 system is singular when
// |det| ≤ 1e-10 × the product of its row norms; LU refuses a pivot that is
// zero relative to its row's largest element. The determinant solvers tell
// the user through PutMessage; the LU functions fail silently.

class TMatrix;
struct TVector;

// true when solved: s.x, s.y, s.z solve m·s = b; s is untouched otherwise.
bool Solve3LinearEquation(const TMatrix* m, const TVector* b, TVector* s);
// true when solved: s.x, s.y solve the 2 × 2 system.
bool Solve2LinearEquation(const TMatrix* m, const TVector* b, TVector* s);
// a: n row pointers of n floats, overwritten by its LU decomposition; b is
// replaced by the solution. 1 when solved, 0 for a singular matrix (b then
// unchanged).
int SolveLinearEquations(float** a, int n, float* b);
// 1 on success; 0 when a row is entirely zero or a pivot is zero relative to
// its row scale. permutation[j] is the row swapped into row j; parity is +1
// or -1 after an even or odd number of swaps.
int LUDecompose(float** a, int n, int* permutation, float* parity);
// Solves with a decomposed matrix; b is replaced by the solution.
void LUBackSubstitute(float** a, int n, const int* permutation, float* b);
