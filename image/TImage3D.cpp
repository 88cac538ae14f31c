#include "image/TImage3D.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Platform.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "image/ImageOwner.h"
#include "image/ImageWindowHooks.h"
#include "core/numeric/Messages.h"
#include "image/formats/ImageFileData.h"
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

namespace {

// The text a failed read throws: it names the file and says why. It lives
// until the next failure on this thread, long enough for the caller's report.
const char* readFailure(const QString& path, const QString& reason) {
  thread_local QByteArray text;
  const QString prefix = QStringLiteral("Error reading %1").arg(QFileInfo(path).fileName());
  text = (reason.startsWith(prefix) ? reason : prefix + QStringLiteral(": ") + reason).toUtf8();
  return text.constData();
}

} // namespace

TImage3D::TImage3D(const QString& path) {
  FileBytes bytes;
  if (!bytes.Open(path)) throw readFailure(path, QStringLiteral("the file cannot be opened"));
  TMRCFileHeader header;
  const DecodedImageFile f = DecodeMRCFile(bytes, QFileInfo(path).fileName(), &header);
  // The decoder's message says what is wrong with the file; the caller
  // reports the text thrown.
  if (!f.ok) throw readFailure(path, f.error.isEmpty() ? QStringLiteral("the data cannot be read") : f.error);
  if (f.images.empty()) throw readFailure(path, QStringLiteral("the file holds no images"));
  const DecodedImage& first = f.images.front();
  for (const DecodedImage& image : f.images)
    if (image.width != first.width || image.height != first.height || image.complex != first.complex ||
        image.pixels.size() != first.pixels.size())
      throw readFailure(path, QStringLiteral("its images differ in size or kind"));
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

namespace {

// Clamps the box to the source; false when an end does not lie beyond its start.
bool clampBox(const TImage3D& source, Volume& box) {
  box.xStart = std::max(box.xStart, 0);
  box.yStart = std::max(box.yStart, 0);
  box.zStart = std::max(box.zStart, 0);
  box.xEnd = std::min(box.xEnd, source.width);
  box.yEnd = std::min(box.yEnd, source.height);
  box.zEnd = std::min(box.zEnd, source.depth);
  return box.xEnd > box.xStart && box.yEnd > box.yStart && box.zEnd > box.zStart;
}

} // namespace

TImage3D::TImage3D(TImage3D* source, Volume* box) {
  if (box && !clampBox(*source, *box)) throw "The region holds no voxels";
  adopt(new TArray3D(source->array, box));
  copyCalibration(*source);
  attachSection();
}

TImage3D::TImage3D(TImage3D* source, const TRect& rect) {
  Volume box{rect.left, rect.top, 0, rect.right, rect.bottom, source->depth};
  if (!clampBox(*source, box)) throw "The region holds no voxels";
  adopt(new TArray3D(source->array, &box));
  copyCalibration(*source);
  attachSection();
}

TImage3D::TImage3D(TImage3D* re, TImage3D* im) {
  if (!re || !im || re->array->count != im->array->count) throw "Images need to have the same dimensions";
  // Both parts are read as real values (the real parts of complex data).
  TArray3D reals(*re->array), imaginaries(*im->array);
  reals.MakeReal();
  imaginaries.MakeReal();
  adopt(new TArray3D(&reals, &imaginaries));
  copyCalibration(*re);
  returnToRealData = re->returnToRealData;
  attachSection();
}

TImage3D::TImage3D(const std::vector<std::vector<std::vector<double>>>& planes) {
  adopt(new TArray3D(planes));
  attachSection();
}

VolumeHold::VolumeHold(TImage3D* volume) : mVolume(volume) {
  if (mVolume) mVolume->Hold();
}

VolumeHold::~VolumeHold() {
  if (mVolume) mVolume->LetGo();
}

void TImage3D::LetGo() {
  if (holders > 0) --holders;
  if (holders == 0 && !mWindow && !OwnedByAValue(this)) delete this;
}

bool TImage3D::SectionClosed() {
  currentImage = nullptr;
  if (holders == 0 && !OwnedByAValue(this)) {
    delete this;
    return true;
  }
  // A running search or a script value keeps the volume; its window is gone.
  mWindow = nullptr;
  return false;
}

TImage3D::~TImage3D() {
  NotifyObjectRemoved(this);
  if (TSectionImage* shown = currentImage) {
    // Detached first, so that the section does not delete this volume again.
    currentImage = nullptr;
    shown->Detach();
    delete shown;
  }
  TImage::sizeOfAllocatedImages.fetch_sub(dataBytes());
  delete array;
  delete countVolume;
  delete peaks;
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
  const int64_t bytes = DecodedPagesBytes(volume->width, volume->height, volume->depth, volume->isComplex);
  if (MRCStackIsFileBacked(bytes, uint64_t(ImportMemoryLimitBytes()))) {
    PutMessage(QStringLiteral("The volume %1 has too many sections (%2) to be shown as an image stack")
                   .arg(volume->name.isEmpty() ? QStringLiteral("without a name") : volume->name)
                   .arg(volume->depth));
    return;
  }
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
  if (z < 0 || z >= depth || source == nullptr) return 1;
  if (source->width != width || source->height != height || bool(source->isComplex) != bool(isComplex)) {
    PutMessage("Images need to have the same dimensions");
    return 1;
  }
  const int64_t floats = int64_t(width) * height * (isComplex ? 2 : 1);
  std::memcpy(array->data + z * floats, source->data, size_t(floats) * sizeof(float));
  if (currentImage && z == currentPosition) currentImage->Update(true);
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
  // Statistics over every section, as readers that check them expect.
  TMRCFileHeader header(this);
  SetMRCStatistics(header, array->data, int64_t(width) * height * depth, isComplex);
  return WriteMRCFile(MRCFileNameFor(path, QStringLiteral("volume")), header, width, height, depth, isComplex, array->data);
}

// ---- 3-D peaks ---------------------------------------------------------------

void TImage3D::SetPeakList(TListArray<TPeak3D>* list) {
  if (list == peaks) return;
  delete peaks;
  peaks = list;
}

void TImage3D::DeletePeaks() {
  delete peaks;
  peaks = nullptr;
}

// ---------------------------------------------------------------- the section after a change

void TImage3D::deleteCurrentImage() {
  if (TSectionImage* shown = currentImage) {
    currentImage = nullptr;
    shown->Detach();
    delete shown;
  }
}

void TImage3D::ResetData() {
  TObjectWindow* window = mWindow;
  TImageHost* host = dynamic_cast<TImageHost*>(window);
  // A window that shows the old section lets go of it before it is deleted.
  TSectionImage* old = currentImage;
  currentImage = nullptr;
  if (currentPosition >= depth) currentPosition = std::max(depth - 1, 0);
  attachSection();
  if (old) {
    old->Detach();
    delete old;
  }
  if (!window) return;
  currentImage->mWindowTag = tag;
  currentImage->SetWindow(window);
  currentImage->Update(true);
  // The image window shows the new section and tells its panels (chIM).
  if (host) host->ShowHostedImage(currentImage);
  window->UpdateWindow();
}

void TImage3D::replaceArray(TArray3D* voxels) {
  TImage::sizeOfAllocatedImages.fetch_sub(dataBytes());
  delete array;
  array = voxels;
  width = voxels->nx;
  height = voxels->ny;
  depth = voxels->nz;
  isComplex = voxels->isComplex;
  mRect = QRect(0, 0, width, height);
  TImage::sizeOfAllocatedImages.fetch_add(dataBytes());
  ResetData();
}

// ---------------------------------------------------------------- values

void TImage3D::Negate() {
  *array *= -1.0f;
  ResetData();
}

TImage3D& TImage3D::operator=(const TImage3D& other) {
  if (this == &other) return *this;
  TImage::sizeOfAllocatedImages.fetch_sub(dataBytes());
  auto* voxels = new TArray3D(*other.array);
  delete array;
  array = voxels;
  width = voxels->nx;
  height = voxels->ny;
  depth = voxels->nz;
  const float angle = cellAngle;
  copyCalibration(other);
  cellAngle = angle;
  isComplex = voxels->isComplex;
  mRect = QRect(0, 0, width, height);
  TImage::sizeOfAllocatedImages.fetch_add(dataBytes());
  delete countVolume;
  countVolume = nullptr;
  currentPosition = 0;
  ResetData();
  return *this;
}

namespace {

// Both operands in the same storage: one in real-space storage meeting one
// in FFT order is brought into FFT order.
void sameStorage(TImage3D& a, const TImage3D& b) {
  if (a.realSpace == b.realSpace) return;
  auto& other = const_cast<TImage3D&>(b);
  if (other.realSpace) {
    other.array->ConvertToReciprocalSpaceStorage();
    other.realSpace = 0;
  }
  a.array->ConvertToReciprocalSpaceStorage();
  a.realSpace = 0;
}

} // namespace

#define QUORIN_VOLUME_OPERATOR(op)                                                                                     \
  TImage3D& TImage3D::operator op(const TImage3D& other) {                                                             \
    if (array->count != other.array->count) {                                                                          \
      PutMessage("Images need to have the same dimensions");                                                           \
      return *this;                                                                                                    \
    }                                                                                                                  \
    sameStorage(*this, other);                                                                                         \
    *array op *other.array;                                                                                            \
    const int64_t before = dataBytes();                                                                                \
    isComplex = array->isComplex;                                                                                      \
    TImage::sizeOfAllocatedImages.fetch_add(dataBytes() - before);                                                     \
    ResetData();                                                                                                       \
    return *this;                                                                                                      \
  }
QUORIN_VOLUME_OPERATOR(+=)
QUORIN_VOLUME_OPERATOR(-=)
QUORIN_VOLUME_OPERATOR(*=)
QUORIN_VOLUME_OPERATOR(/=)
#undef QUORIN_VOLUME_OPERATOR

namespace {

template <class Conversion>
void reduceVolume(TImage3D& volume, Conversion convert) {
  const int64_t before = int64_t(volume.width) * volume.height * volume.depth * (volume.isComplex ? 8 : 4);
  convert(*volume.array);
  volume.isComplex = 0;
  volume.realSpace = 1;
  volume.array->storageMode = RealSpaceStorage;
  TImage::sizeOfAllocatedImages.fetch_add(int64_t(volume.width) * volume.height * volume.depth * 4 - before);
  volume.ResetData();
}

} // namespace

void TImage3D::Modulus() { reduceVolume(*this, [](TArray3D& a) { a.Modulus(false); }); }
void TImage3D::Phase() { reduceVolume(*this, [](TArray3D& a) { a.Phase(false); }); }
void TImage3D::Intensity() { reduceVolume(*this, [](TArray3D& a) { a.Intensity(false); }); }
void TImage3D::RealPart(bool keep) { reduceVolume(*this, [keep](TArray3D& a) { a.RealPart(keep); }); }
void TImage3D::ImaginaryPart(bool keep) { reduceVolume(*this, [keep](TArray3D& a) { a.ImaginaryPart(keep); }); }

namespace {

// A new real volume of the sizes of volume holding part(re, im) of every
// voxel (im 0 for a real volume).
template <class Part>
TImage3D* partVolume(TImage3D* volume, Part part) {
  if (!volume) return nullptr;
  auto* result = new TImage3D(volume->width, volume->height, volume->depth, nullptr, FloatData, 90.0f, false);
  const TArray3D& a = *volume->array;
  for (int64_t v = 0; v < a.count; ++v)
    result->array->data[v] = a.isComplex ? part(a.data[2 * v], a.data[2 * v + 1]) : part(a.data[v], 0.0f);
  return result;
}

} // namespace

TImage3D* Modulus(TImage3D* volume) {
  if (volume && !volume->isComplex) return partVolume(volume, [](float re, float) { return re; });
  return partVolume(volume, [](float re, float im) { return std::sqrt(re * re + im * im); });
}

TImage3D* Phase(TImage3D* volume) {
  if (volume && !volume->isComplex) return partVolume(volume, [](float, float) { return 0.0f; });
  return partVolume(volume, [](float re, float im) { return std::atan2(im, re); });
}

TImage3D* Real(TImage3D* volume) {
  return partVolume(volume, [](float re, float) { return re; });
}

TImage3D* Imaginary(TImage3D* volume) {
  return partVolume(volume, [](float, float im) { return im; });
}

TImage3D* Intensity(TImage3D* volume) {
  return partVolume(volume, [](float re, float im) { return re * re + im * im; });
}
