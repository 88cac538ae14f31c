#include "analysis/TIERecord.h"

#include <algorithm>

#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/microscope/TPhasePlate.h"

TIERecord gTIERecord;

TIERecord::TIERecord() {
  resetRectangles();
  // The microscope of a focal series, in the record's units (mm, mrad).
  microscope.voltage = 300.0f;
  microscope.Update();
  microscope.cs = 0.6f;
  microscope.cs5 = 0.0f;
  microscope.delta = 30.0f;
  microscope.divergence = 0.2f;
  microscope.innerAperture = 0.0f;
  microscope.outerAperture = 1.5f;
  delete microscope.phasePlate;
  microscope.phasePlate = nullptr;
  microscope.focus = 0.0f;
  microscope.focusStep = 20.0f;
}

TIERecord::TIERecord(const TIERecord& other) : TIERecord() {
  copyFrom(other);
  inputValid = false;
}

TIERecord& TIERecord::operator=(const TIERecord& other) {
  if (&other == this) return *this;
  copyFrom(other);
  inputValid = other.inputValid;
  return *this;
}

TIERecord::~TIERecord() {
  clearArrays();
  delete imageStack;
  delete startingExitWave;
}

void TIERecord::resetRectangles() {
  reconstructionRect.left = reconstructionRect.top = 0.0;
  reconstructionRect.right = reconstructionRect.bottom = 1.0;
  alignmentRect.left = alignmentRect.top = 0.25;
  alignmentRect.right = alignmentRect.bottom = 0.75;
  normalizationRect = reconstructionRect;
}

float TIERecord::defaultFocus(int i) const {
  return microscope.focus + float(i * increment) * microscope.focusStep;
}

int TIERecord::imagesInRange() const {
  if (increment < 1 || lastIndex < firstIndex) return 0;
  return (lastIndex - firstIndex) / increment + 1;
}

void TIERecord::allocateArrays(int n) {
  clearArrays();
  if (n < 0) return;
  startFocus = new float[size_t(n)];
  focus = new float[size_t(n)];
  focusLocked = new bool[size_t(n)];
  for (int i = 0; i < n; ++i) {
    startFocus[i] = focus[i] = defaultFocus(i);
    focusLocked[i] = false;
  }
  numImages = n;
  arraysAllocated = true;
}

void TIERecord::clearArrays() {
  delete[] startFocus;
  delete[] focus;
  delete[] focusLocked;
  delete[] imageShifts;
  startFocus = focus = nullptr;
  focusLocked = nullptr;
  imageShifts = nullptr;
  arraysAllocated = false;
}

void TIERecord::resetStartingData() {
  imagePath.clear();
  exitWavePath.clear();
  delete startingExitWave;
  startingExitWave = nullptr;
  useExistingExitWave = false;
  exitWaveSelected = false;
  baseName = QStringLiteral(" -");
  extension.clear();
  resetRectangles();
  clearArrays();
  delete imageStack;
  imageStack = nullptr;
  isMultiImageFile = false;
  inputValid = false;
}

void TIERecord::copyFrom(const TIERecord& o) {
  // Everything but the input-ready flag (set by the callers), the starting
  // exit wave and the stack, which stay with the source.
  delete startingExitWave;
  startingExitWave = nullptr;
  delete imageStack;
  imageStack = nullptr;
  clearArrays();

  imagePath = o.imagePath;
  directory = o.directory;
  exitWavePath = o.exitWavePath;
  imageWidth = o.imageWidth;
  imageHeight = o.imageHeight;
  firstIndex = o.firstIndex;
  lastIndex = o.lastIndex;
  numImages = o.numImages;
  numImagesToUse = o.numImagesToUse;
  regularization = o.regularization;
  baseName = o.baseName;
  extension = o.extension;
  numberFormat = o.numberFormat;
  increment = o.increment;
  microscope = o.microscope;
  sampling = o.sampling;
  isCalibrated = o.isCalibrated;
  iterationsPerCycle = o.iterationsPerCycle;
  numCycles = o.numCycles;
  changeInFitLimit = o.changeInFitLimit;
  showIntermediateWaves = o.showIntermediateWaves;
  showTransferFunctions = o.showTransferFunctions;
  imagesAreSimulated = o.imagesAreSimulated;
  reconstructionRect = o.reconstructionRect;
  alignmentRect = o.alignmentRect;
  normalizationRect = o.normalizationRect;
  searchForFocus = o.searchForFocus;
  nonLinearImaging = o.nonLinearImaging;
  alignImages = o.alignImages;
  useFocusShift = o.useFocusShift;
  alignmentMethod = o.alignmentMethod;
  phaseCorrelationCutoff = o.phaseCorrelationCutoff;
  alignmentFocusShift = o.alignmentFocusShift;
  imageFileFormat = o.imageFileFormat;
  imageDataType = o.imageDataType;
  dataOffset = o.dataOffset;
  byteSwap = o.byteSwap;
  showImagePlaneWaves = o.showImagePlaneWaves;
  wienerConstant = o.wienerConstant;
  normalize = o.normalize;
  normalizeEachImage = o.normalizeEachImage;
  exportImageShifts = o.exportImageShifts;
  preProcessing = o.preProcessing;
  subtractBackground = o.subtractBackground;
  backgroundValue = o.backgroundValue;
  wienerFilter = o.wienerFilter;
  highFrequencyFilter = o.highFrequencyFilter;
  lowFrequencyCutoff = o.lowFrequencyCutoff;
  lowFrequencyFilter = o.lowFrequencyFilter;
  highFrequencyCutoff = o.highFrequencyCutoff;
  fadeToMean = o.fadeToMean;
  fadeWidth = o.fadeWidth;
  postProcessing = o.postProcessing;
  postLowFrequencyFilter = o.postLowFrequencyFilter;
  postLowFrequencyCutoff = o.postLowFrequencyCutoff;
  applyCTFDamping = o.applyCTFDamping;
  showAverageCTF = o.showAverageCTF;
  showAverage2DCTF = o.showAverage2DCTF;
  customFocus = o.customFocus;
  liveUpdate = o.liveUpdate;
  integerPixelShifts = o.integerPixelShifts;
  showAlignedImages = o.showAlignedImages;
  saveAlignedImages = o.saveAlignedImages;
  useExistingExitWave = o.useExistingExitWave;
  exitWaveSelected = o.exitWaveSelected;
  focusFromFile = o.focusFromFile;
  isMultiImageFile = o.isMultiImageFile;

  // The per-image arrays; a missing focus array is filled with the default
  // focus, missing locks with false.
  const int n = o.numImages;
  if (n <= 0) return;
  allocateArrays(n);
  if (o.imageShifts) imageShifts = new TIEImageShift[size_t(n)]();
  for (int i = 0; i < n; ++i) {
    if (o.startFocus) startFocus[i] = o.startFocus[i];
    if (o.focus) focus[i] = o.focus[i];
    if (o.focusLocked) focusLocked[i] = o.focusLocked[i];
    if (o.imageShifts) imageShifts[i] = o.imageShifts[i];
  }
}

TMicroscope RecordMicroscopeInImagingUnits(const TMicroscope& edited) {
  TMicroscope m = edited;
  m.cs = edited.cs * 1.0e7f;
  m.cs5 = edited.cs5 * 1.0e7f;
  m.divergence = edited.divergence * 1.0e-3f;
  return m;
}
