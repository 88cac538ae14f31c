// The one-based vectors, matrices and tensors and the numeric error flag.
#include <gtest/gtest.h>

#include "image/peaks/OneBasedArrays.h"
#include "tests/support/CapturingMessageSink.h"

TEST(OneBasedArrays, VectorsAndMatricesAddressTheirRanges) {
  NR_ERROR = 0;
  double* v = dvector(1, 5);
  ASSERT_NE(v, nullptr);
  for (int i = 1; i <= 5; ++i) v[i] = i * 1.5;
  EXPECT_EQ(v[5], 7.5);
  free_dvector(v, 1, 5);

  // Three rows of one column: one element block in row order.
  double** m = dmatrix(1, 3, 1, 1);
  ASSERT_NE(m, nullptr);
  for (int i = 1; i <= 3; ++i) m[i][1] = i;
  EXPECT_EQ(&m[2][1], &m[1][1] + 1);
  EXPECT_EQ(&m[3][1], &m[1][1] + 2);
  free_dmatrix(m, 1, 3, 1, 1);

  // Ranges not starting at 1.
  int32_t** im = imatrix(-2, 0, 3, 4);
  ASSERT_NE(im, nullptr);
  im[-2][3] = 7;
  im[0][4] = 9;
  EXPECT_EQ(&im[0][4] - &im[-2][3], 5);
  free_imatrix(im, -2, 0, 3, 4);

  int32_t* iv = ivector(0, 0);
  unsigned char* cv = cvector(1, 3);
  uint64_t* lv = lvector(1, 2);
  float* fv = vector(2, 4);
  ASSERT_TRUE(iv && cv && lv && fv);
  lv[2] = UINT64_MAX;
  fv[4] = 1.0f;
  free_ivector(iv, 0, 0);
  free_cvector(cv, 1, 3);
  free_lvector(lv, 1, 2);
  free_vector(fv, 2, 4);
  EXPECT_EQ(NR_ERROR, 0);
}

TEST(OneBasedArrays, ViewsShareTheElements) {
  float** a = matrix(1, 4, 1, 4);
  ASSERT_NE(a, nullptr);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) a[i][j] = float(10 * i + j);
  float** b = submatrix(a, 2, 3, 2, 4, 1, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[1][1], 22.0f);
  EXPECT_EQ(b[2][2], 33.0f);
  b[2][3] = -1.0f;
  EXPECT_EQ(a[3][4], -1.0f);
  free_submatrix(b, 1, 2, 1, 3);
  free_matrix(a, 1, 4, 1, 4);

  float flat[6] = {1, 2, 3, 4, 5, 6};
  float** c = convert_matrix(flat, 1, 2, 1, 3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[2][1], 4.0f);
  EXPECT_EQ(c[1][3], 3.0f);
  free_convert_matrix(c, 1, 2, 1, 3);
}

TEST(OneBasedArrays, TensorLayout) {
  float*** t = f3tensor(1, 2, 1, 3, 0, 3);
  ASSERT_NE(t, nullptr);
  // Elements contiguous: depth fastest, then columns, then rows.
  EXPECT_EQ(&t[1][2][0], &t[1][1][0] + 4);
  EXPECT_EQ(&t[2][1][0], &t[1][1][0] + 12);
  EXPECT_EQ(&t[2][3][3], &t[1][1][0] + 23);
  t[2][3][3] = 5.0f;
  free_f3tensor(t, 1, 2, 1, 3, 0, 3);
}

TEST(OneBasedArrays, NumericErrorIsReportedWithoutEndingTheProgram) {
  CapturingMessageSink sink;
  NR_ERROR = 0;
  nrerror("abc");
  EXPECT_EQ(NR_ERROR, 1);
  EXPECT_EQ(sink.log(), "Numerical Recipes run-time error...\nabc\nUnable to allocate sufficient memory\n");
}

TEST(OneBasedArrays, ImpossibleBlocksFailWithTheirMessage) {
  struct Case {
    const char* what;
    bool (*allocate)();
    const char* message;
  };
  const Case cases[] = {
      {"reversed range", [] { return dvector(5, 2) == nullptr; }, "allocation failure in dvector()"},
      {"huge vector", [] { return ivector(1, int64_t(1) << 60) == nullptr; }, "allocation failure in ivector()"},
      {"full 64-bit range", [] { return lvector(INT64_MIN, INT64_MAX) == nullptr; }, "allocation failure in lvector()"},
      {"huge row count", [] { return dmatrix(1, int64_t(1) << 61, 1, 2) == nullptr; },
       "allocation failure 1 in matrix()"},
      {"huge element count", [] { return matrix(1, int64_t(1) << 30, 1, int64_t(1) << 30) == nullptr; },
       "allocation failure 2 in matrix()"},
      {"tensor elements", [] { return f3tensor(1, 1 << 20, 1, 1 << 20, 1, 1 << 20) == nullptr; },
       "allocation failure 2 in f3tensor()"},
  };
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    NR_ERROR = 0;
    EXPECT_TRUE(c.allocate()) << c.what;
    EXPECT_EQ(NR_ERROR, 1) << c.what;
    EXPECT_TRUE(sink.log().contains(c.message)) << c.what << ": " << sink.log().toStdString();
  }
}

TEST(OneBasedArrays, SimulatedFailureHitsTheChosenBlock) {
  CapturingMessageSink sink;
  NR_ERROR = 0;
  SimulateOneBasedAllocationFailure(1);
  double** m = dmatrix(1, 2, 1, 2);  // the row pointers are had, the elements not
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(NR_ERROR, 1);
  EXPECT_TRUE(sink.log().contains("allocation failure 2 in matrix()"));
  NR_ERROR = 0;
  double* v = dvector(1, 2);  // and then all blocks are had again
  EXPECT_NE(v, nullptr);
  EXPECT_EQ(NR_ERROR, 0);
  free_dvector(v, 1, 2);
  free_dmatrix(nullptr, 1, 2, 1, 2);
}
