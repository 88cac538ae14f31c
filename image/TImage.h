#pragma once
// TImage: the system's two-dimensional image, behind every image window,
// every image of a stack, every simulated image and wave and every
// intermediate result of the image operations.
//
// It holds the pixels in a TArray (real floats or interleaved complex
// floats), the geometry of the pixel grid (size, angle gamma between the
// axes), the calibration, the name and file, and the display state: an 8-bit
// indexed display picture made from a display array through black and white
// limits and a 256-entry look-up table, coloured by a palette. It is a
// drawable object (TObject) and a message source (TCommander): it broadcasts
// "ImPl" when its palette changes.
//
// Images are used on the interface thread, except that per-image operations
// of stacks run on part threads, each task owning its image; the class-wide
// counters are atomic for that reason.

#include <QFileInfo>
#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/messaging/TListArray.h"
#include "core/numeric/TArray.h"
#include "image/TPeak.h"

class QImage;
class QPainter;
class TPalette;
class TLineTrace;
class TImageStack;
class TImage3D;
class Matrix;
class Vector;
struct TDisplaySettings;
struct PaletteColor;

enum CalibrationUnit : int32_t {
  kPixels = 0,
  kAngstrom = 1,
  kNanometer = 2,
  kInversePixels = 3,
  kInverseAngstrom = 4,
  kInverseNanometer = 5,
  kElectronVolt = 6
};

enum ComplexImageDisplayMode : int32_t {
  kModulus = 1,
  kPhase = 2,
  kIntensity = 3,
  kRealPart = 4,
  kImaginaryPart = 5
};

enum ImageDisplayMode : int32_t {
  kDisplayRaster = 1,
  kDisplaySurface = 2,
  kDisplayRGB = 3,
  kDisplayLinePlot = 4,
  kDisplayTable = 5,
  kDisplayArgandPlot = 6,
  kDisplayComplexLinePlot = 7,
  kDisplayPolarPlot = 8
};

enum SurveyMode : int32_t { kSurveyCrossHair = 0, kSurveyEntireImage = 1, kSurveyCentralRegion = 2 };

enum PaletteKind : int32_t {
  kGrayScalePalette = 1,
  kCustomPalette = 2,
  kBlackBodyPalette = 5,
  kRainbowPalette = 6
};

// The kinds of image files (the value is recorded in the image with its
// source-format code); 10 is not used.
enum ImageFileType : int32_t {
  kTextFile = 1,
  kBinaryFloatFile = 2,
  kGray8TiffFile = 3,
  kGray16TiffFile = 4,
  kFloatTiffFile = 5,
  kMALFile = 6,
  kMRCFile = 7,
  kEBNFile = 8,
  kHDFFile = 9,
  kMATLABFile = 11
};

struct RawImageFileRecord;

// The image-removal notice of the application (the Windows menu and the
// floating panels drop their references). Null until the application sets it.
using ImageRemovedNotifier = void (*)(class TImage*);
extern ImageRemovedNotifier gNotifyImageRemoved;

class TImage : public TObject, public TCommander {
public:
  // ---- construction (each adds to the counters) ----
  TImage(int width, int height, const void* data, float gamma, ImageDataType type);
  TImage(int width, int height, ImageDataType type, const void* data, float gamma);
  // A float (or, for a complex type, complex float) image whose pixels are
  // left unset, for a caller that writes every one (TArray::UnsetValues).
  TImage(int width, int height, ImageDataType type, TArray::UnsetValues, float gamma);
  TImage(const TArray* array, const TRect* rect);
  TImage(const TArray& array, const TRect* rect);
  TImage(const TImage* source, const TRect* rect);
  TImage(const TImage& source, const TRect* rect = nullptr);
  TImage(const TImage& real, const TImage& imaginary);
  TImage(TObjectWindow* window, const TArray* array, float gamma);
  TImage(TArray* array, float gamma);
  explicit TImage(std::vector<std::vector<double>>& rows);
  explicit TImage(std::vector<double>& values);
  explicit TImage(const QString& path);
  TImage(const QString& path, int width, int height, ImageDataType type, int offset, bool swap, bool rowOrder);
  TImage(const QString& path, const RawImageFileRecord& record);
  explicit TImage(QImage& picture);
  // From the script language's matrices and vectors: width = columns (or
  // the length), height = rows (or 1); a complex source gives a complex
  // image. The assignments keep the image's size and throw "attempting to
  // equate an Image to a Matrix (Vector) of different size" otherwise.
  explicit TImage(const Matrix& matrix);
  explicit TImage(const Matrix* matrix);
  explicit TImage(const Vector& vector);
  explicit TImage(const Vector* vector);
  TImage& operator=(const TImage& other);
  // The assignment for an image about to be deleted: its pixels move here
  // instead of being copied, and it is left without any.
  TImage& AssignTakingPixels(TImage& other);
  TImage& operator=(const Matrix& matrix);
  TImage& operator=(const Vector& vector);
  ~TImage() override;

  // Live images and the bytes of their pixels (4 per real, 8 per complex pixel).
  static std::atomic<int32_t> numberOfAllocatedImages;
  static std::atomic<int64_t> sizeOfAllocatedImages;

  // ---- data model ----
  void UpdateCalibrationUnitString();
  void ConvertingToComplex();
  void ConvertingToReal();
  void SetPeakList(TListArray<TPeak>* list);
  void SetPeakList(TImage* table);
  void SetPeakList(TPeakList* list);
  // A new list of copies of the peaks, owned by the caller; null without peaks.
  TPeakList* peakList();
  TListArray<TPeak>* GetPeakArray() const { return mPeakList; }
  TArray* GetArray() const { return mArray; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  const QString& GetName() const { return mName; }
  bool IsComplex() const { return mIsComplex; }
  // The byte count this image adds to sizeOfAllocatedImages.
  int64_t PixelBytes() const;

  // ---- pixel data ----
  void SetData(const void* source, ImageDataType type, bool columnOrder);
  void SetPackedComplexDM3Data(const void* source, ImageDataType type);
  void SetPackedComplexDM4Data(const void* source, ImageDataType type);
  void SetFilePath(const QString& path);
  void SetName(const QString& name);
  void SetName(const char* name);

  // ---- arithmetic and statistics ----
  TImage& operator+=(const TImage& other);
  TImage& operator-=(const TImage& other);
  TImage& operator*=(const TImage& other);
  TImage& operator/=(const TImage& other);
  void Merge(TImage* source, int x, int y);
  void SetMeanAndStandardDeviation();
  void Intensity();
  void Phase(int range);
  void Modulus();
  // The real or imaginary part of the pixels in place (the imaginary part of
  // a real image is zero); the flag puts the result in natural order.
  void Real(bool toRealSpace);
  void Imaginary(bool toRealSpace);

  // ---- palettes ----
  void SetPalette(PaletteColor* entries, short n);
  void SetPalette(TPalette* palette);
  // False, after a message, for a table wider than 256 columns.
  bool SetColorTable(TImage* table);
  void SetColorTable(QList<unsigned int>* colours);
  void ResetIndexedPalette();
  TPalette* GetPalette() const { return mPalette; }

  // ---- display ----
  void setImageStatistics();
  void GenerateLUT();
  void CreateQImage(bool survey, bool unused = false);
  virtual void Update(bool survey);
  void UpdateLUT(float contrast, float brightness, float black, float white);
  void ApplyLUT();
  void SetBlackAndWhiteLimits(float black, float white);
  void SetGrayScaleContrast(int scale);
  void SetDisplayType(ImageDisplayMode mode) { mDisplayType = mode; }
  virtual bool AdjustZoom(float zoom);
  virtual bool AdjustNumberOfUnits(int nx, int ny);
  void ChangeMagnification(float factor) override;
  virtual void SetSurveyMode(SurveyMode mode) { mSurveyMode = mode; }
  QImage* GetQImage() const { return mQImage; }

  // ---- coordinates and drawing ----
  void GetImageDisplayRect(TRect* rect);
  TRect imageRect();
  void ScreenToObject(QPoint& p) override;
  void ObjectToScreen(QPoint& p) override;
  void ScreenToObject(QPointF& p) override;
  void ObjectToScreen(QPointF& p) override;
  void ScreenToObject(TRect& r) override;
  void ObjectToScreen(TRect& r) override;
  void ScreenToObject(QRect& r) override;
  void ObjectToScreen(QRect& r) override;
  void ScreenToObject(QRectF& r) override;
  void ObjectToScreen(QRectF& r) override;
  void ScreenToObject(FPoint& p) override;
  void ObjectToScreen(FPoint& p) override;
  void ScreenToObject(TPoint& p) override;
  void ObjectToScreen(TPoint& p) override;
  void ScreenToObject(FRect& r) override;
  void ObjectToScreen(FRect& r) override;
  using TObject::ObjectToScreen;
  using TObject::ScreenToObject;

  void Draw(QPainter& painter) override;
  void Draw() override;
  using TObject::Draw;
  virtual void Draw(QPainter& painter, TRect& destination, bool fit);
  virtual void Draw(QPainter& painter, TRect& source, TRect& destination, bool fit);
  virtual void Draw(QPainter& painter, QRect& source, QRect& destination, bool fit);
  virtual void Draw(QPainter& painter, TRect& source, QRect& destination, bool fit);
  virtual void Draw(QPainter& painter, QRect& source, TRect& destination, bool fit);
  void Shift(int dx, int dy) override;
  // The image rendered into an off-screen picture of even width and height.
  QImage qImage();
  // The bytes of a rendering like qImage(); valid until the next call.
  const uchar* getPixels();

  bool IsImage() override { return true; }
  void GetObjectInfoText(char* buffer) override;
  TObject* Copy() override;
  virtual void DisplayAt(int x, int y, TObjectWindow* window, TRect* rect);

  // ---- saving (image/formats) ----
  // Printing is done by the window; the image prints nothing.
  virtual void Print(QPainter& painter);
  // Writes the image to its recorded path in its recorded kind; runs the
  // save dialog instead for an image without a path or one read from a file
  // of another format. The modified flag is cleared only after a good write
  // of a file that holds the image's values (as DoSaveAs).
  virtual bool Save();
  // The save dialog for this image; true when a file was written.
  virtual bool SaveAs();
  // Typed raw data with the rescaling of the type; false when not written.
  virtual bool Export(QString& path, ImageDataType type, bool byteSwap);
  // Writes the image in the kind, asking the scaling questions; false when
  // the file was not written (cannot be created, a question was cancelled).
  // On success the image records path, name, kind and format; it is no
  // longer modified when the file holds its values, and stays modified, with
  // a line in the log saying what the file kept, when the kind cannot hold
  // them (complex values in a real kind, values scaled or cut to integers).
  // adoptWritten: kind 3 leaves the written 8-bit values in the image (the
  // whole numbers 0 to 255 of the file), and the log says so. The MRC kind
  // writes the whole stack of a stack's image and the whole volume of a
  // section, and the plain Save of such a section writes the volume again.
  virtual bool DoSaveAs(QString& path, ImageFileType kind, bool adoptWritten);
  // The series writer: typed raw data without rescaling, float TIFF, MRC,
  // or the 16-bit TIFF of DoSaveAs. Records nothing in the image.
  bool Save(QString& path, ImageDataType type, bool byteSwap, ImageFileType kind);
  // Writes the image as an MRC file (".mrc" added when the path has none).
  bool SaveAsMRCFile(QString& path);
  // The simulation output writer: no questions, complex data reduced as
  // gPrintFileOptionRec says; records nothing in the image.
  bool DoFile(QString& path, ImageFileType kind);

  // ==== masks, windows, pointwise functions and kernels (ImageMasks.cpp, ImageKernels.cpp) ====
  // Apodisation window (ImageMaskType); innerRadius and edgeWidth serve the circular window.
  void Mask(int type, short innerRadius = 0, short edgeWidth = 0);
  void ApplyAnnularMask(short innerRadius, short outerRadius, short edgeWidth, bool opaque, bool keepZero);
  // Multiplies by the combined masks drawn on the other image's window.
  void ApplyMasksFromImage(TImage* other);
  void cosineToMean(float borderPercent);
  void cosineToMean(TRect& keep, int rampWidth);
  void mask(TArray* weights);
  // False, after a message, when the two images are not real or not of this size.
  bool complex(TImage& real, TImage& imaginary);
  void ZeroOutsideSelection(class TSelection* selection);
  void ZeroInsideSelection(class TSelection* selection);
  void Invert();
  void Negate();
  void Inverse();
  void round();
  void trunc();
  void factorial();
  void BesselJ(int order, float start, float end);
  void BesselY(int order, float start, float end);
  TImage& operator*=(const TKernel& kernel);
  void Smooth();
  void Sharpen();
  void Laplacian();
  void Sobel();
  // ==== end of masks, windows, pointwise functions and kernels ====

  // ==== Fourier transforms and filters, noise filters, geometry, resampling, Radon transform
  // ==== (ImageFourier.cpp, ImageNoiseFilters.cpp, ImageGeometry.cpp, ImageResampling.cpp, RadonTransform.cpp) ====
  // Fourier transforms. Forward: unscaled, FFT order, mGamma -> 180 - mGamma and
  // the calibration in reciprocal units; inverse: divided by width x height.
  void UpdateTransformedCalibration();
  // False, after the message, when no plan could be made: the image is left
  // as it was (its pixels perhaps held as complex values).
  bool FFT();
  bool IFFT(bool keepComplex);
  // The same through the caller's in-place single-precision plans for this
  // size (forward, backward); may run on part threads, one image per call.
  void FFT(fftwf_plan_s* forward);
  void IFFT(fftwf_plan_s* backward, bool keepComplex);
  // The forward transform as a new image; a large real image's pixels are
  // read where they lie (no copy of them is made). Null, after the message,
  // when no plan could be made (as the inverse's).
  TImage* FourierTransform();
  // The same keeping the display type and palette, as a command's copy of
  // the image (TImage(const TImage*, const TRect*)) keeps them.
  TImage* FourierTransformKeepingItsLook();
  TImage* InverseFourierTransform();
  // Centred |F|^2 (zero frequency at (w/2, h/2)) as a new image, in place
  // through the image-level transform, or replacing only the pixels.
  TImage* PowerSpectrum();
  void powerSpectrum();
  void PS();
  // Spectrum filters with radii in 1/A (images in A or nm) or 1/pixel; a
  // direct-space image is transformed, weighted and transformed back. The
  // forms with plans execute the caller's in-place single-precision plans for
  // this size and may run on part threads, one image per call.
  void AnnularLowPassFilter(float radius, int16_t edge);
  void AnnularHighPassFilter(float radius, int16_t edge, bool keepMean);
  void AnnularLowHighPassFilter(float innerRadius, float outerRadius, bool keepMean);
  void GaussianLowPassFilter(float width);
  void GaussianHighPassFilter(float width, bool keepMean);
  void AnnularLowPassFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float radius, int16_t edge);
  void AnnularHighPassFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float radius, int16_t edge, bool keepMean);
  void AnnularLowHighPassFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float innerRadius, float outerRadius,
                                bool keepMean);
  void GaussianLowPassFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float width);
  void GaussianHighPassFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float width, bool keepMean);
  // Butterworth low-pass: a filtered copy (null when filtering failed), or in place.
  TImage* ButterWorthFilter(float cutOff, int order);
  void butterWorthFilter(float cutOff, int order);
  // Replaces pixels above k standard deviations over the mean, or negative,
  // by the mean of the nearest acceptable pixels on their row and column.
  void RemoveCCDDefects(float k);

  // Noise-spectrum filters (see ImageNoiseFilters.h): a filtered copy (null
  // when refused) or in place; the pixels are filtered as a direct-space
  // image and come back real.
  TImage* WienerFilter(float k);
  void wienerFilter(float k);
  void wienerFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float k);
  TImage* ThresholdFilter(float k);
  void thresholdFilter(float k);
  void thresholdFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float k);
  TImage* BackgroundSubtractFilter(float k);
  void backgroundSubtractFilter(float k);
  void backgroundSubtractFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float k);

  // Geometry: x and y trade places (with the calibration) in the first three.
  void Transpose();
  void RotateRight();
  void RotateLeft();
  void FlipVertical();
  void FlipHorizontal();
  // Clockwise about the centre; the result grows to the rotated bounding box.
  void RotateClockWise(float angle);
  // A cell with gamma above 90 re-expressed on the axes a and a + b.
  void MakeOblique();
  void SetAmplitude(TImage& amplitude);
  double Max(ComplexImageDisplayMode mode);
  double Min(ComplexImageDisplayMode mode);

  // Resampling. Placement of the old pixels in a padded image (row 0 on top).
  enum PaddingOption : int32_t {
    kPadCenter = 0,
    kPadTopLeft = 1,
    kPadTopRight = 2,
    kPadBottomLeft = 3,
    kPadBottomRight = 4
  };
  bool ReSize(int width, int height);
  void Oversample(int n);
  bool AdjustSampling(float unitsPerPixel);
  bool AdjustSampling();
  bool AdjustSamplingToEqualXY();
  bool AdjustAngle();
  // The size must be a multiple of n (of 2^n); otherwise refused with a message.
  void downsampleAverage(int n);
  void scaleDownBy2n(int n);
  void downSampleBy2n(int n);
  void Scale(float xPercent, float yPercent);
  TImage* bin(int n);
  TImage* Extract(float x, float y, int width, int height);
  void Repeat(int nx, int ny);
  void PadToPowersOf2();
  // The new size may not be smaller than the old; otherwise refused with a message.
  void PadWithConstant(int width, int height, PaddingOption option, float real, float imaginary);
  void ShiftOrigin(float dx, float dy);
  void ZeroMean(FRect* region);
  void CenterOfMass(float& x, float& y);

  // Radon transform: the sinogram over n angles (one column per angle unless
  // transposed), one projection, the back-projection of this image taken as a
  // sinogram, and the insertion of a projection profile along a line.
  TImage* RadonTransform(int numberOfAngles, bool anglesAlongX);
  TImage* RadonTransform(float angleDegrees);
  TImage* InverseRadonTransform(int size, int secondSize, bool anglesAlongX);
  void Fill(TImage* profile, float angleDegrees);
  // ==== end of Fourier transforms and filters, noise filters, geometry, resampling, Radon transform ====

  // ==== interaction and windows (ImageInteraction.cpp; the windows register through ImageWindowHooks.h) ====
  // Hit tests of a selected image's corner handles (2 px around each corner)
  // and of its body; they set the drag mode and the anchor in mDragStart.
  bool InHandles(QPoint& p) override;
  bool InObject(QPoint& p) override;
  // Tool actions (0 pointer, 1 zoom, 19 hand): move, corner resize at the
  // display aspect, zoom clicks.
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  void mouseReleaseEvent(QMouseEvent* event, int tool) override;
  // Mode 1 restores the natural size; mode 0 in an image view opens a copy.
  bool mouseDoubleClickEvent(QMouseEvent* event, int mode) override;
  bool keyPressEvent(QKeyEvent* event) override;
  // Zooms the drawn image about its centre by 1.2^(delta / 240).
  void wheelEvent(QWheelEvent* event) override;
  // The image's context menu, through the hook the widget libraries set.
  bool contextMenuEvent(QContextMenuEvent* event) override;
  // Repaints where the image is shown.
  void update();
  // Shows the image: in its own window of its display type (the makers
  // registered by the window libraries), or drawn inside the given window.
  void Display(TObjectWindow* window, TRect* rect) override;
  void Display() override { Display(nullptr, nullptr); }
  // Closes the window that shows the image; the image itself stays.
  void CloseWindow();
  // The image's information and calibration dialog (through the hook).
  void Edit() override;
  // Means over the disc of the radius (dx^2 + dy^2 <= r^2) about a pixel;
  // NaN for a negative radius. In direct space points outside the image are
  // left out; in Fourier space the coordinates are centred and wrap around.
  // The value under the cursor at (x, y): in direct space the pixel (its
  // modulus when complex); a transform in FFT order is read centred, at
  // (x - width/2, y - height/2) wrapped. The phase is 0 for real data.
  float PixelAmplitude(int x, int y);
  // The element under (x, y) as the read-outs show it (complex: the real
  // part, the imaginary part after it); null outside the array.
  const float* ShownElement(int x, int y) const;
  float PixelPhase(int x, int y);
  float GetPixelAmplitude(int x, int y, int radius);
  float GetPixelPhase(int x, int y, int radius);
  float GetPixelReal(int x, int y, int radius);
  float GetPixelImag(int x, int y, int radius);
  // Fractional centres: interpolated in direct space (outside counts 0).
  float GetPixelReal(float x, float y, int radius);
  float GetPixelImag(float x, float y, int radius);
  // Histogram of n + 1 bins over min..max (both -1: the data range) as a new
  // one-row image; null after a message for n < 2 or max <= min.
  TImage* Histogram(int n, float min, float max);
  // ==== end of interaction and windows ====

  // ---- members, in the documented order ----
  int32_t mComplexDisplayMode = kModulus;
  void* mUserData = nullptr;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  float mGamma = 90.0f;
  float mPhysicalWidth = 0.0f;
  float mPhysicalHeight = 0.0f;
  float mCalibrationX = 1.0f;
  float mCalibrationY = 1.0f;
  char mUnitStringX[16] = "Pixels";
  char mUnitStringY[16] = "Pixels";
  QString mName;
  float mCalibrationOffset = 0.0f;
  int32_t mCalibrationUnit = kPixels;
  bool mSimulationSampling = false;
  bool mIsComplex = false;
  bool mLogScale = false;
  bool mCorrectAspect = true;
  TDisplaySettings* mDisplaySettings = nullptr;
  TListArray<TPeak>* mPeakList = nullptr;
  float mMinimum = 0.0f;
  float mBlackLimit = 0.0f;
  float mWhiteLimit = 0.0f;
  float mMaximum = 0.0f;
  float mContrast = 1.0f;
  float mBrightness = 0.5f;
  float mCrossHairMinimum = 0.0f;
  float mCrossHairMaximum = 0.0f;
  float mEntireImageMinimum = 0.0f;
  float mEntireImageMaximum = 0.0f;
  double mMean = kStatisticNotComputed;
  double mStandardDeviation = kStatisticNotComputed;
  uint32_t mHistogram[32] = {};
  bool mMeanIsZero = false;
  bool mDisplayed = false;
  bool mModified = true;
  bool mRealSpace = true;
  bool mLimitsFixed = false;
  float* mData = nullptr;
  QImage* mQImage = nullptr;
  TArray* mArray = nullptr;
  TArray* mDisplayArray = nullptr;
  bool mOwnsDisplayArray = false;
  // A display copy was refused for want of memory and said so: later tries
  // (each drawing of the window) say nothing until one is made.
  bool mDisplayCopyRefused = false;
  bool mRealBeforeTransform = false;
  bool mFourierOfRealImage = false;
  QString mFilePath;
  QFileInfo mFileInfo;
  int32_t mFileType = kBinaryFloatFile;
  int32_t mFileFormat = 0;
  int32_t mLUT[256];
  int32_t mSurveyMode = kSurveyEntireImage;
  int32_t mDisplayType = kDisplayRaster;
  int32_t mPaletteType = kGrayScalePalette;
  TPalette* mPalette = nullptr;
  TLineTrace* mLineTrace = nullptr;
  TImageStack* mImageStack = nullptr;
  // The 3-D image this image is the current section of (kind sect), which
  // owns it; null for every other image.
  TImage3D* mImage3D = nullptr;
  int16_t mWindowTag = -1;
  int32_t mWindowPosition[2] = {-1, -1};
  int32_t mDragStart[2] = {0, 0};
  float mWindowMagnification = -1.0f;
  bool mSizeChanged = false;
  bool mWhiteBackground = false;
  bool mHasFile = false;
  // The recorded file held the image's values when it was written (true
  // for a file read or newly recorded); the image window's Save runs Save As
  // when it did not.
  bool mFileKeepsValues = true;

private:
  // After a good write to path: the modified flag and mFileKeepsValues by
  // what the file kept (empty: everything), and the log line when it lost
  // values.
  void recordWhatTheFileKept(const QString& path, const QString& kept);
  // Defaults of every constructor for a pixel array of its final size.
  void initialise();
  // Counts the pixel array and sets the size, object rectangle and display type.
  void adoptArray(TArray* array, bool oneRowDisplayTypes);
  // The settings of source and a copy of its pixels (of the region rect);
  // the pixels given instead, when given, of source's size.
  void copySettingsFrom(const TImage& source, const TRect* rect, bool pointerForm, TArray* pixels = nullptr);
  // A copy of source's settings around pixels of its size, which it takes
  // (with commandCopy, the settings a command's copy keeps: the display type
  // and the palette).
  struct AdoptedPixels {
    TArray* pixels;
    bool commandCopy = false;
  };
  TImage(const TImage& source, AdoptedPixels adopted);
  TImage* fourierTransformAs(bool commandCopy);
  void readRawFile(const QString& path, const RawImageFileRecord& record);
  void setObjectRectFromSize();
  template <class Op>
  TImage& combine(const TImage& other, Op op);
  // Makes this image's pixels complex with the full bookkeeping of the change.
  void promoteToComplex();
  void finishComplexToReal();
  // Mapping of the display array into the display picture.
  void renderDisplayArray(bool countHistogram);
  void loadPaletteColours();
  void repaint();
  void drawPicture(QPainter& painter, const TRect& source, const TRect& target);
  void screenToImage(double X, double Y, double& x, double& y) const;
  void uvToImage(double u, double v, double& x, double& y) const;
  void imageToScreen(double x, double y, double& X, double& Y) const;
  void refreshScale();

  QImage* mRenderedFrame = nullptr;  // the picture whose bytes getPixels hands out

  // The grey levels (0..255, before the look-up table) and their 32-bin
  // histogram of the last rendering, so that a change of contrast or
  // brightness alone (UpdateLUT with the same limits, ApplyLUT) only maps
  // them through the new table. They belong to one display generation: a
  // new display picture or survey (CreateQImage, Update, setImageStatistics)
  // starts a new one. Code that changes pixels calls Update, as always.
  std::unique_ptr<uint8_t[]> mDisplayLevels;  // mDisplayLevelsCount of them, unset until rendered
  size_t mDisplayLevelsCount = 0;
  uint32_t mLevelsHistogram[32] = {};
  float mLevelsBlack = 0.0f, mLevelsWhite = 0.0f;
  uint64_t mLevelsGeneration = 0;
  uint64_t mDisplayGeneration = 1;
};

// Global images of the structure refinement; the image destructor clears them.
extern TImage* gExperimentalImage;
extern QString gExperimentalImageName;
extern TImage* gStandardDeviationImage;
// Called (when set) after the destructor cleared gExperimentalImage, so that
// what depends on an experimental image can follow.
extern void (*gExperimentalImageCleared)();
