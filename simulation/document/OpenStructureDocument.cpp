#include "simulation/document/OpenStructureDocument.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/Platform.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/specimen/TSpecimen.h"

namespace {
StructureDocumentDisplay gDisplay = nullptr;
LayeredPotentialsShower gLayeredPotentialsShower = nullptr;
StructureDisplayObjectAdder gObjectAdder = nullptr;

// The display window takes the document; without one it is described in
// the log and released.
void ShowDocument(TQuorixDataObject* document) {
  if (gDisplay) {
    gDisplay(document);
  } else {
    Report(document->Describe());
    delete document;
  }
}
}  // namespace

StructureDisplayObjectAdder SetStructureDisplayObjectAdder(StructureDisplayObjectAdder adder) {
  StructureDisplayObjectAdder previous = gObjectAdder;
  gObjectAdder = adder;
  return previous;
}

void AddSpecimenCopyToDisplay(TSpecimen* specimen) {
  if (gObjectAdder && specimen) gObjectAdder(new TSpecimen(specimen));
}

bool NewStructureDocument() {
  TQuorixDataObject* document = nullptr;
  try {
    document = new TQuorixDataObject(false);
  } catch (const char*) {
    return false;  // cancelled; a message was shown where it was not a cancel
  }
  ShowDocument(document);
  return true;
}

bool NewLayeredStructureDocument() {
  TQuorixDataObject* document = nullptr;
  try {
    document = new TQuorixDataObject(true);
  } catch (const char*) {
    return false;
  }
  // Without a display window the document is described and released.
  const bool shown = gDisplay != nullptr;
  ShowDocument(document);
  if (shown) {
    document->DisplayLayeredSimulationParameters();
    if (gLayeredPotentialsShower) gLayeredPotentialsShower(document);
  }
  return true;
}

LayeredPotentialsShower SetLayeredPotentialsShower(LayeredPotentialsShower shower) {
  LayeredPotentialsShower previous = gLayeredPotentialsShower;
  gLayeredPotentialsShower = shower;
  return previous;
}

StructureDocumentDisplay SetStructureDocumentDisplay(StructureDocumentDisplay display) {
  StructureDocumentDisplay previous = gDisplay;
  gDisplay = display;
  return previous;
}

int64_t StructureOpenBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  if (QFileInfo(path).suffix().compare(QLatin1String("cif"), Qt::CaseInsensitive) == 0)
    return file.size() * kStructureOpenBytesPerFileByte;
  int64_t lines = 0;
  QByteArray block;
  while (!(block = file.read(int64_t(1) << 20)).isEmpty()) lines += block.count('\n');
  return std::max<int64_t>(file.size() * kStructureOpenBytesPerFileByte, (lines + 1) * kStructureOpenBytesPerLine);
}

bool OpenStructureDocument(const QString& path) {
  TQuorixDataObject* document = nullptr;
  const QString name = QFileInfo(path).fileName();
  try {
    // A file whose open cannot fit in what can be had is refused before it
    // is read: its parse, crystal and window are standard containers, whose
    // pages the kernel ends the program for, not a failed allocation.
    if (const int64_t bytes = StructureOpenBytes(path), room = MemoryCanBeHadBytes(bytes, kStructureOpenKeptBytes);
        bytes > room) {
      PutMemoryMessage(QString("Error reading %1: there is not enough memory to open it (it needs %2, %3 can be had)")
                     .arg(name, MemorySizeText(bytes), MemorySizeText(room)));
      return false;
    }
    document = new TQuorixDataObject(path);
  } catch (const char* text) {
    if (std::strncmp(text, "Canceled", 8) == 0) return false;
    // The log names the file (the reader's own line before it says why),
    // before the box holds the program.
    if (std::strcmp(text, "Error") == 0) {
      ReportOnItsOwnLine(QString("Error reading %1\n").arg(name));
      PutMessage("Error Reading the input file");
    } else {
      ReportOnItsOwnLine(QString("Error reading %1: %2\n").arg(name, text));
      PutMessage(QString("%1: %2").arg(name, text));
    }
    return false;
  } catch (const std::bad_alloc&) {
    PutMemoryMessage(QString("Error reading %1: there is not enough memory to open it").arg(name));
    return false;
  } catch (const StructureFileRefused& refused) {
    // The reader has logged the reason.
    ReportOnItsOwnLine(QString("Error reading %1\n").arg(name));
    PutMessage(QString::fromUtf8(refused.what()));
    return false;
  } catch (const std::exception& error) {
    ReportOnItsOwnLine(QString("Error reading %1: %2\n").arg(name, error.what()));
    PutMessage(QString("Error Reading the input file (%1)").arg(error.what()));
    return false;
  }
  // Reading a large file frees much in small blocks (its sites, the working
  // arrays of its crystal): that memory goes back before the window makes
  // its copy and view of the structure, and what the view's making freed
  // goes after it.
  ReturnFreePagesToSystem();
  ShowDocument(document);
  ReturnFreePagesToSystem();
  return true;
}
