#pragma once
// TImage3D: the system's 3-D image, a volume of voxels (TArray3D) with a
// calibration along x, y and z, a name and a file. Volumes come from MRC
// files, raw buffers, image stacks and arrays, and are saved as MRC files.
// A volume is shown through its current z section, a TSectionImage whose
// pixels point into the voxels; every constructor attaches one at section 0.
// The volume and its section own each other (TSectionImage.h). GetImage
// hands out copies of sections.

#include <QString>

#include "core/drawing/TObject.h"
#include "core/messaging/TListArray.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TPeak3D.h"

class TImage;
class TImageStack;
class TObjectWindow;
class TSectionImage;

class TImage3D : public TObject {
public:
  TImage3D(int width, int height, int depth, ArraySpace space, float angle);
  // width x height x depth values of the type (complex for 9 and 10); with
  // transposed, each section is stored column by column. No byte swapping.
  TImage3D(int width, int height, int depth, const void* data, ImageDataType type, float angle, bool transposed);
  // Reads an MRC file; throws a text ("Error opening the MRC file", "Error
  // reading MRC Header", "Error reading data", "Out of Memory") when it
  // cannot, after reporting "Error reading <file name>: <reason>".
  explicit TImage3D(const QString& path);
  explicit TImage3D(TImageStack* stack);
  explicit TImage3D(const TArray3D* source);
  TImage3D(const TImage3D& other);
  TImage3D(TImage3D* source, Volume* box);
  ~TImage3D() override;
  TImage3D& operator=(const TImage3D&) = delete;

  // A new image holding a copy of section z; the caller owns it.
  TImage* GetImage(int z) const;
  // A new image of the mean over z, calibrated like the volume.
  TImage* GetZAverage() const;
  // Copies the image's pixels into section z; 1 when the sizes differ.
  int SetImage(TImage* image, int z);
  int SetImage(TArray* source, int z);
  // Makes section position current (nothing outside 0 .. depth - 1): the
  // section image's pixels move there and a shown section is redrawn.
  void SetCurrentPosition(int position);
  // Shows the current section in the window, or in a new image window.
  void Display(TObjectWindow* window, TRect* rect) override;
  void Display() override { Display(nullptr, nullptr); }
  // The window is passed on to the section image.
  void SetWindow(TObjectWindow* window) override;
  void Draw(QPainter& painter) override;
  using TObject::Draw;

  // Names the volume and its section image.
  void SetName(const QString& text);
  void SetFilePath(const QString& path);
  // Both unit texts from calibrationUnit, and the section image's unit.
  void UpdateCalibrationUnitString();
  // Writes the volume as an MRC file (suffix .mrc unless it contains mrc).
  bool Save(const QString& path);

  // The 3-D peaks found in the volume: SetPeakList attaches a list (the
  // volume owns it from then on) and deletes the one before; DeletePeaks
  // deletes it and leaves none.
  void SetPeakList(TListArray<TPeak3D>* list);
  void DeletePeaks();

  // Replace the voxels of a complex volume by a real quantity of them and
  // mark the volume real, in real-space storage (RealPart and ImaginaryPart
  // keep complex storage with keepComplex), then ResetData.
  void Modulus();
  void Phase();
  void Intensity();
  void RealPart(bool keepComplex);
  void ImaginaryPart(bool keepComplex);
  // After the voxels changed: the section image is rebuilt for the volume's
  // kind and size (a shown section is pointed at the new voxels and redrawn).
  void ResetData();

  // Members, in the documented order (the display parts live with the
  // section image).
  TArray3D* countVolume = nullptr;
  uint8_t showPeaks = 0;
  uint8_t showPeaksAtCurrentDepthOnly = 0;
  TArray3D* array = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  float cellAngle = 90.0f;
  float samplingX = 1.0f, samplingY = 1.0f, samplingZ = 1.0f;
  float sizeX = 0.0f, sizeY = 0.0f, sizeZ = 0.0f;
  uint8_t realSpace = 1;
  uint8_t wasRealData = 0;
  uint8_t returnToRealData = 0;
  uint8_t isComplex = 0;
  QString name = QStringLiteral("untitled");
  QString filePath;
  char calibrationUnitString[16] = "Pixels";
  char secondUnitString[16] = "Pixels";
  uint32_t calibrationUnit = 0;
  int32_t zCalibrationUnit = 0;
  uint32_t stemImageFlag = 0;
  int16_t tag = -1;
  int32_t currentPosition = 0;
  // The image of the current section (kind sect), owned as the class note
  // says; null only while it is being replaced.
  TSectionImage* currentImage = nullptr;
  // The volume's 3-D peaks, or null.
  TListArray<TPeak3D>* peakList = nullptr;

private:
  // Builds the section image of currentPosition with the volume's size,
  // kind, angle, calibration and name.
  void attachSection();
  void adopt(TArray3D* voxels);
  void copyCalibration(const TImage3D& other);
  int64_t dataBytes() const { return int64_t(width) * height * depth * (isComplex ? 8 : 4); }
};
