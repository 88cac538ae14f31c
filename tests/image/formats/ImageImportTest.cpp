// The import entry points build images and stacks with the decoded pixels,
// calibration and file records, and dispatch by suffix.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/progress/RunningCalculations.h"
#include "image/TImage.h"
#include "image/ImageOwner.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/SERReader.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

TEST(ImageImport, ImagesCarryPixelsCalibrationAndFileRecords) {
  CapturingMessageSink sink;
  TImage* tif = ReadImageFromFile(FixturePath("tiff_calibrated_f32.tif"));
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(tif->mWidth, kFixtureWidth);
  EXPECT_EQ(tif->GetArray()->data[7], FixturePattern("f32", 1, 1));
  EXPECT_FLOAT_EQ(tif->mCalibrationX, 2.0f);
  EXPECT_FLOAT_EQ(tif->mPhysicalWidth, 12.0f);
  EXPECT_STREQ(tif->mUnitStringX, "A");
  EXPECT_EQ(tif->mFileFormat, 1);
  EXPECT_FALSE(tif->mModified);
  EXPECT_EQ(tif->GetName(), QStringLiteral("tiff_calibrated_f32"));
  delete tif;

  TImage* mrc = ReadImageFromFile(FixturePath("mrc_mode4_be.mrc"));
  ASSERT_NE(mrc, nullptr);
  EXPECT_TRUE(mrc->IsComplex());
  EXPECT_EQ(mrc->GetArray()->data[1], FixturePattern("c64im", 0, 0));
  EXPECT_EQ(mrc->mFileType, 7);
  EXPECT_EQ(mrc->mFileFormat, 5);
  delete mrc;

  TImage* ser = ReadImageFromFile(FixturePath("ser_v0220_2d.ser"));
  ASSERT_NE(ser, nullptr);
  EXPECT_STREQ(ser->mUnitStringX, "nm");
  EXPECT_FLOAT_EQ(ser->mCalibrationY, 0.3f);
  delete ser;

  TImage* spectrum = ReadImageFromFile(FixturePath("dm4_spectrum_ev.dm4"));
  ASSERT_NE(spectrum, nullptr);
  EXPECT_STREQ(spectrum->mUnitStringX, "eV");
  EXPECT_STREQ(spectrum->mUnitStringY, "Counts");
  EXPECT_FLOAT_EQ(spectrum->mCalibrationOffset, 40.0f);
  delete spectrum;
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(ImageImport, CompressedTiffGoesToTheToolkitsReader) {
  CapturingMessageSink sink;
  TImage* image = ReadImageFromFile(FixturePath("tiff_deflate_u8.tif"));
  if (image == nullptr) {
    // Without Qt's TIFF plug-in the file is refused with the reader's message.
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_EQ(sink.messages()[0], QStringLiteral("Quorin does not support compressed Tiff Images"));
    GTEST_SKIP() << "Qt's TIFF image plug-in is not installed";
  }
  ASSERT_EQ(image->mWidth, kFixtureWidth);
  for (int y = 0; y < kFixtureHeight; ++y)
    for (int x = 0; x < kFixtureWidth; ++x)
      EXPECT_EQ(image->GetArray()->data[y * kFixtureWidth + x], FixturePattern("u8", x, y));
  delete image;
  TImage* first = ReadImageFromFile(FixturePath("tiff_deflate_multipage_u8.tif"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->mImageStack, nullptr);
  EXPECT_EQ(first->mImageStack->NumberOfImages(), 2);
  EXPECT_EQ(first->mImageStack->GetImage(1)->GetArray()->data[7], FixturePattern("u8", 1, 1, 1));
  delete first->mImageStack;
}

TEST(ImageImport, SERImagesShowTheFilesFirstRowAtTheBottom) {
  // In memory and left in the file.
  TImage* image = ReadImageFromFile(FixturePath("ser_rows_numbered.ser"));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->mHeight, 4);
  EXPECT_EQ(image->GetArray()->data[3 * 3 + 1], 0.0f); // bottom row
  EXPECT_EQ(image->GetArray()->data[1], 3.0f);         // top row
  delete image;

  SerReadOptions o;
  o.fileBackedBytes = 100;
  const QString path = FixturePath("ser_v0210_2d_stack.ser");
  const DecodedImageFile f = DecodeSERFile(path, o);
  ASSERT_TRUE(f.fileBacked.active);
  const FileBackedPages& fb = f.fileBacked;
  TImageStack* stack =
      TImageStack::FileBacked(path, fb.width, fb.height, fb.type, fb.swap, fb.offsets, f.images[0], fb.rowsReversed);
  ASSERT_NE(stack, nullptr);
  const TImage* second = stack->GetImage(1);
  EXPECT_EQ(second->GetArray()->data[5], FixturePattern("f32", 5, 4, 1));
  EXPECT_EQ(second->GetArray()->data[4 * kFixtureWidth + 5], FixturePattern("f32", 5, 0, 1));
  delete stack;
}

TEST(ImageImport, EveryImageOfADMFileIsAResult) {
  CapturingMessageSink sink;
  for (const char* name : {"dm3_image_and_profile.dm3", "dm4_image_and_profile.dm4"}) {
    SCOPED_TRACE(name);
    std::vector<TImage*> images = ReadImagesFromFile(FixturePath(name));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->mWidth, 64);
    EXPECT_EQ(images[0]->mHeight, 64);
    EXPECT_STREQ(images[0]->mUnitStringX, "A");
    EXPECT_FLOAT_EQ(images[0]->mCalibrationX, 1.5f);
    EXPECT_EQ(images[1]->mWidth, 64);
    EXPECT_EQ(images[1]->mHeight, 1);
    EXPECT_STREQ(images[1]->mUnitStringX, "nm");
    EXPECT_FLOAT_EQ(images[1]->mCalibrationX, 2.0f);
    for (TImage* image : images) {
      EXPECT_EQ(image->mImageStack, nullptr);
      EXPECT_FALSE(image->mModified);
      delete image;
    }
  }
  // A caller that takes one image gets the first and a line in the log.
  TImage* first = ImportGatanDM4File(FixturePath("dm4_image_and_profile.dm4"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mHeight, 64);
  delete first;
  EXPECT_TRUE(sink.log().contains(QStringLiteral("dm4_image_and_profile.dm4 holds 2 images"))) << sink.log().toStdString();
  EXPECT_TRUE(sink.messages().isEmpty());

  std::vector<TImage*> rgb = ReadImagesFromFile(FixturePath("refused_dm4_rgb.dm4"));
  EXPECT_TRUE(rgb.empty());
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].contains(QLatin1String("RGB image")));
}

TEST(ImageImport, SeriesBecomeStacksThatOwnTheirImages) {
  for (const char* name : {"tiff_multipage_u16.tif", "mrc_stack_f32.mrc", "dm3_stack_nm.dm3", "ser_v0210_1d.ser"}) {
    SCOPED_TRACE(name);
    TImage* first = ReadImageFromFile(FixturePath(name));
    ASSERT_NE(first, nullptr);
    TImageStack* stack = first->mImageStack;
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->NumberOfImages(), 3);
    EXPECT_EQ(stack->GetImage(0), first);
    delete stack;
  }
}

// The open-as question answered "3D Image Volume": the series opens as a
// volume, whose section image is the result.
TEST(ImageImport, MRCSeriesOpensAsAVolumeWhenAsked) {
  ImageImportHooks hooks;
  hooks.openMRCSeries = [](const QString&) { return 2; };
  SetImageImportHooks(hooks);
  TImage* section = ReadImageFromFile(FixturePath("mrc_stack_f32.mrc"));
  SetImageImportHooks({});
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->GetType(), FourCharCode("sect"));
  ASSERT_NE(section->mImage3D, nullptr);
  EXPECT_EQ(section->mImage3D->depth, 3);
  EXPECT_EQ(section->mImageStack, nullptr);
  DeleteImageWithOwner(section);

  // A damaged series asked for as a volume: the decoder's reason, once.
  QTemporaryDir dir;
  const QString cut = dir.filePath(QStringLiteral("cutvolume.mrc"));
  QFile::copy(FixturePath("mrc_stack_f32.mrc"), cut);
  QFile f(cut);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.resize(f.size() - 4);
  f.close();
  SetImageImportHooks(hooks);
  CapturingMessageSink sink;
  EXPECT_EQ(ReadImageFromFile(cut), nullptr);
  SetImageImportHooks({});
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith(QLatin1String("Error reading cutvolume.mrc: "))) << sink.messages()[0].toStdString();
}

TEST(ImageImport, MRCSeriesAsksBeforeOpeningAndDamagedSeriesAreReportedOnce) {
  ImageImportHooks hooks;
  int asked = 0;
  bool answer = false;
  hooks.openMRCSeries = [&](const QString&) {
    ++asked;
    return answer;
  };
  SetImageImportHooks(hooks);
  EXPECT_EQ(ReadImageFromFile(FixturePath("mrc_stack_f32.mrc")), nullptr);
  TImage* single = ReadImageFromFile(FixturePath("mrc_mode2_le.mrc")); // one section: not asked
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->mImageStack, nullptr);
  delete single;
  EXPECT_EQ(asked, 1);
  answer = true;
  TImage* first = ReadImageFromFile(FixturePath("mrc_stack_f32.mrc"));
  SetImageImportHooks({});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mFileType, 7);
  EXPECT_EQ(first->mImageStack->NumberOfImages(), 3);
  delete first->mImageStack;

  // A series whose data end early.
  QTemporaryDir dir;
  const QString cut = dir.filePath(QStringLiteral("cut.mrc"));
  QFile::copy(FixturePath("mrc_stack_f32.mrc"), cut);
  QFile f(cut);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.resize(f.size() - 4);
  f.close();
  CapturingMessageSink sink;
  EXPECT_EQ(ReadImageFromFile(cut), nullptr);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith(QLatin1String("Error reading cut.mrc: 3 images"))) << sink.messages()[0].toStdString();
}

TEST(ImageImport, AnMRCSeriesWithAFaultyHeaderGetsItsOneRefusalBeforeAnyQuestion) {
  // The 6 x 5 x 3 float series with one header field changed: each file is
  // refused with the reason its one-section form gets, without the open-as
  // question or the large-file notice before it and without a second box.
  EnsureGuiApplication();
  QFile fixture(FixturePath("mrc_stack_f32.mrc"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray whole = fixture.readAll();
  struct Field {
    int offset;
    int32_t value;
  };
  struct Case {
    const char* name;
    std::vector<Field> fields;
    const char* reason;
  } cases[] = {
      {"negative.mrc", {{0, -5}, {8, 5}}, "invalid MRC size -5 x 5 x 5"},
      {"negative1.mrc", {{0, -5}, {8, 1}}, "invalid MRC size -5 x 5 x 1"},
      {"noRows.mrc", {{4, 0}}, "invalid MRC size 6 x 0 x 3"},
      {"mode99.mrc", {{12, 99}}, "MRC data mode 99 is not supported"},
      {"extended.mrc", {{92, -4}}, "invalid MRC extended header length -4"},
      // Sizes that would not fit in memory, in a small file: not a large
      // file to be read from the disk, a file that lacks the data.
      {"huge.mrc", {{0, 20000}, {4, 20000}, {8, 5}}, "5 images of 1600000000 bytes after byte 1024 need"},
  };
  QTemporaryDir dir;
  int asked = 0;
  ImageImportHooks hooks;
  hooks.openMRCSeries = [&](const QString&) {
    ++asked;
    return 1;
  };
  SetImageImportHooks(hooks);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = whole;
    for (const Field& f : c.fields) std::memcpy(bytes.data() + f.offset, &f.value, 4);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const QString expected = QStringLiteral("Error reading %1: %2").arg(QString::fromLatin1(c.name), QString::fromLatin1(c.reason));
    for (const bool interactive : {true, false}) {
      SCOPED_TRACE(interactive ? "opened" : "read by a reader object");
      asked = 0;
      CapturingMessageSink sink;
      if (interactive) {
        EXPECT_EQ(ReadImageFromFile(path), nullptr);
      } else {
        TMRCFile reader(path);
        EXPECT_EQ(reader.image, nullptr);
        EXPECT_EQ(reader.stack, nullptr);
      }
      EXPECT_EQ(asked, 0);
      ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join("\n").toStdString();
      EXPECT_TRUE(sink.messages()[0].startsWith(expected)) << sink.messages()[0].toStdString();
    }
  }
  SetImageImportHooks({});
}

TEST(ImageImport, ReaderObjectsHoldTheImageAndTheStack) {
  TMRCFile mrc(FixturePath("mrc_stack_labels_be.mrc"));
  ASSERT_NE(mrc.stack, nullptr);
  EXPECT_EQ(mrc.stack->GetImage(0), mrc.image);
  EXPECT_FLOAT_EQ(mrc.image->mCalibrationX, 0.1f);
  delete mrc.stack;
  TMRCFile single(FixturePath("mrc_mode1_be.mrc"));
  EXPECT_EQ(single.stack, nullptr);
  ASSERT_NE(single.image, nullptr);
  delete single.image;
  // The reconstruction's sampling hook hears the calibration of a DM file.
  float reported = 0.0f;
  const ImageImportHooks saved = GetImageImportHooks();
  ImageImportHooks hooks = saved;
  hooks.reconstructionSampling = [&reported](float angstromPerPixel) { reported = angstromPerPixel; };
  SetImageImportHooks(hooks);
  TDM3File dm(FixturePath("dm3_uint16_micron.dm3"));
  SetImageImportHooks(saved);
  EXPECT_FLOAT_EQ(dm.suggestedSampling, 20.0f);
  EXPECT_FLOAT_EQ(reported, 20.0f);
  delete dm.image;
  TSerFile ser(FixturePath("ser_v0210_1d.ser"));
  ASSERT_NE(ser.stack, nullptr);
  EXPECT_EQ(ser.stack->NumberOfImages(), 3);
  delete ser.stack;
}

// The hook writes the interface thread's reconstruction record: a DM file
// read on a worker thread must not call it there.
TEST(ImageImport, SamplingOfAFileReadElsewhereIsToldOnTheInterfaceThread) {
  EnsureGuiApplication();
  QCoreApplication::sendPostedEvents();
  float reported = 0.0f;
  std::thread::id toldOn;
  const ImageImportHooks saved = GetImageImportHooks();
  ImageImportHooks hooks = saved;
  hooks.reconstructionSampling = [&](float angstromPerPixel) {
    reported = angstromPerPixel;
    toldOn = std::this_thread::get_id();
  };
  SetImageImportHooks(hooks);
  float suggested = 0.0f;
  std::thread reader([&suggested] {
    TDM4File dm(FixturePath("dm4_float_nm.dm4"));
    suggested = dm.suggestedSampling;
    delete dm.image;
  });
  reader.join();
  EXPECT_GT(suggested, 0.0f);
  EXPECT_EQ(reported, 0.0f) << "told on the reading thread";
  QCoreApplication::sendPostedEvents();
  SetImageImportHooks(saved);
  EXPECT_EQ(reported, suggested);
  EXPECT_EQ(toldOn, std::this_thread::get_id());
}

TEST(ImageImport, FailuresNameTheFileInTheMessageAndTheLog) {
  EnsureGuiApplication(); // failures are named on the interface thread
  CapturingMessageSink sink;
  QTemporaryDir dir;
  auto write = [&](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  // A TIFF cut off inside its pixels.
  QFile tiff(FixturePath("tiff_u16_le.tif"));
  ASSERT_TRUE(tiff.open(QIODevice::ReadOnly));
  const QByteArray whole = tiff.readAll();
  const QString truncated = write("cut.tif", whole.left(whole.size() - 40));
  const QString broken = write("broken.dm3", QByteArray::fromHex("0000000300000010"));
  const QString noext = write("noext", "some bytes");
  const QString unknown = write("picture.xyz", "3\n");
  const QString missing = dir.filePath(QStringLiteral("missing.mrc"));
  struct Case {
    QString path;
    QString expected; // the whole message, or empty: it names the file and starts "Error reading"
  } cases[] = {
      {missing, QStringLiteral("Error reading %1: the file was not found").arg(missing)},
      {truncated, QString()},
      {broken, QStringLiteral("Error reading broken.dm3: File not a valid DM3 format")},
      {noext, QStringLiteral("Quorin cannot tell the kind of the file noext: its name has no suffix")},
      {unknown, QStringLiteral("Quorin does not open automatically files of type xyz (picture.xyz)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const qsizetype before = sink.messages().size();
    EXPECT_EQ(ReadImageFromFile(c.path), nullptr);
    ASSERT_EQ(sink.messages().size(), before + 1);
    const QString message = sink.messages().last();
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(message.startsWith(QStringLiteral("Error reading cut.tif: "))) << message.toStdString();
    } else {
      EXPECT_EQ(message, c.expected);
    }
    EXPECT_TRUE(sink.log().contains(message + QLatin1Char('\n'))) << sink.log().toStdString();
  }
  // An error line stands on its own line, though the log's last text left
  // its line open.
  Report("Opening the series ...");
  EXPECT_EQ(ReadImageFromFile(broken), nullptr);
  EXPECT_TRUE(sink.log().endsWith(QStringLiteral("Opening the series ...\nError reading broken.dm3: File not a valid DM3 "
                                                 "format\n")))
      << sink.log().toStdString();
}

TEST(ImageImport, MissingHDF5FileIsNotFound) {
  CapturingMessageSink sink;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("data.h5"));
  EXPECT_EQ(ReadImageFromFile(path), nullptr);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], QStringLiteral("Error reading %1: the file was not found").arg(path));
}

TEST(ImageImport, TagDumpIsWrittenBesideTheFileWhenAskedFor) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("a.dm3"));
  ASSERT_TRUE(QFile::copy(FixturePath("dm3_float_nm.dm3"), copy));
  ImageImportHooks hooks;
  bool want = false;
  hooks.wantTagDump = [&] { return want; };
  SetImageImportHooks(hooks);
  delete ReadImageFromFile(copy);
  EXPECT_FALSE(QFile::exists(copy + QStringLiteral("_tags.txt")));
  want = true;
  delete ReadImageFromFile(copy);
  SetImageImportHooks({});
  QFile dump(dir.filePath(QStringLiteral("a.dm3_tags.txt")));
  ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
  EXPECT_TRUE(dump.readAll().contains(".ImageList.2.ImageData.DataType = 2\n"));
}

TEST(ImageImport, RawFilesUseTheDialogHookAndRememberTheChoice) {
  {
    CapturingMessageSink sink;
    EXPECT_EQ(ReadImageFromFile(FixturePath("raw_f32_columns.raw")), nullptr);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].startsWith(QLatin1String("Error reading raw_f32_columns.raw")));
  }
  ImageImportHooks hooks;
  int asked = 0;
  hooks.rawImportDialog = [&](RawImageFileRecord& r) {
    ++asked;
    r.imageWidth = kFixtureWidth;
    r.imageHeight = kFixtureHeight;
    r.dataType = FloatData;
    r.rowOrder = false;
    return true;
  };
  SetImageImportHooks(hooks);
  TImage* image = ReadImageFromFile(FixturePath("raw_f32_columns.raw"));
  SetImageImportHooks({});
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(image->GetArray()->data[8], FixturePattern("f32", 2, 1));
  EXPECT_EQ(RawImportDefaults().imageWidth, kFixtureWidth);
  EXPECT_FALSE(RawImportDefaults().rowOrder);
  delete image;
  RawImportDefaults() = RawImageFileRecord();
}

} // namespace

// A SER series or DM stack in a file of more than 200000000 bytes shows its
// progress while it is read, and a stop during the read ends it with nothing
// opened and no message; at the limit nothing shows. A small fixture made
// sparse beyond its data stands for the large file.
TEST(ImageImport, LargeSERAndDMFilesShowTheirProgressAndStop) {
  const struct {
    const char* fixture;
    const char* title;
  } cases[] = {
      {"ser_v0210_2d_stack.ser", "Reading SER file"},
      {"dm3_stack_nm.dm3", "Reading Gatan DM3 file"},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.fixture);
    ASSERT_TRUE(QFile::copy(FixturePath(c.fixture), path));
    std::vector<QString> calls;
    bool stopAtFirst = false;
    ImageImportHooks hooks;
    hooks.openProgress = [&](const char* title) { calls.push_back(QStringLiteral("open ") + title); };
    hooks.setProgress = [&](int percent) {
      calls.push_back(QString::number(percent));
      if (stopAtFirst) gAbort = true;
    };
    hooks.closeProgress = [&] { calls.push_back(QStringLiteral("close")); };
    SetImageImportHooks(hooks);

    ASSERT_TRUE(QFile::resize(path, kLargeMRCFileBytes));
    std::vector<TImage*> images = ReadImagesFromFile(path);
    ASSERT_EQ(images.size(), 1u) << c.fixture;
    ASSERT_NE(images[0]->mImageStack, nullptr) << c.fixture;
    const int count = images[0]->mImageStack->NumberOfImages();
    delete images[0]->mImageStack;
    EXPECT_TRUE(calls.empty()) << c.fixture;

    ASSERT_TRUE(QFile::resize(path, kLargeMRCFileBytes + 1));
    images = ReadImagesFromFile(path);
    ASSERT_EQ(images.size(), 1u) << c.fixture;
    // Where little memory is left (a sanitizer's address space) the series
    // stays in its file and only its first image is read: no progress.
    const bool inMemory = !images[0]->mImageStack->mFileBacked;
    delete images[0]->mImageStack;
    if (!inMemory) {
      SetImageImportHooks({});
      continue;
    }
    ASSERT_GE(calls.size(), 3u) << c.fixture;
    EXPECT_EQ(calls.front(), QStringLiteral("open ") + c.title);
    EXPECT_EQ(calls.back(), "close");
    EXPECT_EQ(calls[calls.size() - 2], "100");
    EXPECT_EQ(int(calls.size()), count + 2) << c.fixture;

    // A stop during the read is the read's own, and taken back, when the
    // read is the one work; read as a script's step, it stays for the script.
    stopAtFirst = true;
    for (const bool inScript : {false, true}) {
      calls.clear();
      std::optional<WorkScope> script;
      if (inScript) script.emplace(QStringLiteral("the script \"a\""));
      CapturingMessageSink sink;
      EXPECT_TRUE(ReadImagesFromFile(path).empty()) << c.fixture;
      EXPECT_TRUE(sink.messages().isEmpty()) << c.fixture;
      EXPECT_EQ(gAbort.load(), inScript) << c.fixture;
      EXPECT_EQ(calls.size(), 3u) << c.fixture;  // open, the first image, close
      gAbort = false;
    }
    SetImageImportHooks({});
  }
}
