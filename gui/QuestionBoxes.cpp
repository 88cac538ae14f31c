#include "gui/QuestionBoxes.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <memory>

#include "gui/QuestionDialogs.h"

namespace {

bool Ask(std::unique_ptr<QDialog> dialog) {
  dialog->setWindowTitle(QStringLiteral("Message"));
  return dialog->exec() == QDialog::Accepted;
}

} // namespace

bool OkayCancelDialog(const char* message, QWidget* parent) {
  return Ask(std::make_unique<TTwoButtonDialog>(message, parent));
}

bool TwoButtonDialog(const char* message, const char* acceptCaption, const char* rejectCaption, QWidget* parent) {
  return Ask(std::make_unique<TTwoButtonDialog>(message, acceptCaption, rejectCaption, parent));
}

bool YesNoDialog(const char* message, QWidget* parent) {
  return Ask(std::make_unique<TTwoButtonDialog>(message, "Yes", "No", parent));
}

bool ContinueCancelDialog(const char* message, QWidget* parent) {
  return Ask(std::make_unique<TContinueCancelDialog>(message, parent));
}

bool ContinueStopDialog(const char* message, QWidget* parent) {
  auto dialog = std::make_unique<TContinueCancelDialog>(message, parent);
  if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Stop"));
  return Ask(std::move(dialog));
}
