#pragma once
// TImage3D: the system's 3-D image, a volume of voxels (TArray3D) with a
// calibration along x, y and z, a name and a file. Volumes come from MRC
// files, raw buffers, image stacks and arrays, and are saved as MRC files.
// A volume is shown through its current z section, a TSectionImage whose
// pixels point into the voxels; every constructor attaches one at section 0.
// The volume and its section own each other (TSectionImage.h). GetImage
// hands out copies of sections.
//
// Lifetime: a volume goes when the last of its keepers lets go. The window
// that shows its section is one (closing it deletes the volume, through the
// section); a running search that keeps the volume across event processing
// holds it with Hold and lets go with LetGo (or a VolumeHold); a running
// script's value that owns it is asked for (OwnedByAValue, ImageOwner.h).
// Closing the window while another keeper remains only detaches the
// section; the last LetGo of a volume that no window shows and no value
// owns deletes it. Deleting a volume empties every value that points at
// it. A volume that is neither shown nor held belongs to whoever made it.
//
// Positions outside 0 .. depth - 1 and regions without voxels are refused.
// Every operation that replaces the voxels, their kind or the sizes ends by
// rebuilding the section image (ResetData), so that a shown section never
// points at freed voxels.

#include <QString>
#include <cstddef>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"
#include "core/messaging/TListArray.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TPeak3D.h"

class TImage;
class TImage3D;
class TImageStack;
class TObjectWindow;
class TSectionImage;

// Holds a volume for a scope (TImage3D::Hold and LetGo).
class VolumeHold {
public:
  explicit VolumeHold(TImage3D* volume);
  ~VolumeHold();
  VolumeHold(const VolumeHold&) = delete;
  VolumeHold& operator=(const VolumeHold&) = delete;

private:
  TImage3D* mVolume;
};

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
  explicit TImage3D(const TArray3D& source) : TImage3D(&source) {}
  explicit TImage3D(const std::vector<std::vector<std::vector<double>>>& planes);
  // A sub-volume: the box is clamped to the volume (the clamped box is
  // written back); throws "The region holds no voxels" when an end does not
  // lie beyond its start.
  TImage3D(TImage3D* source, Volume* box);
  // A full copy (a null box), as TImage3D(source, nullptr) reads.
  TImage3D(TImage3D* source, std::nullptr_t) : TImage3D(source, static_cast<Volume*>(nullptr)) {}
  // The rectangle of every section, clamped; throws as the box form.
  TImage3D(TImage3D* source, const TRect& rect);
  // A complex volume from real and imaginary parts of equal voxel counts
  // (throws "Images need to have the same dimensions" otherwise).
  TImage3D(TImage3D* re, TImage3D* im);
  ~TImage3D() override;
  // Takes the other volume's voxels, sizes and calibration; the section is
  // rebuilt at section 0.
  TImage3D& operator=(const TImage3D& other);

  // ---- lifetime ----
  void Hold() { ++holders; }
  // Lets go; deletes the volume when this was the last holder, no window
  // shows it and no script value owns it.
  void LetGo();
  // The section lets go of the volume (its window closed): the volume is
  // deleted unless a holder keeps it or a script value owns it, in which
  // case only the section goes. Called by the section's destructor; true when the volume went.
  bool SectionClosed();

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

  // Rebuilds the section image after the voxels, sizes or kind changed and
  // shows it in the volume's window (which tells its panels).
  void ResetData();
  // Detaches and deletes the section image.
  void deleteCurrentImage();

  // ---- values ----
  void Negate();
  TImage3D& operator+=(const TImage3D& other);
  TImage3D& operator-=(const TImage3D& other);
  TImage3D& operator*=(const TImage3D& other);
  TImage3D& operator/=(const TImage3D& other);
  // The voxels replaced by one part of the complex values (real volumes
  // follow the rules of the array: Phase 0, Intensity the square, the
  // others unchanged); the volume is real afterwards.
  void Modulus();
  void Phase();
  void Intensity();
  void RealPart(bool keep);
  void ImaginaryPart(bool keep);

  // ---- Fourier operations and the tomographic fill (Image3DFourier.cpp) ----
  // 3-D transforms; the calibration swaps to reciprocal units and back.
  // They return the new unit code.
  int FFT();
  int IFFT(bool keepComplex);
  // Every section transformed by itself (calibration unchanged).
  void FFT2();
  void IFFT2(bool keepComplex);
  int UpdateTransformedCalibration();
  // Sharp spherical filters in the reciprocal unit; the result is real.
  void LowpassFilter(float radius, int edge);
  void HighpassFilter(float radius, int edge);
  void WilsonGSquareFilter(float radius);
  // Balls of radius 4 and value 1 on a grid (volumes deeper than 16).
  void CreateTestVolume();
  // A fill from projections: InitializeFill, Fill per projection, EndFill.
  // Fourier insertion spreads each pixel over its eight nearest voxels with
  // trilinear weights; back-projection puts it into its nearest voxel.
  void InitializeFill();
  void Fill(TImage* projection, float tiltAngle, float axisAngle);
  void EndFill();

  // ---- resampling and rotation (Image3DResampling.cpp) ----
  // Factors below 1 are refused with a message.
  void Repeat(int rx, int ry, int rz);
  void AdjustAngle();
  void Adjust2DSampling(bool finer);
  void AdjustSampling(bool finer);
  bool AdjustSampling(float sampling);
  void Oversample(int n);
  void FlipVertical();
  void RotateAboutX(float angle);
  void RotateAboutY(float angle);
  void RotateAboutZ(float angle);
  // Real volumes only: nearest integer (halves away from zero), integer
  // part, factorial of the nearest integer (0! = 1).
  void round();
  void trunc();
  void factorial();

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
  // The volume's 3-D peaks, or null, and the colours of their crosses over
  // the section and of the frame around a selected one.
  TListArray<TPeak3D>* peaks = nullptr;
  TRGBColor peakColor = RGBred;
  TRGBColor selectedPeakColor = RGBgreen;
  // Holders besides the window of the section and the values that own the
  // volume (Hold, LetGo).
  int32_t holders = 0;

private:
  // The array replaced (sizes and kind taken from it), the byte count kept
  // and the section rebuilt.
  void replaceArray(TArray3D* voxels);
  template <class Rotation>
  void rotate(float angle, Rotation sizes);
  void sphericalFilter(int kind, float radius);
  // Builds the section image of currentPosition with the volume's size,
  // kind, angle, calibration and name.
  void attachSection();
  void adopt(TArray3D* voxels);
  void copyCalibration(const TImage3D& other);
  int64_t dataBytes() const { return int64_t(width) * height * depth * (isComplex ? 8 : 4); }
};

// New real volumes of one part of the voxels (default calibration, empty
// name); for re = 0 the phase is pi/2, -pi/2 or 0 by the sign of im. A real
// volume follows the rules of the real arrays: Modulus and Real give its
// values, Phase and Imaginary zeros, Intensity the squares.
TImage3D* Modulus(TImage3D* volume);
TImage3D* Phase(TImage3D* volume);
TImage3D* Real(TImage3D* volume);
TImage3D* Imaginary(TImage3D* volume);
TImage3D* Intensity(TImage3D* volume);
