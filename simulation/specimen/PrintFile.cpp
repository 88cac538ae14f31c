#include "simulation/specimen/PrintFile.h"

#include <QFile>

#include "core/numeric/Messages.h"

QFile* gPrintFile = nullptr;

void WritePrintText(const QString& text) {
  if (!gPrintFile || !gPrintFile->isOpen()) return;
  Report(text);
  gPrintFile->write(text.toUtf8());
}

void WritePrintFileOnly(const QString& text) {
  if (gPrintFile && gPrintFile->isOpen()) gPrintFile->write(text.toUtf8());
}
