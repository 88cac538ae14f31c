// Shared main of the test programs: FFT plans are made with FFTW_ESTIMATE in
// tests so that many sizes plan quickly; the results do not depend on it.
#include <gtest/gtest.h>

#include "core/numeric/FFTWPlanContext.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  SetFFTWPlannerFlags(FFTW_ESTIMATE);
  return RUN_ALL_TESTS();
}
