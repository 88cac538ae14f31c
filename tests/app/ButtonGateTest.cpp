// Every push button of the program passes the one-work rule: a click wired
// with ConnectClick reaches its handler only when the gate lets its text go,
// and no button is wired around it in the source tree.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

#include "core/progress/RunningCalculations.h"
#include "gui/ButtonGate.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

enum class Work { kNone, kCalculation, kNamedWork };

// Clicks `button` while the work runs, as from one of its event passes
// (the user's click), and answers the log of that click.
QString ClickDuring(Work kind, QAbstractButton* button) {
  const CapturingMessageSink sink;
  int document = 0;
  std::optional<CalculationScope> run;
  std::optional<WorkScope> work;
  if (kind == Work::kCalculation) run.emplace(&document, QStringLiteral("the calculation of \"Si\""));
  if (kind == Work::kNamedWork) work.emplace(QStringLiteral("the script \"loop.s\""));
  std::optional<EventPassScope> pass;
  if (kind != Work::kNone) pass.emplace();
  button->click();
  return sink.log() + sink.messages().join('\n');
}

}  // namespace

// The rule by the button's kind and text: a command the gate does not know
// is a work, refused during another by the running work's name; a dialog's
// end and a switch go; what changes what a run uses waits for the run; a
// known work is named while its handler runs. The same through a slot named
// by SLOT(), on a push button that toggles.
TEST(ButtonGate, AClickPassesTheGateByItsButtonsKindAndText) {
  TestApplication();
  struct Row {
    const char* text;
    bool checkBox;
    bool oldStyleSlot;
    Work work;
    bool goes;
    const char* refusal;  // the start of the log line when refused
  };
  const Row rows[] = {
      {"Create Probe Image", false, false, Work::kNone, true, nullptr},
      {"Create Probe Image", false, false, Work::kCalculation, false,
       "\"Create Probe Image\" waits: the calculation of \"Si\" is running; stop it or let it end first"},
      {"STEM Setup", false, false, Work::kNamedWork, false,
       "\"STEM Setup\" waits: the script \"loop.s\" is running; stop it or let it end first"},
      {"STEM Setup", false, true, Work::kNamedWork, false, "\"STEM Setup\" waits: the script \"loop.s\""},
      {"STEM Setup", false, true, Work::kNone, true, nullptr},
      {"Fit Circles", false, false, Work::kCalculation, false, "\"Fit Circles\" waits: the calculation of \"Si\""},
      {"Cancel", false, false, Work::kCalculation, true, nullptr},
      {"Dismiss", false, true, Work::kNamedWork, true, nullptr},
      {"Show Peaks", true, false, Work::kCalculation, true, nullptr},
      {"Show Peaks", true, true, Work::kNamedWork, true, nullptr},
      {"Set View Direction...", false, false, Work::kCalculation, false, "\"Set View Direction...\" waits:"},
      {"Set View Direction...", false, false, Work::kNamedWork, true, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + (row.oldStyleSlot ? ", SLOT()" : "") + ", work " +
                 std::to_string(int(row.work)));
    QDialog dialog;
    dialog.setWindowTitle("STEM Imaging");
    QAbstractButton* button = row.checkBox ? static_cast<QAbstractButton*>(new QCheckBox(row.text, &dialog))
                                           : new QPushButton(row.text, &dialog);
    QWidget target(&dialog);
    int calls = 0;
    bool checkedSeen = false;
    if (row.oldStyleSlot) {
      button->setCheckable(true);
      target.setEnabled(false);
      ConnectClick(button, &target, SLOT(setEnabled(bool)));
    } else {
      ConnectClick(button, &dialog, [&](bool checked) {
        ++calls;
        checkedSeen = checked;
      });
    }
    const QString log = ClickDuring(row.work, button);
    const bool went = row.oldStyleSlot ? target.isEnabled() : calls == 1;
    EXPECT_EQ(went, row.goes) << log.toStdString();
    if (row.goes) {
      EXPECT_FALSE(log.contains("waits")) << log.toStdString();
      if (row.checkBox && !row.oldStyleSlot) EXPECT_TRUE(checkedSeen);
    } else {
      EXPECT_TRUE(log.contains(QString::fromUtf8(row.refusal))) << log.toStdString();
      // A refused toggle is left as it was.
      EXPECT_FALSE(button->isChecked());
    }
  }
}

// A known work is named while its handler runs, so its own event passes
// refuse a second work by its name; a button the gate does not know names
// nothing, so the buttons of a dialog it opens are not refused.
TEST(ButtonGate, OnlyAKnownWorkIsNamedWhileItsHandlerRuns) {
  TestApplication();
  for (const char* text : {"Fit Circles", "Edit Phase Plate..."}) {
    SCOPED_TRACE(text);
    QDialog dialog;
    dialog.setWindowTitle("Columns");
    auto* button = new QPushButton(text, &dialog);
    QString named = QStringLiteral("not called");
    ConnectClick(button, &dialog, [&] { named = RunningWork(); });
    button->click();
    EXPECT_EQ(named, QString(text) == "Fit Circles" ? QStringLiteral("\"Fit Circles\" of \"Columns\"") : QString());
  }
}

// The dialog a calculation opens as its own step (the tilt series' set-up
// inside the run's scope) keeps its buttons: a click there is a step of that
// work. The same dialog opened from an event pass of the work (by the user,
// during the run) refuses them, and so does another window while the work's
// own dialog is up.
TEST(ButtonGate, TheDialogAWorkOpensAndWaitsOnIsAStepOfThatWork) {
  TestApplication();
  for (const bool fromAnEventPass : {false, true}) {
    SCOPED_TRACE(fromAnEventPass ? "opened from an event pass of the run" : "opened by the run itself");
    const CapturingMessageSink sink;
    int document = 0;
    const CalculationScope run(&document, QStringLiteral("the calculation of \"Si\""));
    std::optional<EventPassScope> pass;
    if (fromAnEventPass) pass.emplace();
    QDialog dialog;
    dialog.setWindowTitle("Tilt Series");
    auto* own = new QPushButton("STEM Setup", &dialog);
    QDialog other;
    other.setWindowTitle("STEM Imaging");
    auto* elsewhere = new QPushButton("Create Probe Image", &other);
    int ownCalls = 0, otherCalls = 0;
    ConnectClick(own, &dialog, [&] { ++ownCalls; });
    ConnectClick(elsewhere, &other, [&] { ++otherCalls; });
    other.show();
    // The dialog's loop above the program's main loop, as in the program.
    QEventLoop mainLoop;
    QTimer::singleShot(0, &mainLoop, [&] {
      QTimer::singleShot(0, &dialog, [&] {
        own->click();
        elsewhere->click();
        dialog.accept();
      });
      dialog.exec();
      mainLoop.quit();
    });
    mainLoop.exec();
    EXPECT_EQ(ownCalls, fromAnEventPass ? 0 : 1);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_TRUE(sink.log().contains("\"Create Probe Image\" waits: the calculation of \"Si\" is running"))
        << sink.log().toStdString();
    EXPECT_EQ(sink.log().contains("\"STEM Setup\" waits"), fromAnEventPass) << sink.log().toStdString();
  }
}

// A button wired with a plain connect of its click would start its work
// around the gate: every one goes through ConnectClick or a window's control
// mapper, except those that only end their dialog, answer its question or
// stop the work under way.
TEST(ButtonGate, NoPushButtonOfTheProgramIsWiredAroundTheGate) {
  const QRegularExpression click(
      R"(&Q(PushButton|AbstractButton)::(clicked|released|pressed)\b|SIGNAL\(\s*(clicked|released|pressed)\(\s*(bool)?\s*\)\s*\))");
  const QRegularExpression startsNothing(
      R"(QSignalMapper::map|(::|SLOT\()(accept|reject|close|hide|done|stop|terminate|cancel|setSave|setNo|setCancel)\b)");
  const QRegularExpression connect(R"(\bconnect\s*\()");
  QStringList found;
  for (const char* folder : {"core", "image", "crystal", "simulation", "script", "analysis", "display", "gui", "app"}) {
    QDirIterator files(SourceTreePath(folder), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.fileName().endsWith("gui/ButtonGate.h")) continue;
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
      const QString text = QString::fromUtf8(file.readAll());
      for (auto at = connect.globalMatch(text); at.hasNext();) {
        const qsizetype start = at.next().capturedStart();
        const QString statement = text.mid(start, text.indexOf(';', start) - start).simplified();
        if (statement.contains(click) && !statement.contains(startsNothing))
          found << QString("%1:%2: %3").arg(file.fileName()).arg(text.left(start).count('\n') + 1).arg(statement);
      }
    }
  }
  EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}
