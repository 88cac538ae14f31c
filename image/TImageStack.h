#pragma once
// An ordered series of 2-D images of one size and pixel type: a focal or tilt
// series, the frames of a recording, the sections of a volume.
//
// A stack lives in one of two modes, fixed when it is built:
// - in memory: it owns every image, in order of addition;
// - file-backed: the images stay in an MRC file; the stack keeps the file
//   path, the image size and pixel type and the file position of every
//   image, and GetImage reads the requested image into its one cached image.
// An MRC file becomes a file-backed stack when its images would take more
// than a quarter of the memory a read may commit (ImportMemoryLimitBytes).

#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Rectangles.h"

class TDisplayObjectList;
class TImage;
class TKernel;
class TStackImage;
class TImage3D;
class TObjectWindow;
struct DecodedImage;
struct Volume;

class TImageStack {
public:
  TImageStack() = default;
  // Reads an MRC file. Throws a text ("Error opening the MRC file", "Error in
  // number of Bytes read", "Error reading the MRC file") when it cannot;
  // the reason has been reported then.
  explicit TImageStack(const QString& path);
  // The same with the mode given: file-backed or in memory.
  TImageStack(const QString& path, bool fileBacked);
  // A copy of the source (volume null) or of a sub-volume of it; always in
  // memory for a sub-volume.
  TImageStack(const TImageStack* source, const Volume* volume);
  // A copy of the source (rect null) or of that region of every image.
  TImageStack(const TImageStack* source, const TRect* rect);
  // An in-memory stack with one image per z section of the volume. A volume
  // whose sections as images would take more than a quarter of the memory
  // (the rule of MRC series kept in their file; every image carries its
  // overhead, so very many small sections count) gives an empty stack and a
  // message, before any image is made.
  explicit TImageStack(TImage3D* volume);
  // One float image per outer element (rows of numbers); no current image.
  explicit TImageStack(std::vector<std::vector<std::vector<double>>>& images);
  // A file-backed stack of images of any pixel type at the given file
  // positions (checked against the file by the caller), calibrated like
  // the page given; null, after "Error reading <file>: ..." with the
  // reason, when image 0 cannot be read.
  // With rowsReversed the file stores each image's last row first (SER).
  static TImageStack* FileBacked(const QString& path, int32_t width, int32_t height, ImageDataType type, bool swap,
                                 std::vector<int64_t> offsets, const DecodedImage& calibration, bool rowsReversed = false);
  ~TImageStack();
  TImageStack(const TImageStack&) = delete;
  // Replaces the contents by copies of the source's (a file-backed source
  // gives a file-backed copy of the same file); position 0, no current image.
  TImageStack& operator=(const TImageStack& source);

  // Appends the image; the stack owns it and the image points back to the
  // stack. The first image added becomes the current image. An image that is
  // not a TStackImage is taken over as a TStackImage copy and deleted.
  void AddImage(TImage* image);
  // Image i, or null outside 0 .. count - 1. For a file-backed stack the one
  // cached image, refilled from the file for every call.
  TImage* GetImage(int i);
  TImage* GetImage(int i) const;
  int NumberOfImages() const { return mFileBacked ? mNumberOfImages : int(mImages.size()); }
  // Makes image i current and, when the stack's window shows one of its
  // images, shows image i there instead (the window tells its listeners with
  // 'chIM'; the info and image-control panels follow).
  void SetCurrentPosition(int i);
  // Shows the stack: refreshes the window it has, or opens one for image 0.
  void Display();
  // Stores the path; the name becomes the path's file name.
  void SetFilePath(const QString& path);
  // Stores the name and gives it to the current image.
  void SetName(const QString& name);
  // Writes the stack as one MRC file of float (or complex float) images
  // through a temporary file that replaces the target only when complete;
  // false (the old file untouched) when the stack is empty, the target is
  // read-only or any write fails, which is reported ("Error writing ...").
  bool Save(const QString& path);
  // The images were changed in place (aligned, filtered): every image of a
  // stack in memory is marked modified, so the window asks before the work
  // is closed away on whichever image it shows. A complete Save clears the
  // mark of every image.
  void MarkChangedInPlace();

  // ---- operations on every image (StackOperations.cpp) ----
  // In memory the images change in place, in parallel; file-backed the stack
  // stays as it is and the results go, image by image, to a derived MRC file
  // in the images folder named after the stack and the operation
  // (series_FFT.mrc). An existing file is never replaced: the new one takes
  // the next free number (series_FFT_2.mrc). Write errors are reported.

  // The derived file's path for the operation (the next free name).
  QString createOutputFileName(const QString& operation);
  // Opens the output file (".mrc" given to a path without it); false, after
  // "Error writing ...", when it cannot be created.
  bool openOutputFile(const QString& path);
  // Appends one processed image (the header first for index 0); false,
  // after "Error writing ...", when not every byte was written.
  bool addImageToFile(TImage* image, int index);
  // The derived file written last (empty when none).
  QString LastOutputFile() const { return mLastOutputFile; }

  void FFT();
  void IFFT(bool keepComplex);
  void PowerSpectrum();
  // The centred power spectrum of every image (the image operation PS).
  void PS();
  void Intensity();
  void Modulus();
  void Phase();
  void Real(bool toRealSpace);
  void Imaginary(bool toRealSpace);
  void MakeReal();
  void MakeComplex();
  void ComplexConjugate();
  void polar();
  void rect();
  void log_polar();
  void log_rect();
  void Smooth();
  void Sharpen();
  void Laplacian();
  void Sobel();
  void Invert();
  void Inverse();
  void round();
  void trunc();
  void factorial();
  void FlipHorizontal();
  void FlipVertical();
  void RotateLeft();
  void RotateRight();
  void RotateClockWise(float degrees);
  void Scale(float xPercent, float yPercent);
  void Oversample(int factor);
  void scaleDownBy2n(int n);
  // A new stack of the binned images, shown (in memory) or a derived file.
  void binImage(int factor);
  void Repeat(short nx, short ny);
  void PadToPowersOf2();
  void PadWithZero(int width, int height);
  void PadWithMean(int width, int height);
  void PadWithConstant(int width, int height, int option, float value, float imaginary);
  void ZeroMean(FRect* region);
  void Convolute(const TKernel* kernel);
  void Mask(int type, short radius, short edgeWidth);
  void ApplyAnnularMask(short inner, short outer, short edge, bool remove, bool keepOrigin);
  void RemoveCCDDefects(float k);
  void BesselJ(int order, float a, float b);
  void BesselY(int order, float a, float b);
  // The masks drawn over the stack's window, combined for the reference
  // image (spot and lattice add, the groups meet by their minimum).
  void ApplyMasks(TDisplayObjectList* masks, TImage* reference);
  void WienerFilter(float strength);
  void ThresholdFilter(float value);
  void BackgroundSubtractFilter(float strength);
  void AnnularLowPassFilter(float radius, short edge);
  void AnnularHighPassFilter(float radius, short edge, bool keepMean);
  void AnnularLowHighPassFilter(float inner, float outer, bool keepMean);
  void GaussianLowPassFilter(float width);
  void GaussianHighPassFilter(float width, bool keepMean);
  void log10();
  void log2();
  void pow2();
  void pow10();
  void norm();
  void abs();
  void log();
  void log1();
  void exp1();
  void sq();
  void sqrt();
  void exp();
  void sin();
  void cos();
  void tan();
  void asin();
  void acos();
  void atan();
  void atan2();
  void sinh();
  void cosh();
  void tanh();
  void asinh();
  void acosh();
  void atanh();
  void clip(float low, float high);
  void pow(float power);
  void ceiling(float bound);
  void floor(float bound);
  void SetComplexDisplayMode(int mode);
  void DisplayLogScale(bool on);
  void SetMeanIsZero(bool value);
  // The sum of all images (a float image of image 0's size; complex parts
  // are dropped), their mean, and a new mean image that the caller owns
  // (complex when an image is complex). Null or empty for an empty stack.
  TImage Project();
  TImage Average();
  TImage* average();

  // One file per image: folder/base_001.ext ... (at least three digits).
  // Raw 32-bit floats (complex: pairs); TIFF as unsigned 16 bits when every
  // value of every image is a whole number in 0..65535, else 32-bit float.
  // False, after "Error writing ...", when a file could not be written.
  bool SaveAsImageSeries(const QString& path);
  bool SaveAsTIFFImageSeries(const QString& path);
  // The name of image i (from 0) of a series written to path.
  static QString SeriesFileName(const QString& path, int i);
  // Removes and deletes image i of a stack in memory. When a window shows
  // that image, a neighbour is shown first; false (nothing removed) for a
  // stack kept in its file, a position outside the stack, or an image that
  // stays shown (the only image of a shown stack, an image in a window of
  // its own).
  bool RemoveImage(int i);
  // Called by an image of this stack that is deleted by someone other than
  // the stack (a window's object list): the stack forgets it, and a stack
  // that a window owns through that image goes with it, unless a script
  // value owns it (OwnedByAValue).
  void ImageDeleted(TImage* image);
  // The window that shows the stack lets go of it (it closes): the stack is
  // deleted unless a script value owns it (OwnedByAValue), which then
  // keeps it alone.
  // True when the stack went.
  bool WindowClosed();

  // Members, in the documented order.
  bool mFileBacked = false;
  bool mLargeFileNoticeShown = false;
  int32_t mNumberOfImages = 0;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  bool mSwapBytes = false;
  bool mRowsReversed = false; // file-backed: the file stores the last row first
  ImageDataType mDataType = FloatData;
  std::vector<int64_t> mImageOffsets;
  int32_t mCurrentPosition = 0;
  TImage* mCurrentImage = nullptr;
  QString mName;
  QString mFilePath;
  bool mLogScale = false;
  int32_t mSurveyMode = 1;
  float mZCalibration = 1.0f;
  int32_t mZCalibrationUnit = 0;
  // The window that shows the stack: the image window paging through it, or
  // the window whose object list holds one of its images (a pasted stack).
  // The window clears it when it closes; an image of the stack that the
  // window's list deletes takes the stack with it.
  TObjectWindow* mWindow = nullptr;
  // The derived MRC file of a file-backed operation while it is written.
  FILE* mOutputFile = nullptr;

private:
  void attach(TImage* image);
  // Reads image i of a file-backed stack into the image; false, with the
  // reason in why, when it cannot.
  bool readFileImage(int i, TImage* into, QString* why = nullptr) const;
  // The one cached image of a file-backed stack, made on first use.
  void makeCurrentFileImage();
  // Reads image 0 into the cached image; on failure the cached image is
  // deleted again and why holds the reason.
  bool loadFirstFileImage(QString* why);

  // The file-backed frame: every image read, a copy changed by step and
  // appended to the derived file named after the operation.
  void fileBackedFrame(const QString& operation, const std::function<void(TImage*)>& step, bool report = true);
  // In memory the kernel over every image; file-backed the frame with it.
  void everyImage(const QString& operation, const std::function<void(TImage*)>& kernel);
  QList<TImage*> imageList();
  void closeOutputFile();

  QString mOutputPath;
  QString mLastOutputFile;
  bool mOutputFailed = false;
  QList<TImage*> mImages;
  // File-backed stacks: the MRC mode (-1 for other files) and the
  // calibration of their images.
  int32_t mMode = 2;
  float mSamplingX = 1.0f, mSamplingY = 1.0f;
  int32_t mUnitCode = 0;
  bool mCalibrated = false;
};

// An MRC file larger than this that is read into memory shows the
// progress of the read (ImageImportHooks).
constexpr int64_t kLargeMRCFileBytes = 200000000;

// What an oversampled image holds a pixel, with what is made of it: the
// complex float of its Fourier interpolation, then its float pixel, the
// complex float of the spectrum its window shows and the window's displays
// (three complex floats in all).
constexpr double kOversampledImageBytesPerPixel = 24.0;
// What a new image of width x height pixels needs when shown: its pixels
// (a float, or a complex float) and its window's displays (a float and a
// 32-bit picture a pixel).
int64_t NewImageBytes(int64_t width, int64_t height, bool complex);
// The most pixels an image can have so that it fits in an image's pixel
// count (kMaxImagePixels) and, at bytesPerPixel, in what a new block can
// take now (MemoryCanBeHadBytes, which keeps the program's and the run's
// own room).
int64_t MostImagePixels(double bytesPerPixel);
// The largest factor by which an image of width x height pixels can be
// oversampled (each side longer than a pixel times the factor) so that the
// oversampled image has at most MostImagePixels at
// kOversampledImageBytesPerPixel; 1 at the least.
int MostOversampling(int64_t width, int64_t height);
// An MRC series whose decoded images (DecodedPagesBytes: pixels, the images'
// copies and the per-image overhead) take more than a quarter of the memory
// stays in its file.
inline bool MRCStackIsFileBacked(int64_t decodedBytes, uint64_t memory) {
  return memory > 0 && uint64_t(decodedBytes) > memory / 4;
}
// The decoded bytes of the MRC file's sections, as MRCStackIsFileBacked
// takes them; INT64_MAX when its header cannot be read.
int64_t MRCDecodedBytes(const QString& path);
