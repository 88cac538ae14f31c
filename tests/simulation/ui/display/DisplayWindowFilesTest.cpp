// Closing, saving and exporting from the structure display window: no
// close loses work, Save As replaces the document only by a copy that reads
// back, and the exported files read in independent readers.

#include <gtest/gtest.h>

#include <cstring>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <QApplication>

#include <functional>

#include "gui/QuorinGlobals.h"
#include "crystal/CBEDRecord.h"
#include "crystal/TCrystal.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/display/DisplayWindowExport.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

Qt::KeyboardModifiers gHeldKeys = Qt::NoModifier;
Qt::KeyboardModifiers HeldKeys() { return gHeldKeys; }

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of a fixture in a folder of its own.
QString FixtureCopy(const QString& name, const QString& folderName) {
  const QString folder = TestTemporaryFolder() + "/" + folderName;
  QDir().mkpath(folder);
  const QString path = folder + "/" + name;
  QFile::remove(path);
  QFile::copy(DisplayFixture(name), path);
  QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  return path;
}

void ClickOnNextMessageBox(QMessageBox::StandardButton button, int* asked = nullptr) {
  AnswerNextModal([button, asked](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    if (asked) ++*asked;
    box->button(button)->click();
  });
}

// Answers the document's Save As chooser with a fixed path.
class FixedSaveChooser final : public StructureDocumentDialogs {
public:
  QString path;
  bool SimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  bool LayeredSimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
  DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
  void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
  bool SliceMethod(bool, bool*) override { return false; }
  DialogAnswer PhasePlate(TQuorixDataObject*) override { return {}; }
  bool Absorption(AbsorptionControl*) override { return false; }
  QString ChooseSaveStructureFile(const QString&, const QString&) override { return path; }
  QString ChooseNewStructureFile(const QString&, const QString&, const QString&) override { return {}; }
  bool OptionKeyDown() override { return false; }
};

class DisplayWindowFiles : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    TDisplayWindow::closeModifiers = &HeldKeys;
    gHeldKeys = Qt::NoModifier;
  }
  void TearDown() override {
    TDisplayWindow::closeModifiers = &QGuiApplication::queryKeyboardModifiers;
    CloseAllDisplayWindows();
  }
};

}  // namespace

TEST_F(DisplayWindowFiles, ClosingAModifiedWindowNeverLosesWork) {
  const QString path = FixtureCopy("NaCl.at", "closing");
  const QByteArray original = Contents(path);
  struct Case {
    const char* name;
    QMessageBox::StandardButton answer;
    bool readOnly;
    bool closes;
    bool written;
  };
  const Case cases[] = {
      {"Cancel", QMessageBox::Cancel, false, false, false},
      {"Discard", QMessageBox::Discard, false, true, false},
      {"Save", QMessageBox::Save, false, true, true},
      {"Save into a read-only file", QMessageBox::Save, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path);
    QFile::copy(DisplayFixture("NaCl.at"), path);
    QFile(path).setPermissions(c.readOnly ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
    QPointer<TDisplayWindow> window = OpenInDisplayWindow(path);
    ASSERT_TRUE(window);
    window->GetDataObject()->mCrystal->mA = 5.7;  // an edit not yet on disk
    window->GetDataObject()->mModified = true;
    int asked = 0;
    CapturingMessageSink sink;
    ClickOnNextMessageBox(c.answer, &asked);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window.isNull(), c.closes);
    if (!c.closes) EXPECT_TRUE(window->GetDataObject()->mModified);
    EXPECT_EQ(Contents(path) != original, c.written);
    CloseAllDisplayWindows();
  }
  QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Alt+F4, the window system's close key, holds Alt as Option would: its
// close asks as the close box's does; Option discards unasked only with the
// program's own close.
TEST_F(DisplayWindowFiles, AltHeldOnTheWindowSystemsCloseStillAsks) {
  QPointer<TDisplayWindow> window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_TRUE(window);
  window->show();
  window->GetDataObject()->mModified = true;
  gHeldKeys = Qt::AltModifier;
  int asked = 0;
  ClickOnNextMessageBox(QMessageBox::Cancel, &asked);
  QCloseEvent fromTheWindowSystem;
  QCoreApplication::sendEvent(window->windowHandle(), &fromTheWindowSystem);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->GetDataObject()->mModified);
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(window.isNull());
}

// Every command that changes the document marks it modified, so that Close
// asks before the change is lost; a command that only looks does not.
TEST_F(DisplayWindowFiles, ClosingAfterACommandThatChangedTheDocumentAsks) {
  struct Case {
    const char* name;
    std::function<void(TDisplayWindow*)> command;
    bool asks;
  };
  using display_test::C;
  const Case cases[] = {
      {"Convert Crystal Cell to Monoclinic", [](TDisplayWindow* w) { w->handleCommand(int(C("chP1"))); }, true},
      {"Unit Cell is Entire Specimen", [](TDisplayWindow* w) { w->handleCommand(int(C("mono"))); }, true},
      // The fixture is not written as the program writes a document, so the
      // run does not store its state in it: the document is marked instead.
      {"Full Calculation", [](TDisplayWindow* w) { RunFullCalculation(w); }, true},
      {"Overlay atoms (a view setting)", [](TDisplayWindow* w) { w->handleCommand(int(C("ovrl"))); }, false},
      // The window shows a copy of the document's specimen: taking it out
      // of the window (Cut, Clear) changes the document as the user sees
      // it, even when it is pasted back; a duplicate beside it does not.
      {"Cut, then Paste of the shown specimen",
       [](TDisplayWindow* w) {
         w->handleCommand(int(C("cut ")));
         EXPECT_EQ(w->GetDisplayList()->count, 0);
         w->handleCommand(int(C("past")));
         EXPECT_EQ(w->GetDisplayList()->count, 1);
       },
       true},
      {"Clear of the shown specimen",
       [](TDisplayWindow* w) {
         w->handleCommand(int(C("clea")));
         EXPECT_EQ(w->GetDisplayList()->count, 0);
       },
       true},
      {"Duplicate of the shown specimen",
       [](TDisplayWindow* w) {
         w->handleCommand(int(C("dupl")));
         EXPECT_EQ(w->GetDisplayList()->count, 2);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<TDisplayWindow> window = OpenInDisplayWindow(FixtureCopy("Si.at", "changed"));
    ASSERT_TRUE(window);
    ASSERT_FALSE(window->GetDataObject()->mModified);
    gFrontWindow = window;
    c.command(window);
    EXPECT_EQ(window->GetDataObject()->mModified, c.asks);
    // The title's mark says the same, once the window has been repainted.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(window->ShownTitle().endsWith('*'), c.asks) << window->ShownTitle().toStdString();
    if (QWindow* handle = window->windowHandle()) EXPECT_EQ(handle->title(), window->ShownTitle());
    int asked = 0;
    {
      // Cancels every save question while the window closes.
      QTimer answering;
      answering.setInterval(20);
      QObject::connect(&answering, &QTimer::timeout, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          ++asked;
          box->button(QMessageBox::Cancel)->click();
        }
      });
      answering.start();
      window->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(asked, c.asks ? 1 : 0);
    EXPECT_EQ(window.isNull(), !c.asks);
    CloseAllDisplayWindows();
  }
}

// The question names the structure: its crystal's name, or the file's name
// for a crystal without one (never an empty '').
TEST_F(DisplayWindowFiles, TheSaveQuestionNamesTheStructure) {
  const QString path = FixtureCopy("NaCl.at", "named");
  struct Case {
    const char* crystalName;
    QString shown;
  };
  const Case cases[] = {{"Rock salt", "'Rock salt'"}, {"", "'" + QFileInfo(path).fileName() + "'"}};
  for (const Case& c : cases) {
    QPointer<TDisplayWindow> window = OpenInDisplayWindow(path);
    ASSERT_TRUE(window);
    TQuorixDataObject* document = window->GetDataObject();
    std::strncpy(document->mCrystal->mName, c.crystalName, sizeof(document->mCrystal->mName) - 1);
    document->mModified = true;
    QString text;
    AnswerNextModal([&text](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return;
      text = box->text();
      box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_FALSE(window->AttemptClose());
    EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
    CloseAllDisplayWindows();
  }
}

TEST_F(DisplayWindowFiles, ShiftCloseAsksForEveryModifiedDocument) {
  const QString firstPath = FixtureCopy("NaCl.at", "shift1");
  const QByteArray firstBytes = Contents(firstPath);
  QPointer<TDisplayWindow> first = OpenInDisplayWindow(firstPath);
  QPointer<TDisplayWindow> second = OpenInDisplayWindow(FixtureCopy("Si.at", "shift2"));
  QPointer<TDisplayWindow> unmodified = OpenInDisplayWindow(FixtureCopy("NaCl.at", "shift3"));
  ASSERT_TRUE(first && second && unmodified);
  first->GetDataObject()->mModified = true;
  second->GetDataObject()->mModified = true;
  gHeldKeys = Qt::ShiftModifier;
  // Cancel at the first question stops the whole close.
  int asked = 0;
  ClickOnNextMessageBox(QMessageBox::Cancel, &asked);
  second->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(first && second && unmodified);
  // Save or Discard at the first and Cancel at the second leave both as they
  // were: modified, nothing written (a Discard used to leave the first open
  // but unmarked).
  for (const QMessageBox::StandardButton answer : {QMessageBox::Save, QMessageBox::Discard}) {
    asked = 0;
    ClickOnNextMessageBox(answer, &asked);
    QMetaObject::invokeMethod(qApp, [&] { ClickOnNextMessageBox(QMessageBox::Cancel, &asked); }, Qt::QueuedConnection);
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(first && second && unmodified);
    EXPECT_TRUE(first->GetDataObject()->mModified);
    EXPECT_TRUE(second->GetDataObject()->mModified);
    EXPECT_EQ(Contents(firstPath), firstBytes);
  }
  // Discard for both: every display window closes.
  asked = 0;
  ClickOnNextMessageBox(QMessageBox::Discard, &asked);
  QMetaObject::invokeMethod(qApp, [&] { ClickOnNextMessageBox(QMessageBox::Discard, &asked); }, Qt::QueuedConnection);
  second->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(first || second || unmodified);
}

// A window the user closes while another's question is open (the question
// is window-modal) is skipped; the windows after it are asked as usual.
TEST_F(DisplayWindowFiles, ShiftCloseSkipsAWindowClosedDuringAQuestion) {
  QPointer<TDisplayWindow> first = OpenInDisplayWindow(FixtureCopy("NaCl.at", "during1"));
  QPointer<TDisplayWindow> closed = OpenInDisplayWindow(FixtureCopy("Si.at", "during2"));
  QPointer<TDisplayWindow> last = OpenInDisplayWindow(FixtureCopy("NaCl.at", "during3"));
  QPointer<TDisplayWindow> closing = OpenInDisplayWindow(FixtureCopy("Si.at", "during4"));
  ASSERT_TRUE(first && closed && last && closing);
  first->GetDataObject()->mModified = true;
  last->GetDataObject()->mModified = true;
  gHeldKeys = Qt::ShiftModifier;
  int asked = 0;
  AnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    ++asked;
    gHeldKeys = Qt::NoModifier;  // a plain close of the other window
    closed->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    QMetaObject::invokeMethod(qApp, [&] { ClickOnNextMessageBox(QMessageBox::Discard, &asked); }, Qt::QueuedConnection);
    box->button(QMessageBox::Discard)->click();
  });
  closing->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(first || closed || last || closing);
}

TEST_F(DisplayWindowFiles, OptionCloseDiscardsWithoutAQuestion) {
  const QString path = FixtureCopy("NaCl.at", "option");
  const QByteArray original = Contents(path);
  QPointer<TDisplayWindow> window = OpenInDisplayWindow(path);
  ASSERT_TRUE(window);
  window->GetDataObject()->mModified = true;
  gHeldKeys = Qt::AltModifier;
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(Contents(path), original);
}

TEST_F(DisplayWindowFiles, SaveAsReopensTheSavedFileOrKeepsTheOldDocument) {
  const QString source = FixtureCopy("Si.at", "saveas");
  TDisplayWindow* window = OpenInDisplayWindow(source);
  ASSERT_NE(window, nullptr);
  FixedSaveChooser chooser;
  chooser.path = TestTemporaryFolder() + "/saveas/NaCl.at";
  QFile::remove(chooser.path);
  StructureDocumentDialogs* previous = SetStructureDocumentDialogs(&chooser);

  // A re-read that fails: the old document stays, and the user is told.
  TQuorixDataObject* old = window->GetDataObject();
  auto* reader = TDisplayWindow::readSavedDocument;
  TDisplayWindow::readSavedDocument = [](const QString&) -> TQuorixDataObject* { throw "Error"; };
  {
    CapturingMessageSink sink;
    window->handleCommand(int(FourCharCode("svas")));
    EXPECT_EQ(window->GetDataObject(), old);
    EXPECT_TRUE(sink.messages().join('\n').contains("reading it back failed")) << sink.messages().join('\n').toStdString();
  }
  TDisplayWindow::readSavedDocument = reader;

  // A re-read that works: a new document from the saved file, which keeps
  // the STEM and CBED settings used before.
  TSimulation& before = *window->GetDataObject()->mSimulation;
  before.fSTEMRecord = new STEMRecord(&before);
  before.fSTEMRecord->mProbeSampling = 0.031f;
  before.fSTEMRecord->mProbeSize = 384;
  before.fCBEDRecord = new CBEDRecord;
  before.fCBEDRecord->thickness = 777.0f;
  window->handleCommand(int(FourCharCode("svas")));
  SetStructureDocumentDialogs(previous);
  ASSERT_NE(window->GetDataObject(), nullptr);
  const TSimulation& after = *window->GetDataObject()->mSimulation;
  ASSERT_NE(after.fSTEMRecord, nullptr);
  EXPECT_EQ(after.fSTEMRecord->mSimulation, &after);
  EXPECT_EQ(after.fSTEMRecord->mProbeSampling, 0.031f);
  EXPECT_EQ(after.fSTEMRecord->mProbeSize, 384);
  ASSERT_NE(after.fCBEDRecord, nullptr);
  EXPECT_EQ(after.fCBEDRecord->thickness, 777.0f);
  EXPECT_EQ(QFileInfo(window->GetDataObject()->mFilePath).fileName(), QStringLiteral("NaCl.at"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Simulation: NaCl"));
  EXPECT_FALSE(window->GetDataObject()->mModified);
  EXPECT_EQ(window->GetDataObject()->mCrystal->mSpaceGroup, 227);
  EXPECT_EQ(ShownObjectCount(window), 1);
}

TEST(DisplayWindowExport, SuffixTable) {
  struct Case {
    const char* chosen;
    const char* filter;
    const char* written;
    const char* kind;
  };
  const Case cases[] = {
      {"/data/NaCl.at", "XYZ File", "/data/NaCl.xyz", "xyz"},
      {"/data/NaCl.CIF", "CIF File", "/data/NaCl.CIF", "cif"},
      {"/data/NaCl.cif", "PDB File", "/data/NaCl.pdb", "pdb"},
      {"/data/NaCl", "pdb file", "/data/NaCl.pdb", "pdb"},
      {"/data/NaCl.at", "Other File", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    QString kind;
    EXPECT_EQ(ExportFilePath(c.chosen, c.filter, &kind), QString(c.written));
    EXPECT_EQ(kind, QString(c.kind));
  }
}

// Written files read back in gemmi and ase (skipped without them).
TEST(DisplayWindowExport, ExportedFilesReadInIndependentReaders) {
  EnsureStructureDisplayInstalled();
  const QString folder = TestTemporaryFolder() + "/export";
  QDir().mkpath(folder);
  QStringList arguments{SourceTreePath("tests/simulation/ui/display/check_exports.py")};
  for (const char* name : {"NaCl", "Si"}) {
    TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture(QString(name) + ".at"));
    ASSERT_NE(window, nullptr);
    TCrystal& crystal = *window->GetDataObject()->mCrystal;
    for (const char* kind : {"cif", "pdb", "xyz"}) {
      const QString path = folder + "/" + name + "." + kind;
      ASSERT_TRUE(ExportCrystal(crystal, path, kind)) << path.toStdString();
      arguments << path << QString::number(crystal.mA, 'f', 6);
      if (QLatin1String(kind) != QLatin1String("xyz")) continue;
      // The view shows atoms repeated on the cell's far faces; the file
      // holds the cell's 8 atoms once each.
      QFile written(path);
      ASSERT_TRUE(written.open(QIODevice::ReadOnly));
      const QList<QByteArray> lines = written.readAll().trimmed().split('\n');
      EXPECT_EQ(lines.value(0).trimmed().toInt(), 8) << name;
      EXPECT_EQ(lines.size(), 2 + 8) << name;
    }
  }
  CloseAllDisplayWindows();
  // Our own reader takes the exported CIF back with the same cell.
  for (const char* name : {"NaCl", "Si"}) {
    TDisplayWindow* window = OpenInDisplayWindow(folder + "/" + name + ".cif");
    ASSERT_NE(window, nullptr) << name;
    EXPECT_EQ(window->GetDataObject()->mCrystal->mNumAtoms, 8) << name;
  }
  CloseAllDisplayWindows();
  QProcess python;
  python.start("/usr/bin/python3", arguments);
  ASSERT_TRUE(python.waitForFinished(60000));
  const QString output = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
  if (python.exitCode() == 77) GTEST_SKIP() << output.toStdString();
  EXPECT_EQ(python.exitCode(), 0) << output.toStdString();
}
