// Opening and closing the calculation reports (".p_prnt", ".m_prnt").

#include <QFile>
#include <QFileInfo>

#include "core/numeric/Messages.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/PrintFile.h"
#include "simulation/specimen/TSpecimen.h"

void TSimulation::ClosePrintFile() {
  delete gPrintFile; // closes it
  gPrintFile = nullptr;
}

bool TSimulation::openPrintFile(const char* extension) {
  ClosePrintFile();
  const QString path = ResultFilePath(extension);
  auto* file = new QFile(path);
  if (file->exists() && !(file->permissions() & QFileDevice::WriteOwner)) {
    PutMessage("You do not have the permission to modify existing file " + path);
    delete file;
    return false;
  }
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    PutMessage("Error creating the file " + fName + QLatin1String(extension));
    delete file;
    return false;
  }
  gPrintFile = file;
  return true;
}

bool TSimulation::OpenPotentialPrintFile() {
  if (!openPrintFile(".p_prnt")) return false;
  if (fSpecimen) fSpecimen->WritePrintFile();
  return true;
}

bool TSimulation::OpenMultiSlicePrintFile() { return openPrintFile(".m_prnt"); }
