// Structures of the database search window opening in structure display
// windows, against a COD server of the test on 127.0.0.1: search, select
// (the preview shows the crystal), Download CIF, View Data File and Load
// Selected Structure. With QUORIN_SCREENSHOT_DIR set (run under xvfb-run with
// QT_QPA_PLATFORM=xcb) each step's window is saved there as a picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "crystal/TCrystal.h"
#include "crystal/ui/database/DatabaseEndpoints.h"
#include "crystal/ui/database/MaterialsProjectCredentials.h"
#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"
#include "gui/QuorinGlobals.h"
#include "gui/TTextWindow.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingHttpServer.h"
#include "tests/support/TestPaths.h"

namespace {

QByteArray HaliteCif() {
  QFile file(SourceTreePath("tests/crystal/ui/fixtures/halite.cif"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WaitFor(const std::function<bool()>& done, int ms = 8000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QTest::qWait(10);
  return done();
}

void Shot(QWidget* widget, const char* name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (folder.isEmpty() || !widget) return;
  QTest::qWait(300);
  widget->grab().save(QDir(folder).filePath(QString(name) + ".png"));
}

TDisplayWindow* NewestDisplayWindow(const QList<QWidget*>& before) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TDisplayWindow*>(w); d && !before.contains(w) && d->isVisible()) return d;
  return nullptr;
}

class DatabaseStructureWindow : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    EnsureStructureDisplayInstalled();
    if (LocalTestCertificate().isNull()) GTEST_SKIP() << "openssl could not make the test certificate";
    SetCredentialStore(std::make_unique<MemoryCredentialStore>());
    LocalEndpoints endpoints;
    endpoints.fallback = cod.origin();
    endpoints.timeoutMs = 3000;
    endpoints.trusted = {LocalTestCertificate().certificate};
    SetLocalEndpointsForTests(endpoints);
    cod.handler = [this](const RecordedRequest& r) {
      if (r.path == "/cod/result")
        return CannedReply::Json(R"([{"file":"9008564","formula":"Cl Na","mineral":"Halite","sg":"F m -3 m"}])");
      return CannedReply::Json(fileBody);
    };
    window = new TCrystallographicDatabaseSearchWindow(nullptr);
  }
  void TearDown() override {
    delete window;
    CloseAllDisplayWindows();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TTextWindow*>(w)) delete w;
    QTest::qWait(20);
    ClearLocalEndpointsForTests();
  }
  template <class T> T* child(const char* name) { return window->findChild<T*>(name); }
  QString status() { return child<QLabel>("statusLabel")->text(); }

  RecordingHttpServer cod{RecordingHttpServer::Https};
  QByteArray fileBody = HaliteCif();
  TCrystallographicDatabaseSearchWindow* window = nullptr;
};

}  // namespace

TEST_F(DatabaseStructureWindow, SearchPreviewSaveViewAndLoadAsAUserDoes) {
  window->resize(1100, 820);
  child<QLineEdit>("elementsLineEdit")->setText("Na Cl");
  Shot(window, "1-search-form");
  child<QPushButton>("searchButton")->click();
  ASSERT_TRUE(WaitFor([&] { return !window->searching(); }));
  ASSERT_EQ(window->results().size(), 1);

  child<QTableView>("resultsTableView")->selectRow(0);
  ASSERT_TRUE(WaitFor([&] { return window->previewedCrystal() != nullptr; })) << status().toStdString();
  EXPECT_EQ(QString(window->previewedCrystal()->mName), "Halite");
  Shot(window, "2-selected-preview");

  // Download CIF into a folder of the test; the success box is shot and closed.
  QTemporaryDir folder;
  QSettings().setValue("simulation/opendirectory", folder.path());
  const auto previous = TCrystallographicDatabaseSearchWindow::sSavePathQuestion;
  TCrystallographicDatabaseSearchWindow::sSavePathQuestion = [](QWidget*, const QString&, const QString& proposed,
                                                                const QString&) { return proposed; };
  QString boxTitle;
  QTimer boxes;
  QObject::connect(&boxes, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      boxTitle = modal->windowTitle();
      Shot(modal, "3-download-saved");
      modal->close();
    }
  });
  boxes.start(50);
  child<QPushButton>("downloadCIFButton")->click();
  ASSERT_TRUE(WaitFor([&] { return status().startsWith("CIF file saved to:"); })) << status().toStdString();
  boxes.stop();
  TCrystallographicDatabaseSearchWindow::sSavePathQuestion = previous;
  QSettings().remove("simulation/opendirectory");
  EXPECT_EQ(boxTitle, "File Saved");
  EXPECT_TRUE(QFile::exists(folder.filePath("Halite_9008564.cif")));

  child<QPushButton>("viewCIFTextButton")->click();
  ASSERT_TRUE(WaitFor([&] { return status() == "Data file displayed successfully"; }));
  QPointer<TTextWindow> text;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<TTextWindow*>(w); t && t->windowTitle() == "CIF_Halite") text = t;
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->GetText().startsWith("data_halite"));
  Shot(text, "4-view-data-file");
  text->close();

  // Load Selected Structure opens the previewed crystal in a structure window.
  const QList<QWidget*> before = QApplication::topLevelWidgets();
  const int requests = cod.requests.size();
  child<QPushButton>("loadStructureButton")->click();
  TDisplayWindow* opened = NewestDisplayWindow(before);
  ASSERT_TRUE(opened);
  EXPECT_EQ(gDisplayWindow, opened);
  EXPECT_EQ(status(), "Crystal structure loaded successfully");
  EXPECT_EQ(cod.requests.size(), requests);
  Shot(opened, "5-loaded-structure-window");
}

TEST_F(DatabaseStructureWindow, LoadingWithoutAPreviewReadsTheDownloadAndRefusesAnUnreadableOne) {
  child<QLineEdit>("elementsLineEdit")->setText("Na");
  child<QPushButton>("searchButton")->click();
  ASSERT_TRUE(WaitFor([&] { return !window->searching(); }));
  // The preview fails (no structure in the reply); Load asks again.
  fileBody = "data_nothing\n";
  child<QTableView>("resultsTableView")->selectRow(0);
  ASSERT_TRUE(WaitFor([&] { return status() == "Error parsing CIF file"; })) << status().toStdString();
  fileBody = HaliteCif();
  QList<QWidget*> before = QApplication::topLevelWidgets();
  child<QPushButton>("loadStructureButton")->click();
  ASSERT_TRUE(WaitFor([&] { return NewestDisplayWindow(before) != nullptr; }));
  EXPECT_EQ(gDisplayWindow, NewestDisplayWindow(before));

  // A download no structure reader can read opens no window.
  fileBody = "data_nothing\n";
  before = QApplication::topLevelWidgets();
  CapturingMessageSink sink;
  child<QPushButton>("loadStructureButton")->click();
  ASSERT_TRUE(WaitFor([&] { return sink.messages().contains("Error Reading the input file"); }))
      << sink.messages().join('|').toStdString();
  QTest::qWait(100);
  EXPECT_EQ(NewestDisplayWindow(before), nullptr);
}
