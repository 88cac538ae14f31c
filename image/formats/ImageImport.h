#pragma once
// The import entry points of the image file readers: each reads a file into
// a new TImage (or the first image of a new TImageStack, which owns it),
// reports a failure itself (a message naming the item that failed, lines for
// the log) and returns null then. They keep no state between calls, so
// two files can be read on two threads.
//
// ReadImageFromFile chooses the reader by the file's suffix.

#include <QString>
#include <functional>
#include <vector>

#include "image/formats/ImageFileData.h"
#include "image/formats/RawReaders.h"

class TImage;
class TImageStack;

// The kinds of image files recorded in an image (2 raw float, 7 MRC).
inline constexpr int32_t kRawFloatImageFile = 2;
inline constexpr int32_t kMRCImageFile = 7;

// Builds an image from a decoded page: pixels, calibration, info text, file
// path, source-format code and file kind; the modified flag is cleared.
TImage* MakeImageFromDecoded(const DecodedImage& page, const QString& path, int32_t sourceFormat, int32_t fileType);
// Builds a stack of all decoded pages and returns it (never empty).
TImageStack* MakeStackFromDecoded(const DecodedImageFile& file, const QString& path, int32_t fileType);
// Builds every result of a decoded file (one per record, in order), each an
// image or image 0 of the stack of its pages.
std::vector<TImage*> MakeResultsFromDecoded(const DecodedImageFile& file, const QString& path, int32_t fileType);
// The first of several results; the others are released with a line in the
// log, so a caller that takes one image never drops the others silently.
TImage* FirstImportResult(std::vector<TImage*> results, const QString& path);
// Frees one result: the stack of image 0 of a stack (which owns the image),
// else the image.
void ReleaseImportResult(TImage* image);

TImage* ImportTiffFile(const QString& path);
TImage* ImportMRCFile(const QString& path);
TImage* ImportSERFile(const QString& path);
TImage* ImportEBNFile(const QString& path);
// A DM file may hold several images (an image and a line profile saved
// together): the ...Images forms return every one, in file order, each an
// image or image 0 of its stack; the ...File forms the first (the others are
// released with a line in the log).
std::vector<TImage*> ImportGatanDM3Images(const QString& path);
std::vector<TImage*> ImportGatanDM4Images(const QString& path);
TImage* ImportGatanDM3File(const QString& path);
TImage* ImportGatanDM4File(const QString& path);
// The quick DigitalMicrograph import: the file's own version word chooses
// the version-3 or version-4 reader (a byte scan for tag texts would take
// any text in the file for a tag).
TImage* ImportGatanFile(const QString& path);
// Raw files are described by the user: the dialog hook fills the record
// (starting from the remembered defaults) and returns false on Cancel. The
// question hook asks whether to go on when the byte order looks wrong.
// Without a dialog hook a raw file is refused with a message; without the
// question hook doubtful data are read.
TImage* ImportRawFile(const QString& path);
TImage* ImportRawFile(const QString& path, const RawImageFileRecord& record);

struct ImageImportHooks {
  std::function<bool(RawImageFileRecord&)> rawImportDialog;
  std::function<bool(const QString&)> okCancel;
  // Whether to write the tag dump of a DM3/DM4 file (the Option key).
  std::function<bool()> wantTagDump;
  // Asked before an MRC series that fits in memory is opened (the open-as
  // dialog): 0 cancels, 1 opens an image stack, 2 a volume (its section
  // image is the result). Without it series open as image stacks.
  std::function<int(const QString& path)> openMRCSeries;
  // The progress window of a long read (an MRC series read into memory):
  // opened with its title, advanced to a percentage, closed at the end
  // whatever the outcome. Without them nothing shows.
  std::function<void(const char* title)> openProgress;
  std::function<void(int percent)> setProgress;
  std::function<void()> closeProgress;
  // Told the sampling (Å per pixel) of a calibrated DM3 or DM4 file; the
  // application makes it the reconstruction record's sampling. Called on
  // the interface thread: a file read on another thread queues the call to
  // its event loop.
  std::function<void(float angstromPerPixel)> reconstructionSampling;
};
// Installed once by the application at start-up (set the members you own on
// what GetImageImportHooks returns).
void SetImageImportHooks(const ImageImportHooks& hooks);
ImageImportHooks GetImageImportHooks();

// Hands an image just read to whatever shows images (the image window
// installs the hook). Without a hook the image is described in the log and
// released, with its stack when it has one.
void SetImageDisplayHook(std::function<void(TImage*)> hook);
void ShowImportedImage(TImage* image);
void ShowImportedImages(const std::vector<TImage*>& images);

// Reads an image file by its suffix: every image it holds, in file order,
// each an image or image 0 of its stack. Empty (after a message) for unknown
// suffixes and failures, and for the HDF5 and MATLAB files that open in the
// inspector. A loader hands each result to ShowImportedImage.
std::vector<TImage*> ReadImagesFromFile(const QString& path);
// The first of them; the others are released with a line in the log.
TImage* ReadImageFromFile(const QString& path);
// True when the last ReadImagesFromFile on this thread gave nothing because
// the user cancelled one of its questions (the open-as question of an MRC
// series, the raw data's description, the byte-order question): nothing
// failed, and nothing is to be reported.
bool LastImageReadWasCancelled();
// A file of a numbered series by its file kind: 1 TIFF, 2 DM3, 3 DM4, 4 EBN,
// 5 MRC, 7 SER; null for another kind (raw files need their layout).
TImage* ImportImageOfFileKind(int kind, const QString& path);

// The reader objects of the multi-image dialogs: the constructor reads the
// file; image and stack then belong to the caller.
struct ImageFileReader {
  explicit ImageFileReader(const QString& p) : path(p) {}
  TImage* image = nullptr;      // the image, or image 0 of the stack
  TImageStack* stack = nullptr; // the stack, when the file held a series
  // Further results of a file of several (DM), each an image or image 0 of
  // its stack; they belong to the caller too.
  std::vector<TImage*> moreImages;
  QString path;

protected:
  void takeResults(std::vector<TImage*> results);
};

class TMRCFile : public ImageFileReader {
public:
  explicit TMRCFile(const QString& path);
};

class TSerFile : public ImageFileReader {
public:
  explicit TSerFile(const QString& path);
};

// DigitalMicrograph files also suggest a sampling (Angstrom per pixel) for a
// reconstruction; 0 when they give none. Reading changes no global setting.
class TDM3File : public ImageFileReader {
public:
  explicit TDM3File(const QString& path);
  float suggestedSampling = 0.0f;
};

class TDM4File : public ImageFileReader {
public:
  explicit TDM4File(const QString& path);
  float suggestedSampling = 0.0f;
};
