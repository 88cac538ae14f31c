#pragma once
// Answers the Export Raw Data dialog with one file (empty: cancelled) while
// it lives, and keeps the path the dialog proposed; the real dialog comes
// back when it goes out of scope.

#include <QString>

#include "gui/RawExportDialog.h"

class RawExportAnswer {
public:
  explicit RawExportAnswer(QString file) : mFile(std::move(file)) {
    SetRawExportFileChooser([this](QWidget*, const QString& start) {
      proposed = start;
      return mFile;
    });
  }
  ~RawExportAnswer() { SetRawExportFileChooser({}); }
  RawExportAnswer(const RawExportAnswer&) = delete;
  RawExportAnswer& operator=(const RawExportAnswer&) = delete;

  QString proposed;  // empty until the dialog was asked

private:
  QString mFile;
};
