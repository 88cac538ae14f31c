#pragma once
// Size checks and conversions shared by the matrix toolkit's sources.

#include <stdexcept>
#include <string>

#include "analysis/drift/MatrixToolkit.h"
#include "analysis/drift/NArray.h"

namespace toolkit {

[[noreturn]] inline void refuse(const char* function, const std::string& what) {
  throw std::invalid_argument(std::string(function) + ": " + what);
}

template <typename M>
size_t columnsOf(const M& m) {
  return m.empty() ? 0 : m[0].size();
}

// At least one row, every row as long as row 0.
template <typename M>
void requireRectangular(const M& m, const char* function) {
  if (m.empty()) refuse(function, "the matrix has no rows");
  const size_t c = m[0].size();
  for (const auto& row : m)
    if (row.size() != c) refuse(function, "the matrix is not rectangular");
}

// The second operand covers rows × columns.
template <typename M>
void requireCovers(const M& b, size_t rows, size_t columns, const char* function) {
  if (b.size() < rows) refuse(function, "the second operand has fewer rows than the first");
  for (size_t i = 0; i < rows; ++i)
    if (b[i].size() < columns) refuse(function, "the second operand has shorter rows than the first");
}

// A non-empty, rectangular stack whose images all have the extents of image 0.
inline void requireStack(const RealMatrix3D& s, const char* function) {
  if (s.empty()) refuse(function, "the stack has no images");
  requireRectangular(s[0], function);
  for (const RealMatrix& image : s) {
    if (image.size() != s[0].size()) refuse(function, "the images differ in size");
    requireRectangular(image, function);
    if (image[0].size() != s[0][0].size()) refuse(function, "the images differ in size");
  }
}

template <typename V>
void requireLength(const V& v, size_t n, const char* function, const char* name) {
  if (v.size() < n) refuse(function, std::string(name) + " is shorter than the samples");
}

inline void requireKernel(const std::vector<double>& k, const char* function) {
  if (k.empty()) refuse(function, "the kernel is empty");
}

// Between matrices and the engine's arrays: element [i][j] is (j, i).
NArray2D<double> toNArray(const RealMatrix& m);
NArray2D<double> toNArray(const ComplexMatrix& m);
NArray2D<bool> toNArray(const BoolMatrix& m);
RealMatrix toMatrix(const NArray2D<double>& a);  // real parts
ComplexMatrix toComplexMatrix(const NArray2D<double>& a);
// A real TArray (real parts of a complex one) as an engine array.
NArray2D<double> toNArray(const TArray& t);
TArray toTArray(const NArray2D<double>& a);
// Real parts as a matrix of height rows of width values.
RealMatrix toMatrix(const TArray& t);

}  // namespace toolkit
