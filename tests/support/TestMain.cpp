// Shared main of the test programs: FFT plans are made with FFTW_ESTIMATE in
// tests so that many sizes plan quickly; the results do not depend on it.
//
// Window tests run on the offscreen platform. Its own screen (800 x 800) is
// smaller than the screens the program is used on, and windows open on it
// would be moved and cut to fit; a plain "offscreen" gets a 1600 x 1000
// screen instead. A platform named with options (a screen of another size)
// is left as it is.
#include <gtest/gtest.h>

#include <QByteArray>

#include "core/numeric/FFTWPlanContext.h"
#include "tests/support/TestPaths.h"

namespace {

void UseTheUsualOffscreenScreen() {
  if (qgetenv("QT_QPA_PLATFORM") != "offscreen") return;
  const QByteArray config = SourceTreePath("tests/support/screen-1600x1000.json").toLocal8Bit();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  UseTheUsualOffscreenScreen();
  SetFFTWPlannerFlags(FFTW_ESTIMATE);
  return RUN_ALL_TESTS();
}
