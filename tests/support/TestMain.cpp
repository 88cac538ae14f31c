// Shared main of the test programs: FFT plans are made with FFTW_ESTIMATE in
// tests so that many sizes plan quickly; the results do not depend on it.
// The application object a test made is deleted once the tests have run,
// before the static objects go: Qt's registries (the input devices among
// them) must outlive it, and nothing it owns is left to the leak check.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/numeric/FFTWPlanContext.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  SetFFTWPlannerFlags(FFTW_ESTIMATE);
  const int result = RUN_ALL_TESTS();
  delete QCoreApplication::instance();
  return result;
}
