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

// The print file is the run's report beside its results: one that cannot be
// made is said in the log, and the run goes on without it. Where the results
// cannot be written either, their file gives the one message box.
bool TSimulation::openPrintFile(const char* extension) {
  ClosePrintFile();
  const QString path = ResultFilePath(extension);
  auto* file = new QFile(path);
  if (file->exists() && !(file->permissions() & QFileDevice::WriteOwner)) {
    ReportOnItsOwnLine("You do not have the permission to modify existing file " + path + "\n");
    delete file;
    return false;
  }
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    ReportOnItsOwnLine("Error creating the file " + fName + QLatin1String(extension) + "\n");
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
