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
#include <vector>

#include "core/numeric/TArray.h"
#include "core/numeric/Rectangles.h"

class TImage;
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
  // An in-memory stack with one image per z section of the volume.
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
  // stack. The first image added becomes the current image.
  void AddImage(TImage* image);
  // Image i, or null outside 0 .. count - 1. For a file-backed stack the one
  // cached image, refilled from the file for every call.
  TImage* GetImage(short i);
  TImage* GetImage(short i) const;
  int NumberOfImages() const { return mFileBacked ? mNumberOfImages : int(mImages.size()); }
  // Makes image i current (the window's part is the image window's).
  void SetCurrentPosition(int i);
  // Stores the path; the name becomes the path's file name.
  void SetFilePath(const QString& path);
  // Stores the name and gives it to the current image.
  void SetName(const QString& name);
  // Writes the stack as one MRC file of float (or complex float) images
  // through a temporary file that replaces the target only when complete;
  // false (the old file untouched) when the stack is empty, the target is
  // read-only or any write fails.
  bool Save(const QString& path);
  // Called by an image of this stack that is deleted by someone other than
  // the stack (a window's object list): the stack forgets it, and a stack
  // that a window owns through that image goes with it.
  void ImageDeleted(TImage* image);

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
  // The window showing one of this stack's images as an object of its own
  // list (a stack pasted into a window); that image owns the stack then.
  TObjectWindow* mWindow = nullptr;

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

  QList<TImage*> mImages;
  // File-backed stacks: the MRC mode (-1 for other files) and the
  // calibration of their images.
  int32_t mMode = 2;
  float mSamplingX = 1.0f, mSamplingY = 1.0f;
  int32_t mUnitCode = 0;
  bool mCalibrated = false;
};

// A stack addresses its images by 16-bit positions.
inline constexpr int32_t kMaxStackImages = 32767;

// The physical memory of the machine in bytes (0 when unknown).
uint64_t PhysicalMemoryBytes();
// An MRC series whose decoded images (DecodedPagesBytes: pixels, the images'
// copies and the per-image overhead) take more than a quarter of the memory
// stays in its file.
inline bool MRCStackIsFileBacked(int64_t decodedBytes, uint64_t memory) {
  return memory > 0 && uint64_t(decodedBytes) > memory / 4;
}
// The decoded bytes of the MRC file's sections, as MRCStackIsFileBacked
// takes them; INT64_MAX when its header cannot be read.
int64_t MRCDecodedBytes(const QString& path);
