#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <cstring>

#include "core/messaging/FourCharCode.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "crystal/ui/CrystalWidgets.h"
#include "simulation/ui/display/StructureDisplay.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "app/TQuorinApplication.h"
#include "gui/QuorinGlobals.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/TestPaths.h"

QString DisplayFixture(const QString& name) { return SourceTreePath("tests/simulation/ui/display/fixtures/" + name); }

void EnsureStructureDisplayInstalled() {
  static bool installed = false;
  if (installed) return;
  InstallCrystalWidgets();
  InstallStructureDisplay();
  installed = true;
}

TDisplayWindow* OpenInDisplayWindow(const QString& path) {
  EnsureStructureDisplayInstalled();
  try {
    return ShowDocumentInNewDisplayWindow(new TQuorixDataObject(path));
  } catch (...) {
    return nullptr;
  }
}

void CloseAllDisplayWindows() {
  // One at a time from the current list: a display window takes the windows
  // of its document with it.
  for (;;) {
    TDisplayWindow* display = nullptr;
    for (TWindow* window : qWindowList)
      if ((display = qobject_cast<TDisplayWindow*>(window))) break;
    if (!display) break;
    if (display->GetDataObject()) display->GetDataObject()->mModified = false;
    delete display;
  }
  QCoreApplication::processEvents();
}

void AnswerNextModal(std::function<void(QWidget*)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    timer->stop();
    timer->deleteLater();
    answer(modal);
  });
  timer->start();
}

int ShownObjectCount(TDisplayWindow* window) {
  TDisplayObjectList* list = window->GetDisplayList();
  int n = 0;
  while (list && list->GetListObject(n)) ++n;
  return n;
}

std::vector<float> NumpyFlippedRecords(const QString& resultFile, const QTemporaryDir& dir) {
  const QString output = dir.filePath("flipped.f32");
  QProcess python;
  python.start("/usr/bin/python3",
               {SourceTreePath("tests/simulation/ui/display/flipped_result_records.py"), resultFile, output});
  if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
    return {};
  QFile file(output);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  std::vector<float> values(size_t(bytes.size()) / sizeof(float));
  std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
  return values;
}

void ExpectSectionsEqualRecords(TImage* section, const std::vector<float>& records, int first) {
  TImage3D* volume = section->mImage3D;
  ASSERT_NE(volume, nullptr);
  for (int z = 0; z < volume->depth; ++z) {
    volume->SetCurrentPosition(z);
    const TArray* pixels = section->GetArray();
    const size_t values = size_t(pixels->FloatCount());
    ASSERT_LE((first + z + 1) * values, records.size());
    int differing = 0;
    for (size_t i = 0; i < values; ++i) differing += pixels->data[i] != records[(first + z) * values + i];
    EXPECT_EQ(differing, 0) << "section " << z << " of record " << first + z;
  }
}

QStringList ShownImageNames(TDisplayWindow* window) {
  QStringList names;
  TDisplayObjectList* list = window->GetDisplayList();
  for (int i = 0; list && list->GetListObject(i); ++i)
    if (list->GetListObject(i)->IsImage()) names << static_cast<TImage*>(list->GetListObject(i))->GetName();
  return names;
}

TDisplayWindow* OpenSi001ForARun(const QTemporaryDir& folder) {
  EXPECT_TRUE(folder.isValid());
  const QString path = folder.filePath("Si001.at");
  EXPECT_TRUE(QFile::copy(DisplayFixture("Si001.at"), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  TDisplayWindow* window = OpenInDisplayWindow(path);
  EXPECT_TRUE(window && window->GetSimulation());
  if (!window || !window->GetSimulation()) return nullptr;
  AnswerNextModal([](QWidget* dialog) {
    TypeIntoField(dialog, "thicknessStart", "10.86");
    TypeIntoField(dialog, "thicknessEnd", "21.72");
    TypeIntoField(dialog, "thicknessIncrement", "5.43");
    static_cast<QDialog*>(dialog)->accept();
  });
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("eSpc"))));
  return window;
}

void TypeIntoField(QWidget* dialog, const char* name, const QString& text) {
  auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_NE(field, nullptr) << name;
  field->selectAll();
  QTest::keyClicks(field, text);
}

void PressDialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
  ASSERT_NE(box, nullptr);
  box->button(which)->click();
}

void SaveScreenshotFile(QWidget* widget, const QString& fileName) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) widget->grab().save(folder + "/" + fileName);
}

void KeepPicture(QWidget* window, const char* name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  window->grab().save(folder + "/" + name);
}

void RunFullCalculation(TDisplayWindow* window) {
  gDisplayWindow = window;
  gFrontWindow = window;
  window->on_actionCalculateMenuAboutToShow();
  QAction* calc = TestApplication()->FindAction("actionFull_Calculation");
  ASSERT_TRUE(calc);
  ASSERT_TRUE(calc->isEnabled());
  calc->trigger();
}
