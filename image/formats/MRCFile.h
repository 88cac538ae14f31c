#pragma once
// MRC files: the 1024-byte header record TMRCFileHeader (reading with
// byte-order detection, the labels the system writes, writing) and the
// decoding of the images of a file.
//
// Byte order follows the MRC2014 machine stamp: bytes 212 and 213 are
// 0x44 0x44 (or 0x44 0x41) for little-endian data and 0x11 0x11 for
// big-endian data. The header's own numbers decide first when they are
// plausible in one byte order only; files without a usable stamp fall back to
// the cell-angle test.

#include "image/formats/ImageFileData.h"

class QIODevice;
class TImage;
class TImageStack;
class TImage3D;

inline constexpr const char* kMRCMakerLabel = "Veltro Imaging LLC";
inline constexpr const char* kMRCStemLabel = "STEM Images as a function of scattering angle";

class TMRCFileHeader {
public:
  // Offsets of the header fields.
  enum Field : int {
    NX = 0, NY = 4, NZ = 8, MODE = 12, NXSTART = 16, NYSTART = 20, NZSTART = 24,
    MX = 28, MY = 32, MZ = 36, XLEN = 40, YLEN = 44, ZLEN = 48,
    ALPHA = 52, BETA = 56, GAMMA = 60, MAPC = 64, MAPR = 68, MAPS = 72,
    DMIN = 76, DMAX = 80, DMEAN = 84, ISPG = 88, NSYMBT = 92, EXTTYP = 104, NVERSION = 108, ORIGIN = 196,
    MAP = 208, MACHST = 212, RMS = 216, NLABL = 220, LABELS = 224
  };

  // The default header: angles 90, axes 1, 2, 3, space group 1, the map
  // text "MAP ", the MRC2014 version 20140 and the host's machine stamp;
  // everything else zero.
  TMRCFileHeader();
  // The header of a single image (calibration labels, statistics) and of a
  // stack (its image 0 and its number of images); both write modes 2 and 4.
  explicit TMRCFileHeader(TImage* image);
  explicit TMRCFileHeader(TImageStack* stack);
  // The header of a volume: its sizes, cell and calibration labels.
  explicit TMRCFileHeader(TImage3D* volume);

  // Reads the header of a file; messages as the user sees them through
  // PutMessage ("Unable to open %s", the byte-order message).
  bool Read(const QString& path);
  // Parses the first 1024 bytes; false with the reason in *error.
  bool Parse(const FileBytes& bytes, QString* error);

  int32_t Int(int offset) const;
  float Float(int offset) const;
  void SetInt(int offset, int32_t v);
  void SetFloat(int offset, float v);
  int32_t nx() const { return Int(NX); }
  int32_t ny() const { return Int(NY); }
  int32_t nz() const { return Int(NZ); }
  int32_t mode() const { return Int(MODE); }
  int32_t nsymbt() const { return Int(NSYMBT); }

  // Label i (0..9) as text; SetLabel writes at most 79 characters and a zero.
  QString Label(int i) const;
  void SetLabel(int i, const QString& text);
  // Writes the stamp of the host order (0x44 0x44 0 0 little-endian,
  // 0x11 0x11 0 0 big-endian).
  void SetHostMachineStamp();

  // Writes the 1024 bytes in host order; false on a short write.
  bool Write(QIODevice& device) const;

  bool mSwapBytes = false;         // the file's order differs from the host's
  unsigned char bytes[1024] = {};  // in host order after Read / Parse
};

// nz of the file, or 0 when its header cannot be read.
int numberOfImagesInMRCFile(const QString& path);

// The pixel type of an MRC mode (0 for modes the readers do not know) and
// the bytes per pixel.
ImageDataType MRCModeDataType(int32_t mode);
int MRCModeBytesPerPixel(int32_t mode);

// The calibration that the labels written by this system carry.
struct MRCLabelCalibration {
  bool fromMaker = false; // label 0 is the maker's label
  bool hasX = false, hasY = false, hasZ = false, hasUnit = false, hasWavelength = false;
  float x = 1.0f, y = 1.0f, z = 1.0f, wavelength = 0.0f;
  int32_t unit = 0;
  bool stemSeries = false; // label 1 is the STEM scattering-angle label
  bool fftOrder = false;   // a label is kFFTOrderLabel
};
MRCLabelCalibration ReadMRCLabels(const TMRCFileHeader& header);
// Appends kFFTOrderLabel to the labels of a header, after the calibration labels.
void AddMRCFFTOrderLabel(TMRCFileHeader& header);

// Where the sections of an MRC file lie: the bytes of one section and the
// offset of the first.
struct MRCDataLayout {
  int64_t imageBytes = 0;
  int64_t start = 0;
};
// Checks a parsed header against its file before anything is read or asked:
// sizes of at least 1 whose product fits, a mode the readers know, an
// extended header of 0 bytes or more, and every section within the file.
// False with the reason (what follows "Error reading <file>: ") in *why.
bool CheckMRCDataLayout(const TMRCFileHeader& header, const FileBytes& file, MRCDataLayout* layout, QString* why);

// Decodes every section of an MRC file. The images are calibrated from the
// labels this system writes, else from the cell (in Angstrom); nz decides
// whether the file is one image or a series.
DecodedImageFile DecodeMRCFile(const FileBytes& bytes, const QString& fileName, TMRCFileHeader* headerOut = nullptr);
DecodedImageFile DecodeMRCFile(const QString& path, TMRCFileHeader* headerOut = nullptr);

// The name a stack or volume is saved under: a suffix that does not contain
// "mrc" (any case) is replaced by ".mrc", a missing one added; the path is
// taken as at most 511 characters.
QString MRCFileNameFor(const QString& path);
// The same, saying in the log when the name differs from the one given
// ("volume" or "stack" names what is saved).
QString MRCFileNameFor(const QString& path, const QString& what);

// DMIN, DMAX, DMEAN and RMS (the standard deviation) of n values, the
// moduli of complex ones, leaving out values that are not finite; unchanged
// when there are none.
void SetMRCStatistics(TMRCFileHeader& header, const float* data, int64_t n, bool complex);

// Writes an MRC file of nz sections of nx x ny floats (complex: interleaved
// pairs, mode 4) under the given header, whose size and mode fields it sets.
bool WriteMRCFile(const QString& path, TMRCFileHeader header, int32_t nx, int32_t ny, int32_t nz, bool complex,
                  const float* data);
