#include "tests/app/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "gui/QuorinGlobals.h"
#include "app/StartupSteps.h"
#include "app/TQuorinApplication.h"

int InitQuorinResources();

namespace {

int gArgc = 1;
char gProgramName[] = "test_app";
char* gArgv[] = {gProgramName, nullptr};

QTemporaryDir* gTemporary = nullptr;
TQuorinApplication* gApplication = nullptr;
QStringList gConstructorSteps;

class AppEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // Files the application keeps (FFT wisdom, the CIF dictionaries) go to
    // test folders under a home of this process's own: ctest runs many of
    // these programs at once, and each start-up writes those folders.
    gTemporary = new QTemporaryDir();
    QDir().mkpath(gTemporary->path() + "/home");
    qputenv("HOME", (gTemporary->path() + "/home").toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, gTemporary->path() + "/settings");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, gTemporary->path() + "/settings");
    // The start-up's update check asks a port of this machine where nothing
    // listens, never the maker's server.
    QSettings("veltroimaging", "Quorin").setValue("updates/server", "http://127.0.0.1:9");
    InitQuorinResources();
    ClearStartupSteps();
    gApplication = new TQuorinApplication(gArgc, gArgv);
    gTheApp = gApplication;
    gConstructorSteps = StartupSteps();
  }
  void TearDown() override {
    delete gApplication;
    gApplication = nullptr;
    delete gTemporary;
    gTemporary = nullptr;
  }
};

const bool gRegistered = [] {
  ::testing::AddGlobalTestEnvironment(new AppEnvironment);
  return true;
}();

} // namespace

TQuorinApplication* TestApplication() { return gApplication; }
QStringList ConstructorStartupSteps() { return gConstructorSteps; }
QString TestTemporaryFolder() { return gTemporary->path(); }
