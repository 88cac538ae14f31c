#include "image/formats/ImageImport.h"

#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "core/files/FileKinds.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/progress/RunningCalculations.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/TImageStack.h"
#include "image/formats/GatanTagFile.h"
#include "image/formats/ImageDispatch.h"
#include "image/formats/MRCFile.h"
#include "image/formats/ReadFailureMessages.h"
#include "image/formats/SERReader.h"
#include "image/formats/TiffReader.h"
#include "image/hdf5/HDFImport.h"

namespace {

QMutex gHooksMutex;
ImageImportHooks gHooks;

ImageImportHooks importHooks() {
  QMutexLocker lock(&gHooksMutex);
  return gHooks;
}

// Reports the outcome of a decode: the log lines, and the error when it failed.
bool reportDecode(const DecodedImageFile& f) {
  if (!f.log.isEmpty()) Report(f.log);
  if (!f.ok && !f.error.isEmpty()) PutMessage(f.error);
  return f.ok;
}

// The pages of one result of a file.
std::vector<const DecodedImage*> pagesOf(const DecodedImageFile& f, int32_t record) {
  std::vector<const DecodedImage*> pages;
  for (const DecodedImage& page : f.images)
    if (page.record == record) pages.push_back(&page);
  return pages;
}

TImageStack* stackOfPages(const std::vector<const DecodedImage*>& pages, const QString& path, int32_t sourceFormat,
                          int32_t fileType) {
  auto stack = std::make_unique<TImageStack>();
  for (const DecodedImage* page : pages) {
    std::unique_ptr<TImage> image(MakeImageFromDecoded(*page, path, sourceFormat, fileType));
    stack->AddImage(image.release());
  }
  stack->mName = pages.empty() || pages.front()->title.isEmpty() ? QFileInfo(path).fileName() : pages.front()->title;
  return stack.release();
}

// One result of a file: the first image of a stack of its pages (or of a
// stack left in the file), or its one image. Null when there is none.
TImage* recordResult(const DecodedImageFile& f, int32_t record, const QString& path, int32_t fileType,
                     TImageStack** stackOut = nullptr) {
  const std::vector<const DecodedImage*> pages = pagesOf(f, record);
  if (pages.empty()) return nullptr;
  if (f.fileBacked.active && f.fileBacked.record == record) {
    const FileBackedPages& fb = f.fileBacked;
    TImageStack* backed =
        TImageStack::FileBacked(path, fb.width, fb.height, fb.type, fb.swap, fb.offsets, *pages.front(), fb.rowsReversed);
    if (backed == nullptr) return nullptr;  // reported with the reason
    if (stackOut) *stackOut = backed;
    TImage* image = backed->GetImage(0);
    image->mFileFormat = f.sourceFormat;
    image->mFileType = fileType;
    return image;
  }
  if (f.stack && pages.size() > 1) {
    TImageStack* stack = stackOfPages(pages, path, f.sourceFormat, fileType);
    if (stackOut) *stackOut = stack;
    return stack->GetImage(0);
  }
  return MakeImageFromDecoded(*pages.front(), path, f.sourceFormat, fileType);
}

// The one result of a file of one result.
TImage* imageOrStack(const DecodedImageFile& f, const QString& path, int32_t fileType, TImageStack** stackOut = nullptr) {
  return recordResult(f, 0, path, fileType, stackOut);
}

// Frees a result: its stack, or the image alone.
void releaseResult(TImage* image) {
  if (image == nullptr) return;
  if (TImageStack* stack = image->mImageStack)
    delete stack;
  else
    delete image;
}

// Set when the user cancelled a question of the read on this thread.
thread_local bool tReadCancelled = false;

// The result of a read the user cancelled: no image, and nothing to report.
TImage* cancelledRead() {
  tReadCancelled = true;
  return nullptr;
}

// Runs one import so that nothing leaves it as an exception: running out of
// memory anywhere in decoding or building (and any other failure) becomes a
// message naming the file, and the read gives no image. The read must free
// what it built when it throws (owners hold everything until it returns).
template <class Read>
auto guardedRead(const QString& path, Read&& read) -> decltype(read()) {
  const QString name = QFileInfo(path).fileName();
  try {
    return read();
  } catch (const std::bad_alloc&) {
    PutMessage(OutOfMemoryMessage(name));
  } catch (const std::exception& e) {
    PutMessage(QStringLiteral("Error reading %1: %2").arg(name, QString::fromLocal8Bit(e.what())));
  } catch (...) {
    PutMessage(QStringLiteral("Error reading %1").arg(name));
  }
  return {};
}

// The image with its stack, released together unless kept.
struct BuiltImage {
  TImage* image = nullptr;
  TImageStack* stack = nullptr;
  ~BuiltImage() {
    if (stack)
      delete stack;
    else
      delete image;
  }
  TImage* keep(TImageStack** stackOut = nullptr) {
    if (stackOut) *stackOut = stack;
    TImage* kept = image;
    image = nullptr;
    stack = nullptr;
    return kept;
  }
};

// The results of a file of several, released together unless kept.
struct BuiltResults {
  std::vector<TImage*> images;
  ~BuiltResults() {
    for (TImage* image : images) releaseResult(image);
  }
  std::vector<TImage*> keep() { return std::exchange(images, {}); }
};

} // namespace

namespace {
std::function<void(TImage*)> gDisplayHook;
} // namespace

void SetImageDisplayHook(std::function<void(TImage*)> hook) {
  QMutexLocker lock(&gHooksMutex);
  gDisplayHook = std::move(hook);
}

void ShowImportedImage(TImage* image) {
  if (image == nullptr) return;
  std::function<void(TImage*)> hook;
  {
    QMutexLocker lock(&gHooksMutex);
    hook = gDisplayHook;
  }
  if (hook) {
    hook(image);
    return;
  }
  TImageStack* stack = image->mImageStack;
  // An image loaded from inside a file (an HDF5 dataset) goes by its name.
  const QString fileName = image->mFileInfo.fileName();
  Report(QStringLiteral("Read %1: %2 x %3 pixels%4; no image window is available to show it\n")
             .arg(fileName.isEmpty() ? image->GetName() : fileName)
             .arg(image->mWidth)
             .arg(image->mHeight)
             .arg(stack ? QStringLiteral(", %1 images").arg(stack->NumberOfImages()) : QString()));
  releaseResult(image);
}

void ShowImportedImages(const std::vector<TImage*>& images) {
  for (TImage* image : images) ShowImportedImage(image);
}

void SetImageImportHooks(const ImageImportHooks& h) {
  QMutexLocker lock(&gHooksMutex);
  gHooks = h;
}

ImageImportHooks GetImageImportHooks() { return importHooks(); }

TImage* MakeImageFromDecoded(const DecodedImage& d, const QString& path, int32_t sourceFormat, int32_t fileType) {
  auto owned = std::make_unique<TImage>(d.width, d.height, d.complex ? ComplexFloatData : FloatData, d.pixels.data(), 90.0f);
  TImage* image = owned.get();
  // An image whose pixels could not be allocated is no image.
  if (image->GetArray() == nullptr || image->GetArray()->data == nullptr) throw std::bad_alloc();
  if (d.calibrated) {
    image->mCalibrationX = d.samplingX;
    image->mCalibrationY = d.samplingY;
    image->mPhysicalWidth = d.samplingX * float(d.width);
    image->mPhysicalHeight = d.samplingY * float(d.height);
    image->mCalibrationUnit = d.unitCode;
    image->mCalibrationOffset = d.originX;
    image->UpdateCalibrationUnitString();
  }
  if (d.reciprocalSpace) {
    image->mRealSpace = false;
    if (image->GetArray()) image->GetArray()->storageMode = ReciprocalSpaceStorage;
    image->mRealBeforeTransform = true;
    image->mFourierOfRealImage = true;
    image->mLogScale = sourceFormat == TiffSourceFormat || sourceFormat == MRCSourceFormat;
  }
  image->SetFilePath(path);
  if (!d.title.isEmpty()) image->SetName(d.title);
  if (!d.info.isEmpty()) image->SetInfo(d.info.toLatin1().constData());
  image->mFileFormat = sourceFormat;
  image->mFileType = fileType;
  image->SetMeanAndStandardDeviation();
  image->mModified = false;
  return owned.release();
}

void ReleaseImportResult(TImage* image) { releaseResult(image); }

TImage* FirstImportResult(std::vector<TImage*> results, const QString& path) {
  if (results.empty()) return nullptr;
  if (results.size() > 1) {
    Report(QStringLiteral("%1 holds %2 images; only the first is used here\n").arg(QFileInfo(path).fileName()).arg(results.size()));
    for (size_t i = 1; i < results.size(); ++i) releaseResult(results[i]);
  }
  return results.front();
}

std::vector<TImage*> MakeResultsFromDecoded(const DecodedImageFile& f, const QString& path, int32_t fileType) {
  BuiltResults built;
  for (int32_t record = 0; !pagesOf(f, record).empty(); ++record) {
    built.images.push_back(nullptr);
    built.images.back() = recordResult(f, record, path, fileType);
    if (built.images.back() == nullptr) built.images.pop_back();
  }
  return built.keep();
}

TImageStack* MakeStackFromDecoded(const DecodedImageFile& f, const QString& path, int32_t fileType) {
  std::vector<const DecodedImage*> pages;
  for (const DecodedImage& page : f.images) pages.push_back(&page);
  return stackOfPages(pages, path, f.sourceFormat, fileType);
}

// ---------------------------------------------------------------- TIFF

namespace {

TImage* readTiffFile(const QString& path) {
  TiffReadOptions options;
  options.fileBackedBytes = ImportMemoryLimitBytes() / 2; // larger series stay in the file
  const DecodedImageFile f = DecodeTiffFile(path, options);
  if (f.ok) {
    if (!f.log.isEmpty()) Report(f.log);
    // Pages of a stack carry no info text of the reader.
    BuiltImage built;
    built.image = imageOrStack(f, path, kRawFloatImageFile, &built.stack);
    if (built.image && !f.palette.empty() && !f.stack)
      built.image->SetPalette(const_cast<PaletteColor*>(f.palette.data()), short(f.palette.size()));
    return built.keep();
  }
  if (!f.compressed) {
    reportDecode(f);
    return nullptr;
  }
  // Compressed files go to the toolkit's reader.
  bool tiff = false;
  for (const QByteArray& type : QImageReader::supportedMimeTypes())
    if (type.contains("tiff")) tiff = true;
  if (!tiff) {
    PutMessage("Quorin does not support compressed Tiff Images");
    return nullptr;
  }
  QImageReader reader(path);
  const int count = reader.imageCount();
  if (count <= 1) {
    QImage picture = reader.read();
    if (picture.isNull()) {
      PutMessage("Error Craeting QImage from Compressed TIFF File");
      return nullptr;
    }
    auto image = std::make_unique<TImage>(picture);
    image->SetFilePath(path);
    image->mModified = false;
    return image.release();
  }
  auto stack = std::make_unique<TImageStack>();
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i)) continue;
    QImage picture = reader.read();
    if (picture.isNull()) continue;
    auto image = std::make_unique<TImage>(picture);
    image->SetFilePath(path);
    stack->AddImage(image.release());
  }
  if (stack->NumberOfImages() == 0) {
    PutMessage(QStringLiteral("Error reading TIFF file %1: no page could be decoded").arg(QFileInfo(path).fileName()));
    return nullptr;
  }
  stack->mName = QFileInfo(path).fileName();
  return stack.release()->GetImage(0);
}

} // namespace

TImage* ImportTiffFile(const QString& path) {
  return guardedRead(path, [&] { return readTiffFile(path); });
}

// ---------------------------------------------------------------- MRC

namespace {

// One section (nz decides, not the file size) is an image; a series is an
// image stack, left in its file when it is too large for memory. With ask,
// the open-as hook is asked first for a series that fits in memory.
TImage* openMRC(const QString& path, bool ask, TImageStack** stackOut) {
  FileBytes bytes;
  if (!bytes.Open(path)) {
    PutMessage(QStringLiteral("Unable to open %1").arg(path));
    return nullptr;
  }
  TMRCFileHeader header;
  QString error;
  if (!header.Parse(bytes, &error) || header.nz() <= 1) {
    const DecodedImageFile f = DecodeMRCFile(bytes, QFileInfo(path).fileName());
    if (!reportDecode(f)) return nullptr;
    return imageOrStack(f, path, kMRCImageFile, stackOut);
  }
  // A header that does not describe the file is refused, for the reason the
  // one-section reader gives, before the large-file notice or the open-as
  // question.
  MRCDataLayout layout;
  if (!CheckMRCDataLayout(header, bytes, &layout, &error)) {
    PutMessage(QStringLiteral("Error reading %1: %2").arg(QFileInfo(path).fileName(), error));
    return nullptr;
  }
  // What the sections take once read decides, not the file's size: a file
  // of many tiny sections takes far more memory than its bytes.
  const int64_t limit = ImportMemoryLimitBytes();
  const bool fileBacked = MRCStackIsFileBacked(MRCDecodedBytes(path), uint64_t(limit));
  if (fileBacked) {
    if (ask)
      PutMessage(QStringLiteral("The file is over %1 in size. It will be opened as an ImageStack with limited functionality")
                     .arg(limit / 4 / 1048576));
  } else if (ask) {
    const ImageImportHooks h = importHooks();
    const int choice = h.openMRCSeries ? h.openMRCSeries(path) : 1;
    if (choice == 0) return cancelledRead();
    if (choice == 2) {
      try {
        auto* volume = new TImage3D(path);
        TImage* section = volume->currentImage;
        if (section == nullptr) delete volume;
        return section;
      } catch (const char* reason) {
        // The volume says what is wrong with the file; the caller reports it.
        PutMessage(QString::fromUtf8(reason));
        return nullptr;
      }
    }
  }
  try {
    auto* stack = new TImageStack(path, fileBacked);
    TImage* image = stack->GetImage(0);
    if (image == nullptr) {
      delete stack;
      return nullptr;
    }
    image->mFileType = kMRCImageFile;
    image->mFileFormat = MRCSourceFormat;
    if (stackOut) *stackOut = stack;
    return image;
  } catch (const char* message) {
    // Damaged files have been reported by the stack with the reason.
    if (QLatin1String(message) != QLatin1String("Error reading the MRC file"))
      PutMessage(QStringLiteral("%1 %2").arg(QString::fromLatin1(message), QFileInfo(path).fileName()));
    return nullptr;
  }
}

} // namespace

TImage* ImportMRCFile(const QString& path) {
  return guardedRead(path, [&] { return openMRC(path, true, nullptr); });
}

TMRCFile::TMRCFile(const QString& p) : ImageFileReader(p) {
  image = guardedRead(path, [&] { return openMRC(path, false, &stack); });
  if (!image) stack = nullptr;
}

// ---------------------------------------------------------------- SER, EBN, raw

namespace {

// The progress window of a long read on the interface thread (files above
// 200000000 bytes, as for MRC series). A stop (gAbort, set by any Stop
// control while the window processes events) ends the read: the file then
// opens nothing. The read is a work of its own while the window shows, so
// that a stop of the work whose step it is (a script's) stays for that work.
class LongReadProgress {
public:
  LongReadProgress(const QString& path, const char* title) : mHooks(importHooks()) {
    auto* app = QCoreApplication::instance();
    if (!mHooks.openProgress || (app && QThread::currentThread() != app->thread())) return;
    if (QFileInfo(path).size() <= kLargeMRCFileBytes) return;
    mWork.emplace(QStringLiteral("the read of \"%1\"").arg(QFileInfo(path).fileName()));
    mHooks.openProgress(title);
    mOpen = true;
  }
  ~LongReadProgress() {
    if (mOpen && mHooks.closeProgress) mHooks.closeProgress();
  }
  LongReadProgress(const LongReadProgress&) = delete;
  LongReadProgress& operator=(const LongReadProgress&) = delete;
  // The decoders' progress callback; empty when no window shows.
  std::function<bool(int)> callback() {
    if (!mOpen) return {};
    return [this](int percent) {
      if (mHooks.setProgress) mHooks.setProgress(percent);
      if (!gAbort.load()) return true;
      TakeBackTheStopOfTheWork();
      return false;
    };
  }

private:
  ImageImportHooks mHooks;
  std::optional<WorkScope> mWork;
  bool mOpen = false;
};

// Series larger than half of the memory stay in their file.
SerReadOptions serOptions() {
  SerReadOptions o;
  o.fileBackedBytes = ImportMemoryLimitBytes() / 2;
  return o;
}
} // namespace

TImage* ImportSERFile(const QString& path) {
  return guardedRead(path, [&]() -> TImage* {
    LongReadProgress progress(path, "Reading SER file");
    SerReadOptions options = serOptions();
    options.progress = progress.callback();
    const DecodedImageFile f = DecodeSERFile(path, options);
    if (!reportDecode(f)) return nullptr;
    return imageOrStack(f, path, kRawFloatImageFile);
  });
}

TSerFile::TSerFile(const QString& p) : ImageFileReader(p) {
  image = guardedRead(path, [&]() -> TImage* {
    LongReadProgress progress(path, "Reading SER file");
    SerReadOptions options = serOptions();
    options.progress = progress.callback();
    const DecodedImageFile f = DecodeSERFile(path, options);
    if (!reportDecode(f)) return nullptr;
    return imageOrStack(f, path, kRawFloatImageFile, &stack);
  });
  if (!image) stack = nullptr;
}

TImage* ImportEBNFile(const QString& path) {
  return guardedRead(path, [&]() -> TImage* {
    const DecodedImageFile f = DecodeEBNFile(path);
    if (!reportDecode(f)) return nullptr;
    return MakeImageFromDecoded(f.images.front(), path, EBNSourceFormat, kRawFloatImageFile);
  });
}

TImage* ImportRawFile(const QString& path, const RawImageFileRecord& record) {
  return guardedRead(path, [&]() -> TImage* {
    const RawDecodeResult f = DecodeRawFile(path, record);
    if (!reportDecode(f)) return nullptr;
    if (f.byteOrderDoubtful) {
      const ImageImportHooks h = importHooks();
      if (h.okCancel && !h.okCancel(QStringLiteral("The Byte Swap Setting for the data may \nbe wrong. Do You want to Continue?")))
        return cancelledRead();
    }
    BuiltImage built;
    built.image = imageOrStack(f, path, kRawFloatImageFile, &built.stack);
    if (built.image && !built.stack) built.image->mGamma = record.imageAngle;
    return built.keep();
  });
}

TImage* ImportRawFile(const QString& path) {
  RawImageFileRecord record = RawImportDefaults();
  const QFileInfo info(path);
  record.fileName = info.completeBaseName();
  record.fileLength = info.size();
  record.imageDepth = 1;
  record.readFrom = record.readTo = 1;
  record.bytesPerPixel = int16_t(BytesPerPixel(record.dataType));
  const ImageImportHooks h = importHooks();
  if (!h.rawImportDialog) {
    // Headerless data cannot be read without the user's description.
    PutMessage(QStringLiteral("Error reading %1: raw data need their description from the raw import dialog")
                   .arg(info.fileName()));
    return nullptr;
  }
  if (!h.rawImportDialog(record)) return cancelledRead();
  // The choices become the defaults of the next import.
  RawImageFileRecord& defaults = RawImportDefaults();
  defaults.imageWidth = record.imageWidth;
  defaults.imageHeight = record.imageHeight;
  defaults.byteOffset = record.byteOffset;
  defaults.swapBytes = record.swapBytes;
  defaults.dataType = record.dataType;
  defaults.rowOrder = record.rowOrder;
  defaults.imageAngle = record.imageAngle;
  return ImportRawFile(path, record);
}

// ---------------------------------------------------------------- DM3 / DM4

namespace {

// Every result of a DM file, in file order; the first one's stack, when it
// is a stack, in *firstStack.
std::vector<TImage*> gatanResults(const GatanDecodedFile& f, const QString& path, TImageStack** firstStack) {
  if (!reportDecode(f)) return {};
  // The dump was made when it was asked for (see gatanOptions).
  if (!f.tagDump.isEmpty()) {
    QFile dump(path + QStringLiteral("_tags.txt"));
    if (dump.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) dump.write(f.tagDump.toLatin1());
  }
  BuiltResults built;
  TImageStack* first = nullptr;
  for (int32_t record = 0; !pagesOf(f, record).empty(); ++record) {
    BuiltImage one;
    one.image = recordResult(f, record, path, kRawFloatImageFile, &one.stack);
    if (one.image == nullptr) continue;
    // A Fourier transform stored as the packed half-plane is unpacked.
    const size_t page = size_t(pagesOf(f, record).front() - f.images.data());
    const int packed = page < f.packedComplexLayout.size() ? f.packedComplexLayout[page] : 0;
    if (one.stack == nullptr && packed != 0) {
      const DecodedImage& d = f.images[page];
      if (packed == 3)
        one.image->SetPackedComplexDM3Data(d.pixels.data(), ComplexFloatData);
      else
        one.image->SetPackedComplexDM4Data(d.pixels.data(), ComplexFloatData);
    }
    if (built.images.empty()) first = one.stack;
    built.images.push_back(nullptr);
    built.images.back() = one.keep();
  }
  if (firstStack) *firstStack = built.images.empty() ? nullptr : first;
  return built.keep();
}

GatanReadOptions gatanOptions() {
  GatanReadOptions o;
  // Stacks larger than half of the memory stay in their file.
  o.fileBackedStackBytes = ImportMemoryLimitBytes() / 2;
  const ImageImportHooks h = importHooks();
  if (h.wantTagDump) {
    o.makeTagDump = h.wantTagDump();
  } else if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
             app && QThread::currentThread() == app->thread()) {
    // Without a hook: the Option (Alt) key held while the file is opened.
    o.makeTagDump = QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
  }
  return o;
}

// The sampling of a calibrated DM file is for the reconstruction record,
// which the interface thread owns: a file read on another thread hands the
// value to the interface thread's event loop.
void reportReconstructionSampling(float angstromPerPixel) {
  if (!(angstromPerPixel > 0.0f)) return;
  const ImageImportHooks h = importHooks();
  if (!h.reconstructionSampling) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread())
    QMetaObject::invokeMethod(
        app, [hook = h.reconstructionSampling, angstromPerPixel] { hook(angstromPerPixel); }, Qt::QueuedConnection);
  else
    h.reconstructionSampling(angstromPerPixel);
}

} // namespace

void ImageFileReader::takeResults(std::vector<TImage*> results) {
  if (results.empty()) {
    stack = nullptr;
    return;
  }
  image = results.front();
  moreImages.assign(results.begin() + 1, results.end());
}

TDM3File::TDM3File(const QString& p) : ImageFileReader(p) {
  takeResults(guardedRead(path, [&] {
    LongReadProgress progress(path, "Reading Gatan DM3 file");
    GatanReadOptions options = gatanOptions();
    options.progress = progress.callback();
    const GatanDecodedFile f = DecodeGatanDM3File(path, options);
    suggestedSampling = f.suggestedReconstructionSampling;
    if (f.ok) reportReconstructionSampling(suggestedSampling);
    return gatanResults(f, path, &stack);
  }));
}

TDM4File::TDM4File(const QString& p) : ImageFileReader(p) {
  takeResults(guardedRead(path, [&] {
    LongReadProgress progress(path, "Reading Gatan DM4 file");
    GatanReadOptions options = gatanOptions();
    options.progress = progress.callback();
    const GatanDecodedFile f = DecodeGatanDM4File(path, options);
    suggestedSampling = f.suggestedReconstructionSampling;
    if (f.ok) reportReconstructionSampling(suggestedSampling);
    return gatanResults(f, path, &stack);
  }));
}

namespace {
std::vector<TImage*> allResults(const ImageFileReader& reader) {
  std::vector<TImage*> results;
  if (reader.image) results.push_back(reader.image);
  results.insert(results.end(), reader.moreImages.begin(), reader.moreImages.end());
  return results;
}
} // namespace

std::vector<TImage*> ImportGatanDM3Images(const QString& path) { return allResults(TDM3File(path)); }
std::vector<TImage*> ImportGatanDM4Images(const QString& path) { return allResults(TDM4File(path)); }
TImage* ImportGatanDM3File(const QString& path) { return FirstImportResult(ImportGatanDM3Images(path), path); }
TImage* ImportGatanDM4File(const QString& path) { return FirstImportResult(ImportGatanDM4Images(path), path); }

TImage* ImportGatanFile(const QString& path) {
  FileBytes bytes;
  if (!bytes.Open(path)) {
    PutMessage(QStringLiteral("Unable to open file: ") + bytes.ErrorText());
    return nullptr;
  }
  if (bytes.Size() < 13) return nullptr;
  ByteCursor c(bytes, true);
  int32_t version = 0;
  c.I32(version);
  return version == 4 ? ImportGatanDM4File(path) : ImportGatanDM3File(path);
}

// ---------------------------------------------------------------- dispatch

namespace {

std::vector<TImage*> one(TImage* image) { return image ? std::vector<TImage*>{image} : std::vector<TImage*>{}; }

std::vector<TImage*> readBySuffix(const QString& path) {
  switch (FileKindOfPath(path)) {
  case FileKind::RawImage: return one(ImportRawFile(path));
  case FileKind::TiffImage: return one(ImportTiffFile(path));
  case FileKind::DM3Image: return ImportGatanDM3Images(path);
  case FileKind::DM4Image: return ImportGatanDM4Images(path);
  case FileKind::EBNImage: return one(ImportEBNFile(path));
  case FileKind::MRCImage: return one(ImportMRCFile(path));
  case FileKind::SERImage: return one(ImportSERFile(path));
  case FileKind::HDFFile:
  case FileKind::MATLABFile: return ImportHDFFileImages(path);
  default:
    PutMessage(UnknownFileKindMessage(path));
    return {};
  }
}

} // namespace

bool LastImageReadWasCancelled() { return tReadCancelled; }

std::vector<TImage*> ReadImagesFromFile(const QString& path) {
  tReadCancelled = false;
  // Failures name the file and go to the log too.
  FileReadMessages messages(path);
  if (!QFileInfo::exists(path)) {
    PutMessage(QStringLiteral("Error reading %1: the file was not found").arg(path));
    return {};
  }
  std::vector<TImage*> images = guardedRead(path, [&] { return readBySuffix(path); });
  if (images.empty()) return images;
  // The folder of a file that was read becomes the folder of the next one.
  for (TImage* image : images) image->mModified = false;
  RememberImageFolder(path);
  return images;
}

TImage* ReadImageFromFile(const QString& path) { return FirstImportResult(ReadImagesFromFile(path), path); }

TImage* ImportImageOfFileKind(int kind, const QString& path) {
  switch (kind) {
  case 1: return ImportTiffFile(path);
  case 2: return ImportGatanDM3File(path);
  case 3: return ImportGatanDM4File(path);
  case 4: return ImportEBNFile(path);
  case 5: return ImportMRCFile(path);
  case 7: return ImportSERFile(path);
  default: return nullptr;
  }
}
