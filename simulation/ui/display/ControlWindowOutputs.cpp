#include "simulation/ui/display/ControlWindowOutputs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "image/TDisplaySettings.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/output/ImageSummationDialogs.h"

namespace {

QString Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
QString Printed(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return QString::fromUtf8(buffer);
}

bool IsImageType(int type) { return type >= kImageDisplay && type <= kImagePlaneWavePhase; }
bool IsExitWaveType(int type) { return type >= kExitWaveComplex && type <= kExitWavePhase; }

bool HasUserTable(const TDisplaySettings& settings) {
  return settings.montageTable.IsAllocated() && settings.montageRows >= 1 && settings.montageColumns >= 1;
}

// The names of the table, by display type: information text (null: the
// image record's own), single name, collective name, fixed-image stack title.
struct NameRow {
  const char* info;
  const char* single;
  const char* collective;
  const char* stack;
};

const NameRow kExitWaveNames[] = {
    {"XWF Complex T%.0fA", "%s ExitWave-Complex T%.0fA", "%s ExitWaves-Complex (1-%d)", "%s ExitWaves-Complex"},
    {"XWF Intensity at %.0fA", "%s ExitWave-Intensity T%.0fA", "%s ExitWaves-Intensity (1-%d)",
     "%s ExitWave-Intensities"},
    {"XWF Amplitude at %.0fA", "%s ExitWave-Amplitude T%.0fA", "%s ExitWaves-Amplitude (1-%d)",
     "%s ExitWave-Amplitudes"},
    {"XWF Phase at %.0fA", "%s ExitWave-Phase T%.0fA", "%s ExitWaves-Phase (1-%d)", "%s ExitWave-Phases"},
};

const NameRow kImagePlaneNames[] = {
    {"Image WF Complex # %d, F = %.0fA, T = %.0fA", "%s ImagePlane WaveFunction-Complex T%.0fA F%.0fA",
     "%s ImagePlane WaveFunctions-Complex (1-%d)", "%s ImagePlane WaveFunctions-Complex"},
    {"Image WF Intensity # %d, F = %.0fA, T = %.0fA", "%s ImagePlane WaveFunction-Intensity T%.0fA F%.0fA",
     "%s ImagePlane WaveFunctions-Intensity (1-%d)", "%s ImagePlane WaveFunctions-Intensity"},
    {"Image WF Amplitude # %d, F = %.0fA, T = %.0fA", "%s ImagePlane WaveFunction-Amplitude T%.0fA F%.0fA",
     "%s ImagePlane WaveFunctions-Amplitude (1-%d)", "%s ImagePlane WaveFunctions-Amplitude"},
    {"Image WF Phase # %d, F = %.0fA, T = %.0fA", "%s ImagePlane WaveFunction-Phase T%.0fA F%.0fA",
     "%s ImagePlane WaveFunctions-Phase (1-%d)", "%s ImagePlane WaveFunctions-Phase"},
};

}  // namespace

uint16_t ControlWindowOutputStatusBit(int displayType) {
  if (displayType == kPotentialDisplayType) return kStatusPotentials;
  if (displayType >= kExitWaveComplex && displayType <= kExitWavePhase) return kStatusExitWaves;
  if (displayType == kImageDisplay) return kStatusImages;
  return kStatusImagePlaneWaves;
}

int ControlWindowOutputCount(TSimulation& simulation, int displayType) {
  if (displayType == kPotentialDisplayType) {
    if (simulation.fLayered) return std::max(1, static_cast<TLayeredSimulation&>(simulation).GetNumberOfDefinedPotentials());
    return std::max(1, int(simulation.fSlicesPerCell));
  }
  const int thicknesses = std::max(1, int(simulation.fNumThickness));
  if (IsExitWaveType(displayType)) return thicknesses;
  if (IsImageType(displayType)) return thicknesses * std::max(1, int(simulation.fNumFocus));
  return 0;
}

OutputGrid ControlWindowOutputGrid(TSimulation& simulation, int displayType, int index, bool selectAll,
                                   bool fourier) {
  OutputGrid grid;
  const TDisplaySettings* settings = simulation.fDisplaySettings;
  const bool montage = settings && settings->montageOn;
  auto fill = [&grid](int rows, int columns, auto indexOf) {
    grid.rows = std::max(0, rows);
    grid.columns = std::max(0, columns);
    grid.indices.clear();
    for (int i = 0; i < grid.rows; ++i)
      for (int j = 0; j < grid.columns; ++j) grid.indices.push_back(indexOf(i, j));
  };
  if ((!montage && !selectAll) || fourier) {
    fill(1, 1, [index](int, int) { return index; });
    return grid;
  }
  const int layout = settings ? settings->montageLayout : 0;
  const int count = ControlWindowOutputCount(simulation, displayType);
  if (displayType == kPotentialDisplayType) {
    fill(count, 1, [](int i, int) { return i; });
  } else if (IsExitWaveType(displayType)) {
    if (layout == 0)
      fill(count, 1, [](int i, int) { return i; });
    else if (layout == 1)
      fill(1, count, [](int, int j) { return j; });
    else
      fill(1, 1, [index](int, int) { return index; });
  } else if (IsImageType(displayType)) {
    const int thicknesses = std::max(1, int(simulation.fNumThickness));
    const int foci = std::max(1, int(simulation.fNumFocus));
    if (layout == 0) {
      fill(thicknesses, foci, [foci](int i, int j) { return i * foci + j; });
    } else if (layout == 1) {
      fill(foci, thicknesses, [foci](int i, int j) { return i + j * foci; });
    } else if (HasUserTable(*settings)) {
      // The user's table of image numbers (from 1); a number outside the
      // series leaves its cell empty.
      const TMontageTable& table = settings->montageTable;
      fill(std::min(int(settings->montageRows), kMontageRows), std::min(int(settings->montageColumns), kMontageColumns),
           [&table, count](int i, int j) {
             const int number = table.At(i, j);
             return number >= 1 && number <= count ? number - 1 : kNoOutput;
           });
    } else {
      // No user table yet (the layout dialog was never accepted): the
      // chosen output.
      fill(1, 1, [index](int, int) { return index; });
    }
  }
  return grid;
}

OutputTexts ControlWindowOutputTexts(int type, const QString& name, int i, float T, float F, int n) {
  const QByteArray s = name.toLatin1();
  const double t = double(T), f = double(F);
  OutputTexts texts;
  if (type == kPotentialDisplayType) {
    texts.info = QStringLiteral("Projected Potential");
    texts.single = Printed("%s Potential(%d)", s.constData(), i + 1);
    texts.collective = Printed("%s Potentials (1-%d)", s.constData(), n);
    texts.stackTitle = Printed("%s Potentials", s.constData());
  } else if (IsExitWaveType(type)) {
    const NameRow& row = kExitWaveNames[type - kExitWaveComplex];
    texts.info = Printed(row.info, t);
    texts.single = Printed(row.single, s.constData(), t);
    texts.collective = Printed(row.collective, s.constData(), n);
    texts.stackTitle = Printed(row.stack, s.constData());
  } else if (type == kImageDisplay) {
    // The image record writes its own text.
    texts.single = Printed("%s Image T%.0fA F%.0fA", s.constData(), t, f);
    texts.collective = Printed("%s Images (1-%d)", s.constData(), n);
    texts.stackTitle = Printed("%s Images", s.constData());
  } else if (IsImageType(type)) {
    const NameRow& row = kImagePlaneNames[type - kImagePlaneWaveComplex];
    texts.info = Printed(row.info, i + 1, f, t);
    texts.single = Printed(row.single, s.constData(), t, f);
    texts.collective = Printed(row.collective, s.constData(), n);
    texts.stackTitle = Printed(row.stack, s.constData());
  }
  return texts;
}

QString DiffractogramText(int type, float T, float F) {
  const double t = double(T), f = double(F);
  switch (type) {
  case kPotentialDisplayType: return QStringLiteral("Structure Factors");
  case kExitWaveIntensity: return Printed("FT of XWF Intensity [%.0fA]", t);
  case kExitWaveAmplitude: return Printed("FT of XWF Amplitude [%.0fA]", t);
  case kExitWavePhase: return Printed("FT of XWF Phase [%.0fA]", t);
  case kImageDisplay: return Printed("FT of Image [T=%.0fÅ, F=%.0fA]", t, f);
  case kImagePlaneWaveComplex: return Printed("FT of Image Plane XWF Complex[T=%.0fA, F=%.0fA]", t, f);
  case kImagePlaneWaveAmplitude: return Printed("FT of Image  Plane XWF Amplitude[T=%.0fA, F=%.0fA]", t, f);
  case kImagePlaneWavePhase: return Printed("FT of Image  Plane XWF Phase[T=%.0fA, F=%.0fA]", t, f);
  default: return Printed("Diffraction Pattern [%.0fA]", t);
  }
}

int UnitCellsFromText(const QString& text) { return std::clamp(ReadIntegerField(text), 1, 100); }

QRect FixedImageSquare(int width, int height, bool singleCell) {
  const int side = std::min(width, height);
  if (!singleCell) return QRect(0, 0, side, side);
  return QRect((width - side) / 2, (height - side) / 2, side, side);
}

// ---- montage flow ----

MontageFlow::MontageFlow(const TDisplaySettings& s, int areaWidth, int areaHeight, int rows, int columns)
    : mFit(s.fitMontageImagesToCells),
      mStartX(s.montageStartX),
      mStartY(s.montageStartY),
      mDx(s.montageDx),
      mDy(s.montageDy),
      mWidth(areaWidth),
      mHeight(areaHeight),
      mColumns(std::max(1, columns)),
      mX(s.montageStartX),
      mY(s.montageStartY) {
  const float spaceX = float(areaWidth - mStartX - mDx * (mColumns - 1));
  const float spaceY = float(areaHeight - mStartY - mDy * (std::max(1, rows) - 1));
  mCellWidth = spaceX / float(mColumns);
  mCellHeight = spaceY / float(std::max(1, rows));
}

float MontageFlow::ShownScale(int width, int height) const {
  if (!mFit || width < 1 || height < 1) return 1.0f;
  if (float(width) <= mCellWidth && float(height) <= mCellHeight) return 1.0f;
  return std::max(0.0f, std::min(mCellWidth / float(width), mCellHeight / float(height)));
}

void MontageFlow::newLine(int height) {
  mX = mStartX;
  mY += height + mDy;
}

bool MontageFlow::Place(int column, int width, int height, QPoint& topLeft) {
  if (mHeight - height < mY) return false;
  topLeft = QPoint(mX, mY);
  mLastWidth = width;
  mLastHeight = height;
  const int next = mX + width + mDx;
  const bool lastColumn = column >= mColumns - 1;
  if (lastColumn || (!mFit && mWidth - width < next))
    newLine(height);
  else
    mX = next;
  return true;
}

bool MontageFlow::Skip(int column) {
  QPoint unused;
  return Place(column, mLastWidth, mLastHeight, unused);
}
