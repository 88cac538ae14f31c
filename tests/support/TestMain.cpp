// Shared main of the test programs: FFT plans are made with FFTW_ESTIMATE in
// tests so that many sizes plan quickly, and from no saved wisdom (the
// run's cache folder is a new one), so that results do not depend on what
// the machine measured before.
//
// Window tests run on the offscreen platform. Its own screen (800 x 800) is
// smaller than the screens the program is used on, and windows opened on it
// would be moved and cut to fit by the placement rule; a plain "offscreen"
// gets a screen of 1600 x 1000 pixels instead (tests/support/
// screen-1600x1000.json), as large in the interface's own pixels when the
// interface is scaled (QT_SCALE_FACTOR), so that a scaled run differs only
// in its fonts. A platform named with options (a screen of another size) is
// left as it is.
//
// The application object a test made is deleted once the tests have run,
// before the static objects go: Qt's registries (the input devices among
// them) must outlive it, and nothing it owns is left to the leak check.
// Under AddressSanitizer a GL driver loaded by the tests stays mapped until
// the leak check, so that what the driver itself keeps is reported under its
// name (and suppressed by it in scripts/lsan.supp) instead of an unknown
// module.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTemporaryDir>

#include <cmath>

#if defined(QUORIN_ADDRESS_SANITIZER) && defined(__linux__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

#include "core/numeric/FFTWPlanContext.h"
#include "core/progress/EngineHooks.h"
#include "tests/support/TestPaths.h"

namespace {

// A configuration of the offscreen platform with one screen of that size,
// written into the temporary folder by the first program that needs it.
QString ScaledScreenConfiguration(double scale) {
  const int width = int(std::lround(1600 * scale)), height = int(std::lround(1000 * scale));
  const QString path = QDir::temp().filePath(QStringLiteral("quorin-offscreen-%1x%2.json").arg(width).arg(height));
  // Written whole under another name and then renamed, so that programs
  // starting at the same time never read half of it.
  QSaveFile file(path);
  if (!QFile::exists(path) && file.open(QIODevice::WriteOnly)) {
    file.write(QStringLiteral("{ \"screens\": [ { \"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                              "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.commit();
  }
  return path;
}

void UseTheUsualOffscreenScreen() {
  if (qgetenv("QT_QPA_PLATFORM") != "offscreen") return;
  const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
  const QString config = scale > 0 && scale != 1.0 ? ScaledScreenConfiguration(scale)
                                                  : SourceTreePath("tests/support/screen-1600x1000.json");
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
}

#if defined(QUORIN_ADDRESS_SANITIZER) && defined(__linux__)
// After every test, as a driver may be loaded and let go again within a run.
class KeepGLDriversMapped final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
          if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
            dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
          return 0;
        },
        nullptr);
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A cache folder of the run's own: what the program left in the user's
  // (the FFT planner's saved wisdom above all, whose plans round in their
  // own way even for estimated sizes) would make results differ from one
  // machine, or one day, to the next.
  static QTemporaryDir cacheHome;
  if (cacheHome.isValid()) qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
  UseTheUsualOffscreenScreen();
  SetFFTWPlannerFlags(FFTW_ESTIMATE);
#if defined(QUORIN_ADDRESS_SANITIZER) && defined(__linux__)
  ::testing::UnitTest::GetInstance()->listeners().Append(new KeepGLDriversMapped);
#endif
  const int result = RUN_ALL_TESTS();
  // As the program does before its statics go: the threads the tests left
  // (the part threads, the release thread) end while what they use lives.
  EndEngineThreads();
  delete QCoreApplication::instance();
  return result;
}
