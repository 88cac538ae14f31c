#include "image/TImage3D.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "core/numeric/Messages.h"
#include "image/formats/MRCFile.h"

void TImage3D::adopt(TArray3D* voxels) {
  array = voxels;
  width = voxels->nx;
  height = voxels->ny;
  depth = voxels->nz;
  isComplex = voxels->isComplex;
  realSpace = voxels->storageMode == RealSpaceStorage;
  sizeX = width * samplingX;
  sizeY = height * samplingY;
  sizeZ = depth * samplingZ;
  mType = FourCharCode("img3");
  SetInfo("Image3D");
  mRect = QRect(0, 0, width, height);
  TImage::sizeOfAllocatedImages.fetch_add(dataBytes());
}

void TImage3D::copyCalibration(const TImage3D& o) {
  cellAngle = o.cellAngle;
  samplingX = o.samplingX;
  samplingY = o.samplingY;
  samplingZ = o.samplingZ;
  sizeX = width * samplingX;
  sizeY = height * samplingY;
  sizeZ = depth * samplingZ;
  calibrationUnit = o.calibrationUnit;
  zCalibrationUnit = o.zCalibrationUnit;
  std::memcpy(calibrationUnitString, o.calibrationUnitString, 16);
  std::memcpy(secondUnitString, o.secondUnitString, 16);
  realSpace = o.realSpace;
  wasRealData = o.wasRealData;
}

void TImage3D::attachSection() {
  auto* shown = new TSectionImage(this, width, height, isComplex ? ComplexFloatData : FloatData, cellAngle);
  shown->SetName(name);
  currentImage = shown;
  shown->ShowSection(currentPosition);
}

TImage3D::TImage3D(int w, int h, int d, ArraySpace space, float angle) {
  adopt(new TArray3D(w, h, d, space));
  cellAngle = angle;
  attachSection();
}

TImage3D::TImage3D(int w, int h, int d, const void* data, ImageDataType type, float angle, bool transposed) {
  const bool complex = type == ComplexFloatData || type == ComplexDoubleData;
  adopt(new TArray3D(w, h, d, complex ? ComplexArraySpace : RealArraySpace));
  cellAngle = angle;
  name.clear();
  attachSection();
  if (data == nullptr) return;
  const int64_t n = int64_t(w) * h * d;
  if (!transposed) {
    ConvertToFloat(data, n, type, array->data);
    return;
  }
  std::vector<float> tmp(static_cast<size_t>(array->FloatCount()));
  if (!ConvertToFloat(data, n, type, tmp.data())) return;
  const int c = complex ? 2 : 1;
  for (int z = 0; z < d; ++z)
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        for (int k = 0; k < c; ++k)
          array->data[(x + int64_t(w) * (y + int64_t(h) * z)) * c + k] = tmp[(y + int64_t(h) * x + int64_t(w) * h * z) * c + k];
}

TImage3D::TImage3D(const QString& path) {
  FileBytes bytes;
  if (!bytes.Open(path)) {
    PutMessage(QStringLiteral("Error reading %1: the file cannot be opened").arg(QFileInfo(path).fileName()));
    throw "Error opening the MRC file";
  }
  TMRCFileHeader header;
  const DecodedImageFile f = DecodeMRCFile(bytes, QFileInfo(path).fileName(), &header);
  if (!f.ok) {
    // The decoder's message says what is wrong with the file.
    PutMessage(f.error);
    if (bytes.Size() < 1024) throw "Error reading MRC Header";
    throw "Error reading data";
  }
  const DecodedImage& first = f.images.front();
  auto* voxels = new TArray3D(first.width, first.height, int(f.images.size()), first.complex ? ComplexArraySpace : RealArraySpace);
  const int64_t section = int64_t(first.pixels.size());
  for (size_t k = 0; k < f.images.size(); ++k)
    std::memcpy(voxels->data + int64_t(k) * section, f.images[k].pixels.data(), size_t(section) * sizeof(float));
  samplingX = first.calibrated ? first.samplingX : 1.0f;
  samplingY = first.calibrated ? first.samplingY : 1.0f;
  samplingZ = f.zSampling;
  calibrationUnit = uint32_t(first.calibrated ? first.unitCode : 0);
  zCalibrationUnit = f.zUnitCode == 8 ? 8 : 0;
  adopt(voxels);
  attachSection();
  UpdateCalibrationUnitString();
  SetFilePath(path);
  // A volume just read counts as saved.
  currentImage->SetFilePath(path);
  currentImage->mModified = false;
}

TImage3D::TImage3D(TImageStack* stack) {
  TImage* first = stack ? stack->GetImage(0) : nullptr;
  if (first == nullptr) {
    adopt(new TArray3D(1, 1, 1, RealArraySpace));
    attachSection();
    return;
  }
  const int w = first->mWidth, h = first->mHeight, d = stack->NumberOfImages();
  const bool complex = first->IsComplex();
  auto* voxels = new TArray3D(w, h, d, complex ? ComplexArraySpace : RealArraySpace);
  const int64_t section = int64_t(w) * h * (complex ? 2 : 1);
  for (int z = 0; z < d; ++z) {
    TImage* image = stack->GetImage(short(z));
    if (image && image->GetArray() && image->mWidth == w && image->mHeight == h && image->IsComplex() == complex)
      std::memcpy(voxels->data + z * section, image->GetArray()->data, size_t(section) * sizeof(float));
  }
  samplingX = first->mCalibrationX;
  samplingY = first->mCalibrationY;
  samplingZ = stack->mZCalibration;
  calibrationUnit = uint32_t(first->mCalibrationUnit);
  zCalibrationUnit = stack->mZCalibrationUnit;
  adopt(voxels);
  name = stack->mName;
  attachSection();
  UpdateCalibrationUnitString();
}

TImage3D::TImage3D(const TArray3D* source) {
  adopt(new TArray3D(*source));
  attachSection();
}

TImage3D::TImage3D(const TImage3D& other) : TObject() {
  adopt(new TArray3D(*other.array));
  copyCalibration(other);
  attachSection();
}

TImage3D::TImage3D(TImage3D* source, Volume* box) {
  adopt(new TArray3D(source->array, box));
  copyCalibration(*source);
  attachSection();
}

TImage3D::~TImage3D() {
  if (TSectionImage* shown = currentImage) {
    // Detached first, so that the section does not delete this volume again.
    currentImage = nullptr;
    shown->Detach();
    delete shown;
  }
  TImage::sizeOfAllocatedImages.fetch_sub(dataBytes());
  delete array;
  delete countVolume;
  delete peakList;
}

TImage* TImage3D::GetImage(int z) const {
  if (z < 0 || z >= depth) return nullptr;
  const int64_t section = int64_t(width) * height * (isComplex ? 2 : 1);
  auto* image = new TImage(width, height, isComplex ? ComplexFloatData : FloatData, array->data + z * section, cellAngle);
  image->mRealSpace = realSpace;
  if (image->GetArray()) image->GetArray()->storageMode = realSpace ? RealSpaceStorage : ReciprocalSpaceStorage;
  return image;
}

TImageStack::TImageStack(TImage3D* volume) {
  if (volume == nullptr) return;
  for (int z = 0; z < volume->depth; ++z) {
    TImage* image = volume->GetImage(z);
    image->mCalibrationX = volume->samplingX;
    image->mCalibrationY = volume->samplingY;
    image->mPhysicalWidth = volume->sizeX;
    image->mPhysicalHeight = volume->sizeY;
    image->mCalibrationUnit = int32_t(volume->calibrationUnit);
    image->UpdateCalibrationUnitString();
    AddImage(image);
  }
  mWidth = volume->width;
  mHeight = volume->height;
  mDataType = volume->isComplex ? ComplexFloatData : FloatData;
  mZCalibration = volume->samplingZ;
  mZCalibrationUnit = volume->zCalibrationUnit;
  mName = volume->name;
}

TImage* TImage3D::GetZAverage() const {
  const int c = isComplex ? 2 : 1;
  const int64_t section = int64_t(width) * height * c;
  std::vector<float> mean(static_cast<size_t>(section), 0.0f);
  for (int z = 0; z < depth; ++z)
    for (int64_t i = 0; i < section; ++i) mean[size_t(i)] += array->data[z * section + i];
  for (float& v : mean) v /= float(depth);
  auto* image = new TImage(width, height, isComplex ? ComplexFloatData : FloatData, mean.data(), 90.0f);
  image->mCalibrationUnit = int32_t(calibrationUnit);
  image->mCalibrationX = samplingX;
  image->mCalibrationY = samplingY;
  image->mPhysicalWidth = width * samplingX;
  image->mPhysicalHeight = height * samplingY;
  image->UpdateCalibrationUnitString();
  return image;
}

int TImage3D::SetImage(TArray* source, int z) {
  if (source == nullptr || source->width != width || source->height != height || z < 0 || z >= depth) return 1;
  const int c = isComplex ? 2 : 1;
  const int64_t section = int64_t(width) * height;
  float* to = array->data + z * section * c;
  for (int64_t i = 0; i < section; ++i) {
    to[i * c] = source->isComplex ? source->data[2 * i] : source->data[i];
    if (c == 2) to[2 * i + 1] = source->isComplex ? source->data[2 * i + 1] : 0.0f;
  }
  return 0;
}

int TImage3D::SetImage(TImage* image, int z) { return image ? SetImage(image->GetArray(), z) : 1; }

void TImage3D::SetCurrentPosition(int position) {
  if (position < 0 || position >= depth) return;
  currentPosition = position;
  if (!currentImage) {
    attachSection();
    currentImage->SetWindow(mWindow);
    return;
  }
  currentImage->ShowSection(position);
  currentImage->Update(true);
  currentImage->update();
}

void TImage3D::Display(TObjectWindow* window, TRect* rect) {
  if (!currentImage) {
    attachSection();
    currentImage->SetSurveyMode(kSurveyEntireImage);
  }
  currentImage->Display(window, rect);
}

void TImage3D::SetWindow(TObjectWindow* window) {
  mWindow = window;
  if (currentImage) currentImage->SetWindow(window);
}

void TImage3D::Draw(QPainter& painter) {
  if (!currentImage) {
    attachSection();
    currentImage->SetWindow(mWindow);
  }
  currentImage->Draw(painter);
}

void TImage3D::SetName(const QString& text) {
  name = text;
  if (currentImage) currentImage->SetName(text);
}

void TImage3D::SetFilePath(const QString& path) {
  filePath = path;
  name = QFileInfo(path).fileName();
}

void TImage3D::UpdateCalibrationUnitString() {
  static const char* const texts[] = {"Pixels", "A", "nm", "1/Pixels", "1/A", "1/nm"};
  if (calibrationUnit > 5) return;
  std::strcpy(calibrationUnitString, texts[calibrationUnit]);
  std::strcpy(secondUnitString, texts[calibrationUnit]);
  if (!currentImage) return;
  currentImage->mCalibrationUnit = int32_t(calibrationUnit);
  currentImage->UpdateCalibrationUnitString();
}

bool TImage3D::Save(const QString& path) {
  return WriteMRCFile(MRCFileNameFor(path), TMRCFileHeader(this), width, height, depth, isComplex, array->data);
}

// ---- 3-D peaks ---------------------------------------------------------------

void TImage3D::SetPeakList(TListArray<TPeak3D>* list) {
  if (list == peakList) return;
  delete peakList;
  peakList = list;
}

void TImage3D::DeletePeaks() {
  delete peakList;
  peakList = nullptr;
}

// ---- real quantities of complex voxels ----------------------------------------

namespace volume_quantity_detail {

// Runs the conversion of the voxels, keeps the byte count of live images
// right and marks the volume real.
template <class Conversion>
void ConvertVolume(TImage3D& volume, Conversion convert) {
  TImage::sizeOfAllocatedImages.fetch_sub(int64_t(volume.width) * volume.height * volume.depth * (volume.isComplex ? 8 : 4));
  convert(*volume.array);
  volume.isComplex = volume.array->isComplex;
  volume.realSpace = 1;
  volume.wasRealData = 1;
  TImage::sizeOfAllocatedImages.fetch_add(int64_t(volume.width) * volume.height * volume.depth * (volume.isComplex ? 8 : 4));
  volume.ResetData();
}

}  // namespace volume_quantity_detail

void TImage3D::Modulus() {
  volume_quantity_detail::ConvertVolume(*this, [](TArray3D& a) { a.Modulus(false); });
}

void TImage3D::Phase() {
  volume_quantity_detail::ConvertVolume(*this, [](TArray3D& a) { a.Phase(false); });
}

void TImage3D::Intensity() {
  volume_quantity_detail::ConvertVolume(*this, [](TArray3D& a) { a.Intensity(false); });
}

void TImage3D::RealPart(bool keepComplex) {
  volume_quantity_detail::ConvertVolume(*this, [keepComplex](TArray3D& a) { a.RealPart(keepComplex); });
}

void TImage3D::ImaginaryPart(bool keepComplex) {
  volume_quantity_detail::ConvertVolume(*this, [keepComplex](TArray3D& a) { a.ImaginaryPart(keepComplex); });
}

void TImage3D::ResetData() {
  TSectionImage* shown = currentImage;
  if (shown == nullptr) return;
  TArray* pixels = shown->GetArray();
  const bool sameKind = pixels && pixels->isComplex == bool(isComplex) && pixels->width == width &&
                        pixels->height == height;
  if (!sameKind && shown->GetWindow() == nullptr) {
    // A section nobody shows is simply made again.
    currentImage = nullptr;
    shown->Detach();
    delete shown;
    attachSection();
    return;
  }
  if (!sameKind && pixels && pixels->width == width && pixels->height == height) {
    // A shown section keeps its window: its borrowed pixels change kind.
    pixels->isComplex = isComplex;
    shown->mIsComplex = isComplex;
  }
  if (currentPosition >= depth) currentPosition = 0;
  shown->ShowSection(currentPosition);
  shown->SetName(name);
  shown->mCalibrationUnit = int32_t(calibrationUnit);
  shown->UpdateCalibrationUnitString();
  if (shown->GetWindow()) {
    shown->Update(true);
    shown->update();
  }
  TMessage changed(shown, FourCharCode("chIM"), shown);
  shown->BroadCastMessage(changed);
}
