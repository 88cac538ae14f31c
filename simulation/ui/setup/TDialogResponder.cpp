#include "simulation/ui/setup/TDialogResponder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalMapper>
#include <QStandardItemModel>
#include <QWidget>
#include <cstring>

TDialogResponder::~TDialogResponder() {
  delete mControlMapper;
  mControlMapper = nullptr;
}

QObject* TDialogResponder::ControlFor(int item) const { return mControlMapper ? mControlMapper->mapping(item) : nullptr; }

void TDialogResponder::SetControlValue(int item, int value) {
  auto* button = qobject_cast<QAbstractButton*>(ControlFor(item));
  if (button && button->isCheckable()) button->setChecked(value == 1);
}

int TDialogResponder::GetControlValue(int item) {
  auto* button = qobject_cast<QAbstractButton*>(ControlFor(item));
  return button && button->isChecked() ? 1 : 0;
}

void TDialogResponder::SetDialogItemText(int item, const char* text) {
  SetDialogItemText(item, QString::fromUtf8(text ? text : ""));
}

void TDialogResponder::SetDialogItemText(int item, const QString& text) {
  QObject* control = ControlFor(item);
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    edit->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(control))
    label->setText(text);
}

void TDialogResponder::GetDialogItemText(int item, char* text) {
  text[0] = 0;
  QString value;
  if (!ControlFor(item)) return;
  GetDialogItemText(item, value);
  const QByteArray latin = value.toLatin1();
  const int n = latin.size() < 255 ? int(latin.size()) : 255;
  std::memcpy(text, latin.constData(), size_t(n));
  text[n] = 0;
}

void TDialogResponder::GetDialogItemText(int item, QString& text) {
  QObject* control = ControlFor(item);
  if (!control) return;
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    text = edit->text();
  else if (auto* label = qobject_cast<QLabel*>(control))
    text = label->text();
  else
    text.clear();  // a control without text (a button, a group box) reads as empty
}

void TDialogResponder::EnableControl(int item) {
  if (auto* widget = qobject_cast<QWidget*>(ControlFor(item))) widget->setEnabled(true);
}

void TDialogResponder::DisableControl(int item) {
  if (auto* widget = qobject_cast<QWidget*>(ControlFor(item))) widget->setEnabled(false);
}

void TDialogResponder::SetVisible(int item, bool visible) {
  if (auto* widget = qobject_cast<QWidget*>(ControlFor(item))) widget->setVisible(visible);
}

void SelectMenuItem(QComboBox* menu, int item) {
  if (menu) menu->setCurrentIndex(item - 1);
}

