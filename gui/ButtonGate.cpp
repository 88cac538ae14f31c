#include "gui/ButtonGate.h"

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QMetaMethod>
#include <QRadioButton>

#include "core/progress/RunningCalculations.h"
#include "core/progress/WorkGate.h"
#include "gui/TWindow.h"

namespace {

// A click in the dialog the work under way opened and waits on (the set-up
// dialog of a calculation's own run, a script's dialog), with no event pass
// of the work between, is a step of that work, not a second one.
bool AStepOfTheWork(const QAbstractButton* button) {
  const QWidget* modal = QApplication::activeModalWidget();
  return modal && button->window() == modal && !InAnEventPassOfWork();
}

}  // namespace

void GateTheButton(QAbstractButton* button, bool aRunUsesIt, const QString& where,
                   const std::function<void()>& click) {
  // A switch sets how the window shows or fits; a push button performs a
  // command (a checkable one shows it running).
  if (!button || qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button) ||
      AStepOfTheWork(button)) {
    click();
    return;
  }
  const QString command = button->text();
  if (NamedCommandRefused(command, aRunUsesIt)) {
    // A refused toggle is left as it was before the click.
    if (button->isCheckable()) button->setChecked(!button->isChecked());
    return;
  }
  // A known work is named while it runs; a button the gate does not know
  // (which may only open a dialog of its own) names nothing, so the buttons
  // of that dialog are not refused by its name.
  const std::optional<unsigned> rule = GateRuleOfNamedCommand(command);
  if (!rule || !(*rule & kStartsAWork)) {
    click();
    return;
  }
  const WorkScope work(QStringLiteral("\"%1\" of \"%2\"").arg(command, where));
  click();
}

void GateTheButtonOfItsWindow(QAbstractButton* button, const std::function<void()>& click) {
  const QWidget* top = button ? button->window() : nullptr;
  if (const auto* window = qobject_cast<const TWindow*>(top)) {
    GateTheButton(button, window->ARunUsesItsDocument(), window->TitleWithoutMark(), click);
    return;
  }
  GateTheButton(button, CalculationRunning(), top ? top->windowTitle() : QString(), click);
}

QMetaObject::Connection ConnectClick(QAbstractButton* button, QObject* receiver, const char* slot) {
  // SLOT() puts a code digit before the signature.
  const QByteArray signature = QMetaObject::normalizedSignature(slot + 1);
  const int index = receiver->metaObject()->indexOfMethod(signature.constData());
  Q_ASSERT_X(index >= 0, "ConnectClick", slot);
  if (index < 0) return {};
  const QMetaMethod method = receiver->metaObject()->method(index);
  return ConnectClick(button, receiver, [receiver, method](bool checked) {
    if (method.parameterCount() == 1)
      method.invoke(receiver, Qt::DirectConnection, Q_ARG(bool, checked));
    else
      method.invoke(receiver, Qt::DirectConnection);
  });
}
