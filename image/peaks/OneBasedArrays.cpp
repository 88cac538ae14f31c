#include "image/peaks/OneBasedArrays.h"

#include <cstdlib>
#include <string>

#include "core/numeric/Messages.h"

thread_local int64_t NR_ERROR = 0;

void nrerror(const char* message) {
  std::string text = "Numerical Recipes run-time error...\n";
  text += message ? message : "";
  text += "\nUnable to allocate sufficient memory\n";
  Report(text.c_str());
  NR_ERROR = 1;
}

namespace oneBasedArrays {

// Blocks above this size are refused without asking the allocator: no fit
// needs one, and some allocators (the sanitizers') abort on such requests
// instead of failing.
constexpr int64_t kLargestBlockBytes = int64_t(1) << 40;

// The element count of the range lo..hi, or -1 when the range is empty the
// wrong way round (hi < lo - 1) or its size cannot be had.
int64_t RangeCount(int64_t lo, int64_t hi) {
  int64_t difference = 0;
  if (__builtin_sub_overflow(hi, lo, &difference) || difference < -1 || difference == INT64_MAX) return -1;
  return difference + 1;
}

// A block of count elements of elementSize bytes, or null (nothing is asked
// of the allocator then) when the size is negative or too large. A block of
// zero elements is a valid, empty block.
thread_local int gGrantedBeforeFailure = -1;

void* Block(int64_t count, size_t elementSize) {
  if (gGrantedBeforeFailure == 0) {
    gGrantedBeforeFailure = -1;
    return nullptr;
  }
  if (gGrantedBeforeFailure > 0) --gGrantedBeforeFailure;
  if (count < 0 || count > kLargestBlockBytes / int64_t(elementSize)) return nullptr;
  return std::malloc(size_t(count > 0 ? count : 1) * elementSize);
}

// The product of two counts, or -1 when either is negative or it overflows.
int64_t Product(int64_t a, int64_t b) {
  int64_t result = 0;
  if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &result)) return -1;
  return result;
}

template <typename T>
T* MakeVector(int64_t nl, int64_t nh, const char* failure) {
  T* block = static_cast<T*>(Block(RangeCount(nl, nh), sizeof(T)));
  if (!block) {
    nrerror(failure);
    return nullptr;
  }
  return block - nl;
}

template <typename T>
void FreeVector(T* v, int64_t nl) {
  if (v) std::free(v + nl);
}

template <typename T>
T** MakeMatrix(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch) {
  const int64_t rows = RangeCount(nrl, nrh);
  const int64_t cols = RangeCount(ncl, nch);
  T** rowBlock = static_cast<T**>(Block(rows, sizeof(T*)));
  if (!rowBlock) {
    nrerror("allocation failure 1 in matrix()");
    return nullptr;
  }
  T* elements = static_cast<T*>(Block(Product(rows, cols), sizeof(T)));
  if (!elements) {
    std::free(rowBlock);
    nrerror("allocation failure 2 in matrix()");
    return nullptr;
  }
  T** m = rowBlock - nrl;
  // An empty range still keeps the element block reachable for the release.
  m[nrl] = elements - ncl;
  for (int64_t i = 1; i < rows; ++i) m[nrl + i] = elements + i * cols - ncl;
  return m;
}

template <typename T>
void FreeMatrix(T** m, int64_t nrl, int64_t ncl) {
  if (!m) return;
  std::free(m[nrl] + ncl);
  std::free(m + nrl);
}

}  // namespace oneBasedArrays

float* vector(int64_t nl, int64_t nh) {
  return oneBasedArrays::MakeVector<float>(nl, nh, "allocation failure in vector()");
}
int32_t* ivector(int64_t nl, int64_t nh) {
  return oneBasedArrays::MakeVector<int32_t>(nl, nh, "allocation failure in ivector()");
}
unsigned char* cvector(int64_t nl, int64_t nh) {
  return oneBasedArrays::MakeVector<unsigned char>(nl, nh, "allocation failure in cvector()");
}
uint64_t* lvector(int64_t nl, int64_t nh) {
  return oneBasedArrays::MakeVector<uint64_t>(nl, nh, "allocation failure in lvector()");
}
double* dvector(int64_t nl, int64_t nh) {
  return oneBasedArrays::MakeVector<double>(nl, nh, "allocation failure in dvector()");
}

float** matrix(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch) {
  return oneBasedArrays::MakeMatrix<float>(nrl, nrh, ncl, nch);
}
double** dmatrix(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch) {
  return oneBasedArrays::MakeMatrix<double>(nrl, nrh, ncl, nch);
}
int32_t** imatrix(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch) {
  return oneBasedArrays::MakeMatrix<int32_t>(nrl, nrh, ncl, nch);
}

float** submatrix(float** a, int64_t oldrl, int64_t oldrh, int64_t oldcl, int64_t, int64_t newrl, int64_t newcl) {
  const int64_t rows = oneBasedArrays::RangeCount(oldrl, oldrh);
  float** rowBlock = static_cast<float**>(oneBasedArrays::Block(a ? rows : -1, sizeof(float*)));
  if (!rowBlock) {
    nrerror("allocation failure in submatrix()");
    return nullptr;
  }
  float** b = rowBlock - newrl;
  for (int64_t k = 0; k < rows; ++k) b[newrl + k] = a[oldrl + k] + (oldcl - newcl);
  return b;
}

float** convert_matrix(float* a, int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch) {
  const int64_t rows = oneBasedArrays::RangeCount(nrl, nrh);
  const int64_t cols = oneBasedArrays::RangeCount(ncl, nch);
  float** rowBlock = static_cast<float**>(oneBasedArrays::Block(a && cols >= 0 ? rows : -1, sizeof(float*)));
  if (!rowBlock) {
    nrerror("allocation failure in convert_matrix()");
    return nullptr;
  }
  float** b = rowBlock - nrl;
  for (int64_t k = 0; k < rows; ++k) b[nrl + k] = a + k * cols - ncl;
  return b;
}

float*** f3tensor(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch, int64_t ndl, int64_t ndh) {
  const int64_t nrow = oneBasedArrays::RangeCount(nrl, nrh);
  const int64_t ncol = oneBasedArrays::RangeCount(ncl, nch);
  const int64_t ndep = oneBasedArrays::RangeCount(ndl, ndh);
  float*** top = static_cast<float***>(oneBasedArrays::Block(nrow, sizeof(float**)));
  if (!top) {
    nrerror("allocation failure 1 in f3tensor()");
    return nullptr;
  }
  const int64_t rowPointers = oneBasedArrays::Product(nrow, ncol);
  float** rows = static_cast<float**>(oneBasedArrays::Block(rowPointers, sizeof(float*)));
  if (!rows) {
    std::free(top);
    nrerror("allocation failure 2 in f3tensor()");
    return nullptr;
  }
  float* elements =
      static_cast<float*>(oneBasedArrays::Block(oneBasedArrays::Product(rowPointers, ndep), sizeof(float)));
  if (!elements) {
    std::free(rows);
    std::free(top);
    nrerror("allocation failure 3 in f3tensor()");
    return nullptr;
  }
  float*** t = top - nrl;
  // Empty ranges still keep every block reachable for the release.
  t[nrl] = rows - ncl;
  t[nrl][ncl] = elements - ndl;
  for (int64_t i = 0; i < nrow; ++i) {
    t[nrl + i] = rows + i * ncol - ncl;
    for (int64_t j = 0; j < ncol; ++j) t[nrl + i][ncl + j] = elements + (i * ncol + j) * ndep - ndl;
  }
  return t;
}

void SimulateOneBasedAllocationFailure(int granted) {
  oneBasedArrays::gGrantedBeforeFailure = granted < 0 ? -1 : granted;
}

void free_vector(float* v, int64_t nl, int64_t) { oneBasedArrays::FreeVector(v, nl); }
void free_ivector(int32_t* v, int64_t nl, int64_t) { oneBasedArrays::FreeVector(v, nl); }
void free_cvector(unsigned char* v, int64_t nl, int64_t) { oneBasedArrays::FreeVector(v, nl); }
void free_lvector(uint64_t* v, int64_t nl, int64_t) { oneBasedArrays::FreeVector(v, nl); }
void free_dvector(double* v, int64_t nl, int64_t) { oneBasedArrays::FreeVector(v, nl); }
void free_matrix(float** m, int64_t nrl, int64_t, int64_t ncl, int64_t) { oneBasedArrays::FreeMatrix(m, nrl, ncl); }
void free_dmatrix(double** m, int64_t nrl, int64_t, int64_t ncl, int64_t) { oneBasedArrays::FreeMatrix(m, nrl, ncl); }
void free_imatrix(int32_t** m, int64_t nrl, int64_t, int64_t ncl, int64_t) { oneBasedArrays::FreeMatrix(m, nrl, ncl); }

void free_submatrix(float** b, int64_t nrl, int64_t, int64_t, int64_t) {
  if (b) std::free(b + nrl);
}

void free_convert_matrix(float** b, int64_t nrl, int64_t, int64_t, int64_t) {
  if (b) std::free(b + nrl);
}

void free_f3tensor(float*** t, int64_t nrl, int64_t, int64_t ncl, int64_t, int64_t ndl, int64_t) {
  if (!t) return;
  std::free(t[nrl][ncl] + ndl);
  std::free(t[nrl] + ncl);
  std::free(t + nrl);
}
