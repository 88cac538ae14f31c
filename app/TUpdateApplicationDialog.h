#pragma once
// The notice of a newer version: both versions, and a button that opens the
// update page ("Update Quorin", renamed by the caller) or "Not Now".

#include <QDialog>

class QDialogButtonBox;

class TUpdateApplicationDialog : public QDialog {
  Q_OBJECT
public:
  TUpdateApplicationDialog(const QString& installed, const QString& newest, QWidget* parent = nullptr);

  QDialogButtonBox* buttonBox() const { return mButtonBox; }

private:
  QDialogButtonBox* mButtonBox = nullptr;
};
