#include "analysis/TIERecord.h"

#include "image/TImageStack.h"

TIERecord gTIERecord;

TIERecord::TIERecord(const TIERecord& other) { *this = other; }

TIERecord& TIERecord::operator=(const TIERecord& other) {
  if (&other == this) return *this;
  TImageStack* own = imageStack;
  microscope = other.microscope;
  sampling = other.sampling;
  samplingUnit = other.samplingUnit;
  numberOfImages = other.numberOfImages;
  alignmentMethod = other.alignmentMethod;
  alignmentCutoff = other.alignmentCutoff;
  alignmentFocusShift = other.alignmentFocusShift;
  useAlignmentFocusShift = other.useAlignmentFocusShift;
  inputChosen = other.inputChosen;
  fileName = other.fileName;
  directory = other.directory;
  imageWidth = other.imageWidth;
  imageHeight = other.imageHeight;
  firstImageNumber = other.firstImageNumber;
  baseName = other.baseName;
  extension = other.extension;
  numberFormat = other.numberFormat;
  numberIncrement = other.numberIncrement;
  fileType = other.fileType;
  rawDataType = other.rawDataType;
  rawOffset = other.rawOffset;
  rawSwapBytes = other.rawSwapBytes;
  focusFromFile = other.focusFromFile;
  stackInput = other.stackInput;
  imageStack = own;
  return *this;
}

TIERecord::~TIERecord() { delete imageStack; }

void TIERecord::resetStartingData() {
  inputChosen = false;
  fileName.clear();
  directory.clear();
  stackInput = false;
  delete imageStack;
  imageStack = nullptr;
}
