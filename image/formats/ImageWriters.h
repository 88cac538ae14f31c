#pragma once
// Writing images to files: the file kinds of saving with their names and
// extensions, the choice of kind in the save dialog and the fix-up of the
// file name, the TIFF resolution from the calibration, the MRC header of an
// image, and the hooks through which the writers (which stay free of
// widgets) ask the user.
//
// Every writer of an image goes through ImageFileSink: the bytes go to a
// temporary file beside the target, which replaces the target only when
// every byte was written. A failed or cancelled save therefore leaves no
// half-written file and never damages the file that was there before.
//
// The TImage members that write files (Save, SaveAs, DoSaveAs, Export,
// DoFile, SaveAsMRCFile) live in ImageSaving.cpp, ImageExport.cpp and
// SimulationOutput.cpp of this folder.

#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <limits>

#include "image/TImage.h"
#include "image/formats/MRCFile.h"

// Source-format code of the files a kind writes: 0 text, raw float and MAL,
// 1 the TIFF kinds, 4 EBN, 5 MRC, 6 HDF5 and MATLAB; -1 for unknown kinds.
int SourceFormatOfFileKind(int kind);
// The name offered in the save dialog ("" for kinds it does not offer) and
// the extension with its dot.
QString ImageFileKindName(int kind);
QString ImageFileKindExtension(int kind);

// The kinds offered by the save dialog, in order. The Fourier transform of a
// real image is offered only the floating-point kinds.
QStringList ImageSaveFilters(bool fourierOfRealImage);

// The kind chosen in the save dialog from the selected filter text and the
// suffix of the chosen file; 0 when nothing is to be written.
int ImageSaveKindFor(const QString& filter, const QString& suffix);
// The file name with the kind's extension: unchanged when its suffix already
// holds the extension's letters (case respected, except for "mat" and "hdf"),
// else folder + "/" + complete base name + extension. Only the suffix of the
// file name changes, never a folder.
QString FixImageFileSuffix(const QString& path, int kind);

// The resolution tags of every TIFF written from an image.
struct TiffResolution {
  uint32_t x[2] = {72, 1};
  uint32_t y[2] = {72, 1};
  int unit = 2; // 2 inch, 3 centimetre, 5 the system's reciprocal unit
};
TiffResolution TiffResolutionOf(const TImage& image);

// The MRC header of one image: sizes, one section, mode 2 or 4, the cell in
// Angstrom (nm calibrations times 10), the statistics of data (width x height
// values, interleaved pairs when complex) and the labels of the calibration.
TMRCFileHeader MRCHeaderOf(const TImage& image, const float* data, bool complex);

// The questions of saving, asked through the application's dialogs; without
// hooks (scripts run headless, tests) every question is answered "Scale",
// existing MAT-files are replaced, existing HDF5 files overwritten and the
// image shown of a stack or volume written alone.
struct ImageSaveHooks {
  // A scaling question; true for "Scale", false for Cancel.
  std::function<bool(const QString& question)> scaleQuestion;
  // The save dialog for the image; true when a file was written.
  std::function<bool(TImage* image)> saveDialog;
  // An existing MAT-file: true to replace it, false to append the image.
  std::function<bool(const QString& path)> replaceMATLABFile;
  // An existing HDF5 file: true to overwrite it.
  std::function<bool(const QString& path)> overwriteHDFFile;
  // An HDF5 file or MAT-file, which holds one image, for an image of a stack
  // or a volume: kept says what the file would keep ("image 1 of the 3
  // images of the stack"); true to save it anyway, false to write nothing.
  std::function<bool(const QString& path, const QString& kept)> keepOnlyTheShownImage;
};
void SetImageSaveHooks(const ImageSaveHooks& hooks);
ImageSaveHooks GetImageSaveHooks();

// What the save dialog does with the file and the kind the user chose
// (filter text of the kind box): decides the kind, fixes the file's suffix,
// asks about existing HDF5 and MAT-files and writes. True when a file was
// written; a failed write is reported to the user (a cancelled question is
// not), and the image keeps its path, kind and modified flag.
bool SaveImageToChosenFile(TImage* image, const QString& chosenFile, const QString& filter);
// Writes an HDF5 image file or a MAT-file of the image (append: one more
// variable of an existing MAT-file) without binding the image to the file:
// its path, kind and modified flag stay as they were. A file that would
// hold only the image shown of a stack or volume is asked about first
// (keepOnlyTheShownImage) and says so in the log. False when nothing was
// written (the writers said why, or the question was cancelled:
// LastImageSaveWasCancelled).
bool SaveImageToHDFKind(TImage* image, const QString& path, int kind, bool append);
// True when the last save on this thread stopped at a question's Cancel.
bool LastImageSaveWasCancelled();

// The questions as the user reads them.
inline constexpr const char* kScale255Question = "The Display data will be scaled between 0 - 255. Do you want to Continue?";
inline constexpr const char* kScale65535Question =
    "The Display data will be scaled between 0 - 65535. Do you want to Continue?";
inline constexpr const char* kScale16000Question = "The data will be scaled between 0 - 16000. Do you want to Continue?";

// What complex results of a simulation are written as (the simulation output
// writer); set by the simulation control window.
struct PrintFileOptionRec {
  int32_t complexPart = 1; // 0 modulus, 1 intensity, 2 phase, 3 real and imaginary parts
  int32_t phaseInDegrees = 0;
  // Text of a diffraction pattern's reflections: crystal indices (h, k, l)
  // when non-zero, else the pattern's (h, k, 0); integers scaled by the
  // pattern's threshold when 1.
  int32_t crystalIndices = 1;
  int32_t scaledIntegers = 0;
};
extern PrintFileOptionRec gPrintFileOptionRec;

// True when a save may replace the file at path: it does not exist, or it is
// a file this user may write. Every writer refuses a read-only target.
bool ImageFileTargetIsWritable(const QString& path);

// Safe output file: a temporary file beside the target that replaces the
// target on Commit when every write, the final flush and the sync to the
// disk succeeded; otherwise the temporary file is removed and the target
// stays as it was.
class ImageFileSink {
public:
  explicit ImageFileSink(const QString& path);
  bool IsOpen() const { return mOpen; }
  QIODevice& Device() { return mFile; }
  bool Write(const void* data, int64_t length);
  bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
  // Replaces the target; false (and no file changed) after any failed write.
  bool Commit();
  // Drops everything written; the target stays as it was.
  void Cancel();

private:
  QSaveFile mFile;
  bool mOpen = false;
  bool mOk = true;
};

// Value conversion shared by the writers: NaN gives 0, values outside the
// type's range give its nearest limit, others are truncated toward zero.
template <class T>
T ClipToType(double v) {
  if (!(v == v)) return T(0);
  if (v <= double(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
  if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return T(v);
}
