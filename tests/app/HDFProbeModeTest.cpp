// The program's hidden probe mode: "quorin --hdf5-probe <file>" examines the
// file, prints its one line of result and ends before any window exists;
// the application starts its HDF5 probes with itself.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/Startup.h"
#include "image/hdf5/HDFProbe.h"
#include "tests/support/TestPaths.h"

namespace {

int RunProbeMode(const QString& file) {
  QByteArray program("quorin"), mode(kHDFProbeArgument), path = file.toLocal8Bit();
  char* argv[] = {program.data(), mode.data(), path.data(), nullptr};
  return RunQuorin(3, argv);
}

TEST(HDFProbeMode, ExaminesTheFileAndEndsWithItsVerdict) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunProbeMode(SourceTreePath(QStringLiteral("tests/image/fixtures/emd_2d.emd"))), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "quorin-hdf5-probe ok\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunProbeMode(SourceTreePath(QStringLiteral("tests/image/fixtures/not_hdf5.h5"))), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("quorin-hdf5-probe error Error trying to open the file", 0), 0u);
}

} // namespace
