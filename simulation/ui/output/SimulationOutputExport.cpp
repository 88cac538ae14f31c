#include "simulation/ui/output/SimulationOutputExport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "analysis/reconstruction/MALFiles.h"
#include "image/ui/analysis/TMalOptionsDialog.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/formats/MRCFile.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CellImageRows.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"
#include "simulation/ui/output/TSImage.h"

namespace {

const char* const kPrepareFailure = "Could not prepare the requested output.";

struct FilterFormat {
  const char* text;
  int32_t format;
};
// In the order the dialog offers them; a chosen filter's text is searched
// for these texts in this order (so "EBN Binary File" is not taken for
// "Binary Floating Point").
constexpr FilterFormat kImageFilters[] = {
    {"16 Bit GrayScale TIFF", kGray16TiffFile}, {"8 Bit GrayScale TIFF", kGray8TiffFile},
    {"Floating Point TIFF", kFloatTiffFile},    {"MRC File", kMRCFile},
    {"EBN Binary File", kEBNFile},              {"Binary Floating Point", kBinaryFloatFile},
    {"MAL Input File", kMALFile},               {"ASCII", kTextFile},
};
constexpr const char* kComplexWaveFilters[] = {"Floating Point TIFF", "EBN Binary File", "Binary Floating Point"};

SimulationExportDialogs& dialogs() {
  static SimulationExportDialogs d;
  return d;
}

const char* LoadFailure(int32_t type) {
  if (type == kPotentialDisplay) return "Could not load the Potential.";
  if (type >= kExitWaveComplex && type <= kExitWavePhase) return "Could not load the requested Exit Wave Function.";
  if (type == kImageDisplay) return "Could not load the requested Image.";
  return "Could not load the requested Image Plane Wave Function.";
}

// The output in real space, or its transform; a complex exit wave in real
// space without the program-wide resolution limit.
TArray* LoadOutput(TSimulation& simulation, int32_t type, int n, bool fourier) {
  const DataSpaceRepresentation space = fourier ? kReciprocalSpace : kRealSpace;
  if (type == kPotentialDisplay) return simulation.ImageLoadPotential(n, space);
  if (type >= kExitWaveComplex && type <= kExitWavePhase) {
    const bool limited = gExitWFResolutionLimited;
    if (type == kExitWaveComplex && !fourier) gExitWFResolutionLimited = false;
    TArray* wave = simulation.ImageLoadExitWaveFunction(n, DisplayObjectType(type), space);
    gExitWFResolutionLimited = limited;
    return wave;
  }
  if (type == kImageDisplay) return simulation.ImageLoadImage(n, space);
  return simulation.ImageLoadImagePlaneXWF(n, DisplayObjectType(type), space);
}

using SpecimenCell = SimulationCell;

// The image for every format but MAL, as shown: the unit cells of the
// panel, zoom 1, right angles and equal sampling.
std::unique_ptr<TSImage> PreparedImage(const TArray& array, const SpecimenCell& cell, int cellsX, int cellsY) {
  return ShownCellImage<TSImage>(array, cell, [&](std::unique_ptr<TSImage>& image) {
    return image->RepeatZoomAndSquare(cellsX, cellsY, 1.0f);
  });
}

// The MAL image, as shown: as many cells as fill the field of view of the
// options (size x sampling), cut to a square and resampled to the options'
// size.
std::unique_ptr<TSImage> PreparedMALImage(const TArray& array, const SpecimenCell& cell,
                                          const MalOptionsRecord& options) {
  const double field = double(options.imageSize) * double(options.sampling) * 10.0;  // Å
  const double sinGamma = std::sin(double(cell.gamma) * std::numbers::pi / 180.0);
  if (!(field > 0.0) || !(cell.width > 0.0f) || !(cell.height > 0.0f) || !(sinGamma > 0.0)) return nullptr;
  const long cellsX = std::lround(field / double(cell.width));
  const long cellsY = std::lround(field / (sinGamma * double(cell.height)));
  if (cellsX < 1 || cellsY < 1 || cellsX > 4096 || cellsY > 4096) return nullptr;
  return ShownCellImage<TSImage>(array, cell, [&](std::unique_ptr<TSImage>& image) {
    if (!image->AdjustNumberOfUnits(int(cellsX), int(cellsY)) || !image->AdjustAngle() || !image->AdjustSampling())
      return false;
    const int side = std::min(image->mWidth, image->mHeight);
    if (side < 1) return false;
    TRect square(0, 0, side, side);
    if (cellsX == 1 && cellsY == 1) {
      const int left = (image->mWidth - side) / 2, top = (image->mHeight - side) / 2;
      square = TRect(left, top, left + side, top + side);
    }
    image = std::make_unique<TSImage>(image.get(), &square);
    return image->ReSize(options.imageSize, options.imageSize);
  });
}

// One MRC file of every output, its header made from the first image with
// the number of outputs as sections; the statistics of all sections are put
// into the header when it is finished.
class MRCOutput {
public:
  MRCOutput(const QString& path, int sections) : mFile(path), mSections(sections) {}

  bool add(TSImage& image) {
    const TArray* a = image.GetArray();
    const int64_t values = int64_t(a->width) * a->height * (a->isComplex ? 2 : 1);
    if (mWritten == 0) {
      if (!mFile.open(QIODevice::WriteOnly)) return false;
      mHeader = TMRCFileHeader(&image);
      mHeader.SetInt(TMRCFileHeader::NZ, mSections);
      mHeader.SetInt(TMRCFileHeader::MZ, mSections);
      mHeader.SetInt(TMRCFileHeader::MODE, a->isComplex ? 4 : 2);
      mComplex = a->isComplex;
      mWidth = a->width;
      mHeight = a->height;
      if (!mHeader.Write(mFile)) return false;
    } else if (a->width != mWidth || a->height != mHeight || a->isComplex != mComplex) {
      return false;
    }
    for (int64_t i = 0; i < values; ++i) {
      const double v = a->data[i];
      mMinimum = std::min(mMinimum, v);
      mMaximum = std::max(mMaximum, v);
      mSum += v;
      mSumOfSquares += v * v;
    }
    mCount += values;
    const qint64 bytes = qint64(values) * qint64(sizeof(float));
    if (mFile.write(reinterpret_cast<const char*>(a->data), bytes) != bytes) return false;
    ++mWritten;
    return true;
  }

  bool commit() {
    if (mWritten != mSections) return false;
    if (mComplex) {
      // The statistics of complex data are left undetermined (max < min).
      mHeader.SetFloat(TMRCFileHeader::DMIN, 0.0f);
      mHeader.SetFloat(TMRCFileHeader::DMAX, -1.0f);
      mHeader.SetFloat(TMRCFileHeader::DMEAN, -2.0f);
      mHeader.SetFloat(TMRCFileHeader::RMS, -1.0f);
    } else if (mCount > 0) {
      const double mean = mSum / double(mCount);
      mHeader.SetFloat(TMRCFileHeader::DMIN, float(mMinimum));
      mHeader.SetFloat(TMRCFileHeader::DMAX, float(mMaximum));
      mHeader.SetFloat(TMRCFileHeader::DMEAN, float(mean));
      mHeader.SetFloat(TMRCFileHeader::RMS, float(std::sqrt(std::max(0.0, mSumOfSquares / double(mCount) - mean * mean))));
    }
    return mFile.seek(0) && mHeader.Write(mFile) && mFile.commit();
  }

  void cancel() {
    if (mFile.isOpen()) mFile.cancelWriting();
  }

private:
  QSaveFile mFile;
  TMRCFileHeader mHeader;
  int mSections;
  int mWritten = 0;
  bool mComplex = false;
  int mWidth = 0, mHeight = 0;
  double mMinimum = HUGE_VAL, mMaximum = -HUGE_VAL, mSum = 0.0, mSumOfSquares = 0.0;
  int64_t mCount = 0;
};

bool RunImageFileDialog(QString& path, int32_t displayType, SimulationExportFormat& format, QWidget* parent) {
  const QStringList filters = SimulationImageFileFilters(displayType);
  // The remembered filter, or the same format in the short list, or its first.
  QString preselected = filters.value(format.filterIndex);
  if (displayType == kExitWaveComplex) {
    preselected = filters.first();
    for (const QString& f : filters)
      if (SimulationImageFileFormat(f) == format.fileFormat) preselected = f;
  }
  QFileDialog dialog(parent, QObject::tr("Save Image(s) As"), path);
  dialog.setObjectName(QStringLiteral("saveImagesDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setViewMode(QFileDialog::Detail);
  // The dialog asks about replacing the name typed only where that is the
  // name written (MRC, one file of all outputs); the other formats write
  // numbered names made from it (its extension dropped).
  const auto askForFormatOf = [&dialog](const QString& filter) {
    dialog.setOption(QFileDialog::DontConfirmOverwrite, SimulationImageFileFormat(filter) != kMRCFile);
  };
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(preselected);
  askForFormatOf(dialog.selectedNameFilter());
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, askForFormatOf);
  dialog.setLabelText(QFileDialog::FileType, QObject::tr("Image Format"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().first();
  if (path.isEmpty()) return false;
  const QString chosen = dialog.selectedNameFilter();
  for (int i = 0; i < int(std::size(kImageFilters)); ++i)
    if (chosen.contains(QLatin1String(kImageFilters[i].text))) {
      format.fileFormat = kImageFilters[i].format;
      format.filterIndex = int16_t(i);
      break;
    }
  return true;
}

bool RunPatternFileDialog(QString& path, QWidget* parent) {
  // As for the images: the numbered names written are not the one typed.
  path = QFileDialog::getSaveFileName(parent, QObject::tr("Save Diffraction Pattern File"), path + ".txt",
                                      QObject::tr("Text Files (*.txt)"), nullptr, QFileDialog::DontConfirmOverwrite);
  return !path.isEmpty();
}

bool RunMalOptions(MalOptionsRecord& options, QWidget* parent) {
  TMalOptionsDialog dialog(&options, parent);
  return dialog.exec() == QDialog::Accepted;
}

// The MAL parameter record of the series just written.
void FillMALParameters(TSimulation& simulation, const MalOptionsRecord& options, float width, float height,
                       int outputs) {
  MALParameterRecord& r = gMALParameterRecord;
  r.pcLineEndings = options.pcLineEndings ? 1 : 0;
  r.imageSize = options.imageSize;
  r.sampling = (width + height) * 0.1f / (2.0f * float(options.imageSize));
  if (const TMicroscope* m = simulation.fMicroscope) {
    r.energy = m->voltage;
    r.cs = m->cs * 1e-7f;
    r.convergence = m->divergence * 1000.0f;
    r.defocusSpread = m->delta * 0.1f;
    r.aperture = m->outerAperture * 10.0f;
    r.vibration = m->vibrationX * 0.1f;
  }
  r.numberOfImages = int16_t(outputs);
  r.firstDefocus = simulation.fFocusStart * 0.1f;
  r.focalIncrement = simulation.fFocusStep * 0.1f;
}

}  // namespace

QStringList SimulationImageFileFilters(int32_t displayType) {
  QStringList filters;
  if (displayType == kExitWaveComplex) {
    for (const char* f : kComplexWaveFilters) filters << QString::fromLatin1(f);
  } else {
    for (const FilterFormat& f : kImageFilters) filters << QString::fromLatin1(f.text);
  }
  return filters;
}

int32_t SimulationImageFileFormat(const QString& filterText) {
  for (const FilterFormat& f : kImageFilters)
    if (filterText.contains(QLatin1String(f.text))) return f.format;
  return 0;
}

QString SimulationOutputFileName(const QString& basePath, int32_t fileFormat, int number, bool several) {
  const char* extension = nullptr;
  switch (fileFormat) {
  case kGray16TiffFile:
  case kGray8TiffFile:
  case kFloatTiffFile: extension = ".tif"; break;
  case kMRCFile: return basePath + ".mrc";
  // Several EBN outputs are numbered too, or each would replace the last.
  case kEBNFile:
    if (!several) return basePath;
    extension = ".ebn";
    break;
  case kBinaryFloatFile: extension = ".bin"; break;
  case kMALFile: extension = ".dat"; break;
  case kTextFile:
    if (!several) return basePath;
    extension = ".txt";
    break;
  default: return basePath;
  }
  return basePath + QString::asprintf(number < 10 ? "_00%d%s" : "_0%d%s", number, extension);
}

SimulationExportDialogs SetSimulationExportDialogs(SimulationExportDialogs d) {
  SimulationExportDialogs previous = std::move(dialogs());
  dialogs() = std::move(d);
  return previous;
}

bool ChooseSimulationImageFileName(QString& path, int32_t displayType, SimulationExportFormat& format,
                                   QWidget* parent) {
  if (dialogs().imageFile) return dialogs().imageFile(path, displayType, format, parent);
  return RunImageFileDialog(path, displayType, format, parent);
}

bool ChooseDiffractionPatternFileName(QString& path, QWidget* parent) {
  if (dialogs().diffractionPatternFile) return dialogs().diffractionPatternFile(path, parent);
  return RunPatternFileDialog(path, parent);
}

namespace {

int exportOutputs(TSimulation& simulation, const SimulationOutputSelection& selection, SimulationExportFormat& format,
                  QWidget* parent) {
  const int32_t type = selection.displayType;
  const std::vector<int>& outputs = selection.outputs;
  if (outputs.empty()) return 0;
  const int count = int(outputs.size());

  QString chosen = QFileInfo(simulation.fFilePath).absolutePath() + "/" + simulation.fName;
  if (selection.fourier ? !ChooseDiffractionPatternFileName(chosen, parent)
                        : !ChooseSimulationImageFileName(chosen, type, format, parent))
    return 0;
  const QFileInfo chosenFile(chosen);
  const QString basePath = chosenFile.absolutePath() + "/" + chosenFile.completeBaseName();
  const int32_t fileFormat = format.fileFormat;
  const bool mal = !selection.fourier && fileFormat == kMALFile;

  MalOptionsRecord& malOptions = gMalOptionsRecord;
  if (mal) {
    malOptions.imageSize = 1024;
    malOptions.fileName = basePath;
    malOptions.baseName = chosenFile.completeBaseName();
    malOptions.sequenceNumber = int16_t(selection.index + 1);
    malOptions.series = count > 1;
    const bool accepted = dialogs().malOptions ? dialogs().malOptions(malOptions, parent)
                                               : RunMalOptions(malOptions, parent);
    if (!accepted) return 0;
  }

  const SpecimenCell cell = SimulationCellOf(simulation);
  std::unique_ptr<MRCOutput> mrc;
  if (!selection.fourier && fileFormat == kMRCFile) mrc = std::make_unique<MRCOutput>(basePath + ".mrc", count);
  int written = 0;
  float lastWidth = 0.0f, lastHeight = 0.0f;
  for (int k = 0; k < count; ++k) {
    const int number = k + 1;
    std::unique_ptr<TArray> array(LoadOutput(simulation, type, outputs[size_t(k)], selection.fourier));
    if (!array) {
      PutMessage(LoadFailure(type));
      if (mrc) mrc->cancel();
      return written;
    }

    if (selection.fourier) {
      // The pattern's reflections as text; it reports its own failures.
      const QString name = basePath + QString::asprintf(number < 10 ? "_00%d.txt" : "_0%d.txt", number);
      TDiffractionPattern pattern(array.get(), &simulation, 1.0f, type == kPotentialDisplay);
      // A refused existing file stays, so its presence says nothing.
      if (!pattern.DoFile(name)) return written;
      ++written;
      continue;
    }

    std::unique_ptr<TSImage> image =
        mal ? PreparedMALImage(*array, cell, malOptions)
            : PreparedImage(*array, cell, std::clamp(selection.unitCellsX, 1, 100),
                            std::clamp(selection.unitCellsY, 1, 100));
    if (!image) {
      PutMessage(kPrepareFailure);
      if (mrc) mrc->cancel();
      return written;
    }
    lastWidth = image->mPhysicalWidth;
    lastHeight = image->mPhysicalHeight;

    if (mrc) {
      const QString name = basePath + ".mrc";
      Report("Writing the MRC output file: " + name + "\n");
      if (!mrc->add(*image)) {
        PutMessage(QString::asprintf("Unable to open the file %s", name.toLocal8Bit().constData()));
        mrc->cancel();
        return written;
      }
      continue;
    }

    const int fileNumber = mal && count == 1 ? int(malOptions.sequenceNumber) : number;
    QString name = SimulationOutputFileName(basePath, fileFormat, fileNumber, count > 1);
    Report("Writing the output file: " + name + "\n");
    // A potential keeps only its real part, except in floating-point TIFF.
    if (type == kPotentialDisplay && fileFormat != kFloatTiffFile) image->Real(true);
    if (!image->DoFile(name, ImageFileType(fileFormat))) {
      PutMessage(QString::asprintf("Unable to open the file %s", name.toLocal8Bit().constData()));
      return written;
    }
    ++written;
  }

  if (mrc) {
    if (!mrc->commit()) {
      PutMessage(QString::asprintf("Unable to open the file %s", (basePath + ".mrc").toLocal8Bit().constData()));
      return written;
    }
    return 1;
  }

  if (mal && malOptions.createMalFile) {
    FillMALParameters(simulation, malOptions, lastWidth, lastHeight, count);
    QString malPath = basePath;
    if (!WriteMALParameterFile(malPath, &gMALParameterRecord))
      PutMessage(QString::asprintf("Unable to open the file %s", malPath.toLocal8Bit().constData()));
  }
  return written;
}

}  // namespace

int ExportSimulationOutputs(TSimulation& simulation, const SimulationOutputSelection& selection,
                            SimulationExportFormat& format, QWidget* parent) {
  int written = 0;
  if (selection.displayType < kPotentialDisplay || selection.displayType > kImagePlaneWavePhase)
    written = 0;
  else
    written = exportOutputs(simulation, selection, format, parent);
  WriteStatus("IDLE");
  return written;
}
