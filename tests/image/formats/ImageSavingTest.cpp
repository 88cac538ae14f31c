// Saving keeps the user's work safe: the image records its new file only
// after a good write, a failed or cancelled save leaves no half-written file
// and the old file intact, plain Save never writes over a file of another
// format, and saving never changes the pixels in memory.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/ImageWriters.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

std::vector<float> pixelsOf(const TImage& image) {
  const TArray& a = *image.GetArray();
  return std::vector<float>(a.data, a.data + a.FloatCount());
}

class ImageSaving : public testing::Test {
protected:
  void SetUp() override {
    EnsureGuiApplication();
    hooks.scaleQuestion = [this](const QString& q) {
      questions << q;
      return answer;
    };
    hooks.saveDialog = [this](TImage*) {
      ++dialogs;
      return false;
    };
    SetImageSaveHooks(hooks);
  }
  void TearDown() override { SetImageSaveHooks({}); }
  QString path(const char* name) const { return mDir.filePath(QLatin1String(name)); }

  ImageSaveHooks hooks;
  QStringList questions;
  bool answer = true;
  int dialogs = 0;
  QTemporaryDir mDir;
};

TEST_F(ImageSaving, GoodSaveRecordsFileAndKeepsPixels) {
  auto image = RealImage(3, 2, {0, 10, 20, 30, 40, 100});
  const std::vector<float> before = pixelsOf(*image);
  ASSERT_TRUE(image->mModified);
  // The scaled kinds do not hold the values 0 ... 100: the image stays
  // modified and the log says what the file kept.
  struct Case {
    const char* file;
    int kind;
    int format;
    bool asks;
    const char* kept; // null: the file holds the values
  };
  const Case cases[] = {{"a16.tif", kGray16TiffFile, 1, true, "the values scaled to 0-65535"}, // maximum below 255
                        {"a8.tif", kGray8TiffFile, 1, true, "the values as grey levels 0-255 of the display"},
                        {"a.mrc", kMRCFile, 5, false, nullptr},
                        {"a.ebn", kEBNFile, 4, false, "the values scaled to a maximum of 16000 in whole numbers"},
                        {"a.raw", kBinaryFloatFile, 0, false, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    questions.clear();
    image->mModified = true;
    QString p = path(c.file);
    CapturingMessageSink sink;
    ASSERT_TRUE(image->DoSaveAs(p, ImageFileType(c.kind), false));
    EXPECT_EQ(questions.size(), c.asks ? 1 : 0);
    EXPECT_EQ(image->mFilePath, p);
    EXPECT_EQ(image->GetName(), QFileInfo(p).completeBaseName());
    EXPECT_EQ(image->mFileType, c.kind);
    EXPECT_EQ(image->mFileFormat, c.format);
    EXPECT_EQ(image->mModified, c.kept != nullptr);
    EXPECT_EQ(image->mFileKeepsValues, c.kept == nullptr);
    EXPECT_EQ(sink.log(), c.kept ? QStringLiteral("%1 keeps only %2; the file cannot hold the image's values, so the "
                                                  "image stays unsaved.\n")
                                       .arg(QFileInfo(p).fileName(), QLatin1String(c.kept))
                                 : QString());
    EXPECT_EQ(pixelsOf(*image), before);
  }
  // Whole numbers from 255 to 65535 go to 16-bit TIFF without a question,
  // as they are: the file holds them.
  auto wide = RealImage(2, 1, {0, 1000});
  wide->mModified = true;
  questions.clear();
  QString p = path("wide.tif");
  ASSERT_TRUE(wide->DoSaveAs(p, kGray16TiffFile, false));
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_FALSE(wide->mModified);
}

TEST_F(ImageSaving, KindsThatCannotHoldTheValuesLeaveTheImageModifiedAfterEverySave) {
  // Complex values in every real kind, fractions and negative values in 16
  // bits; a re-save of the recorded file leaves the image modified too.
  struct Case {
    const char* file;
    int kind;
    bool complex;
    const char* kept;
  };
  const Case cases[] = {
      {"c16.tif", kGray16TiffFile, true, "the modulus of the complex values scaled to 0-65535"},
      {"c8.tif", kGray8TiffFile, true, "the modulus of the complex values as grey levels 0-255 of the display"},
      {"c.ebn", kEBNFile, true, "the modulus of the complex values scaled to a maximum of 16000 in whole numbers"},
      {"c.dat", kMALFile, true,
       "the real part of the complex values multiplied by 16000 over the largest modulus, in whole numbers"},
      {"r16.tif", kGray16TiffFile, false, "the values cut to whole numbers from 0 to 65535"},
      {"c.tif", kFloatTiffFile, true, nullptr},
      {"c.mrc", kMRCFile, true, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto image = c.complex ? ComplexImage(2, 2, {3, 4, 0, 1, 6, 8, 1, 0}) : RealImage(3, 1, {-2.5f, 300.25f, 1000});
    QString p = path(c.file);
    CapturingMessageSink sink;
    dialogs = 0;
    ASSERT_TRUE(image->DoSaveAs(p, ImageFileType(c.kind), false));
    EXPECT_EQ(image->mModified, c.kept != nullptr);
    if (c.kept) EXPECT_TRUE(sink.log().contains(QLatin1String(c.kept))) << sink.log().toStdString();
    EXPECT_EQ(image->mFileKeepsValues, c.kept == nullptr);
    image->mModified = true;
    CapturingMessageSink resave;
    ASSERT_TRUE(image->Save());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(image->mModified, c.kept != nullptr);
    EXPECT_EQ(resave.log().isEmpty(), c.kept == nullptr) << resave.log().toStdString();
  }
  // The written phase is named as the display shows it.
  auto phase = ComplexImage(1, 1, {0, 1});
  phase->mComplexDisplayMode = kPhase;
  QString p = path("phase.tif");
  CapturingMessageSink sink;
  ASSERT_TRUE(phase->DoSaveAs(p, kGray16TiffFile, false));
  EXPECT_TRUE(sink.log().startsWith(QStringLiteral("phase.tif keeps only the phase of the complex values")));
}

TEST_F(ImageSaving, CancelledQuestionLeavesOldFileAndImageAsTheyWere) {
  auto image = RealImage(2, 2, {0, 1, 2, 3});
  QString p = path("old.tif");
  QFile old(p);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("precious");
  old.close();
  answer = false;
  ASSERT_FALSE(image->DoSaveAs(p, kGray8TiffFile, false));
  EXPECT_TRUE(LastImageSaveWasCancelled());
  EXPECT_EQ(questions, QStringList{QString::fromLatin1(kScale255Question)});
  EXPECT_EQ(fileBytes(p), QByteArray("precious"));
  EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.tif")});
  EXPECT_TRUE(image->mFilePath.isEmpty());
  EXPECT_TRUE(image->mModified);

  QString fresh = path("fresh.tif");
  ASSERT_FALSE(image->DoSaveAs(fresh, kGray16TiffFile, false));
  EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST_F(ImageSaving, UnwritableTargetIsReportedAndImageStaysModified) {
  auto image = RealImage(2, 2, {0, 1, 2, 3});
  QString first = path("first.mrc");
  ASSERT_TRUE(image->DoSaveAs(first, kMRCFile, false));
  image->mModified = true;

  // A folder that cannot hold the file (a plain file stands in its place).
  QFile blocker(path("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  CapturingMessageSink sink;
  EXPECT_FALSE(SaveImageToChosenFile(image.get(), path("blocker/a.tif"), QStringLiteral("MRC File")));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages().first().contains(QStringLiteral("blocker/a.mrc")));
  EXPECT_EQ(image->mFilePath, first);
  EXPECT_TRUE(image->mModified);

  // A read-only folder (only meaningful where permissions are enforced).
  const QString locked = path("locked");
  QDir().mkpath(locked);
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QFile probe(locked + QStringLiteral("/probe"));
  if (!probe.open(QIODevice::WriteOnly)) {
    EXPECT_FALSE(SaveImageToChosenFile(image.get(), locked + QStringLiteral("/b.mrc"), QStringLiteral("MRC File")));
    EXPECT_EQ(sink.messages().size(), 2);
    EXPECT_TRUE(image->mModified);
    EXPECT_EQ(image->mFilePath, first);
  }
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  // A file the user may not modify stays as it is.
  QFile readOnly(path("readonly.mrc"));
  ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
  readOnly.write("keep");
  readOnly.close();
  QFile::setPermissions(readOnly.fileName(), QFileDevice::ReadOwner);
  if (!QFileInfo(readOnly.fileName()).isWritable()) {
    QString target = readOnly.fileName();
    EXPECT_FALSE(image->DoSaveAs(target, kMRCFile, false));
    EXPECT_EQ(fileBytes(target), QByteArray("keep"));
  }
  QFile::setPermissions(readOnly.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(ImageSaving, SaveAsFixesTheSuffixOfTheChosenKind) {
  auto image = RealImage(2, 2, {0, 1, 2, 3});
  ASSERT_TRUE(SaveImageToChosenFile(image.get(), path("a.tif"), QStringLiteral("MRC File")));
  EXPECT_TRUE(QFileInfo::exists(path("a.mrc")));
  EXPECT_FALSE(QFileInfo::exists(path("a.tif")));
  EXPECT_EQ(image->mFilePath, path("a.mrc"));
  EXPECT_EQ(image->mFileType, kMRCFile);

  // A file named .wav is written as raw floats whatever the filter.
  ASSERT_TRUE(SaveImageToChosenFile(image.get(), path("scan.wav"), QStringLiteral("MRC File")));
  EXPECT_EQ(QFileInfo(path("scan.raw")).size(), 16);
  EXPECT_EQ(image->mFileType, kBinaryFloatFile);
  // No kind chosen: nothing written.
  EXPECT_FALSE(SaveImageToChosenFile(image.get(), path("x.tif"), QStringLiteral("Nothing")));
}

TEST_F(ImageSaving, KindAndSuffixRules) {
  struct Case {
    const char* filter;
    const char* file;
    int kind;
    const char* written;
  };
  const Case cases[] = {
      {"Binary Floating Point", "/d/scan.wav", kBinaryFloatFile, "/d/scan.raw"},
      {"Binary Floating Point", "/d/scan.raw", kBinaryFloatFile, "/d/scan.raw"},
      {"Binary Floating Point", "/d/scan.RAW", kBinaryFloatFile, "/d/scan.raw"},
      {"MRC File", "/d/scan.wav", kBinaryFloatFile, "/d/scan.raw"},
      {"16 Bit GrayScale TIFF", "/d/a.TIF", kGray16TiffFile, "/d/a.tif"},
      {"8 Bit GrayScale TIFF", "/d/a.tiff", kGray8TiffFile, "/d/a.tiff"},
      {"Floating Point TIFF", "/d/a", kFloatTiffFile, "/d/a.tif"},
      {"MRC File", "/d/a.tif", kMRCFile, "/d/a.mrc"},
      {"MRC File", "/data.tif/run.1/img", kMRCFile, "/data.tif/run.1/img.mrc"},
      {"EBN Binary File", "/d/a.b.c", kEBNFile, "/d/a.b.ebn"},
      {"MAL Input File", "/d/a.tif", kMALFile, "/d/a.dat"},
      {"MATLAB mat File", "/d/a.MAT", kMATLABFile, "/d/a.MAT"},
      {"HDF File", "/d/a.HDF5", kHDFFile, "/d/a.HDF5"},
      {"HDF File", "/d/a.h5", kHDFFile, "/d/a.hdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = QString::fromUtf8(c.file);
    const int kind = ImageSaveKindFor(QString::fromLatin1(c.filter), QFileInfo(file).suffix());
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(FixImageFileSuffix(file, kind), QString::fromUtf8(c.written));
  }
  EXPECT_EQ(ImageSaveFilters(true), (QStringList{"Floating Point TIFF", "MRC File", "Binary Floating Point"}));
  EXPECT_EQ(ImageSaveFilters(false), (QStringList{"16 Bit GrayScale TIFF", "8 Bit GrayScale TIFF",
                                                  "Floating Point TIFF", "MRC File", "EBN Binary File",
                                                  "Binary Floating Point", "MATLAB mat File", "HDF File",
                                                  "MAL Input File"}));
}

TEST_F(ImageSaving, PlainSaveNeverOverwritesASourceOfAnotherFormat) {
  const QString tif = path("source.tif");
  ASSERT_TRUE(QFile::copy(FixturePath("tiff_calibrated_f32.tif"), tif));
  const QByteArray original = fileBytes(tif);
  std::unique_ptr<TImage> image(ReadImageFromFile(tif));
  ASSERT_NE(image, nullptr);
  image->GetArray()->data[0] += 1.0f;
  image->mModified = true;
  EXPECT_FALSE(image->Save()); // the dialog (cancelled here) was asked instead
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(fileBytes(tif), original);
  EXPECT_TRUE(image->mModified);

  // So does an image of a stack read from one MRC file.
  const QString mrc = path("stack.mrc");
  ASSERT_TRUE(QFile::copy(FixturePath("mrc_stack_f32.mrc"), mrc));
  const QByteArray stackBytes = fileBytes(mrc);
  TImage* page = ReadImageFromFile(mrc);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->mImageStack, nullptr);
  page->mModified = true;
  EXPECT_FALSE(page->Save());
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(fileBytes(mrc), stackBytes);
  delete page->mImageStack;

  // So does an image imported from a raw file of another layout.
  const QString raw = path("frames.raw");
  QFile rawFile(raw);
  ASSERT_TRUE(rawFile.open(QIODevice::WriteOnly));
  const uint16_t frame[4] = {1, 2, 3, 4};
  rawFile.write(reinterpret_cast<const char*>(frame), sizeof frame);
  rawFile.close();
  RawImageFileRecord record;
  record.imageWidth = record.imageHeight = 2;
  record.dataType = UInt16Data;
  std::unique_ptr<TImage> imported(ImportRawFile(raw, record));
  ASSERT_NE(imported, nullptr);
  imported->mModified = true;
  EXPECT_FALSE(imported->Save());
  EXPECT_EQ(dialogs, 3);
  EXPECT_EQ(QFileInfo(raw).size(), 8);

  // An image without a file goes to the dialog too.
  auto fresh = RealImage(1, 1, {1});
  EXPECT_FALSE(fresh->Save());
  EXPECT_EQ(dialogs, 4);
}

TEST_F(ImageSaving, PlainSaveRewritesTheRecordedFile) {
  auto image = RealImage(2, 2, {0, 1, 2, 3});
  QString p = path("work.mrc");
  ASSERT_TRUE(image->DoSaveAs(p, kMRCFile, false));
  image->GetArray()->data[3] = 42.0f;
  image->mModified = true;
  ASSERT_TRUE(image->Save());
  EXPECT_FALSE(image->mModified);
  std::unique_ptr<TImage> back(ReadImageFromFile(p));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Pixel(*back, 1, 1), 42.0f);

  // Re-saving 8-bit grey levels leaves the pixels in memory alone (grey
  // levels the file holds as they are).
  const float greys[] = {0, 85, 170, 255};
  std::copy(greys, greys + 4, image->GetArray()->data);
  image->GetArray()->InvalidateStatistics();
  QString g = path("grey.tif");
  ASSERT_TRUE(image->DoSaveAs(g, kGray8TiffFile, false));
  EXPECT_FALSE(image->mModified);
  const std::vector<float> before = pixelsOf(*image);
  image->mModified = true;
  ASSERT_TRUE(image->Save());
  EXPECT_FALSE(image->mModified);
  EXPECT_EQ(pixelsOf(*image), before);

  // A failed re-save keeps the modified flag.
  ASSERT_TRUE(QFile::remove(g));
  ASSERT_TRUE(QDir(mDir.path()).mkdir(QStringLiteral("grey.tif"))); // a folder now stands there
  image->mModified = true;
  EXPECT_FALSE(image->Save());
  EXPECT_TRUE(image->mModified);
}

TEST_F(ImageSaving, AFileOfOneSectionOfAVolumeLeavesItModifiedAfterEverySave) {
  // Section 3 of 4 shown: every kind but MRC holds it alone, and says so
  // beside what it keeps of the values; a re-save keeps the image modified.
  TImage3D volume(3, 2, 4, RealArraySpace, 90.0f);
  for (int i = 0; i < 24; ++i) volume.array->data[i] = float(i);
  volume.SetCurrentPosition(2);
  TImage* section = volume.currentImage;
  ASSERT_NE(section, nullptr);
  struct Case {
    const char* file;
    int kind;
    const char* kept;
  };
  const Case cases[] = {
      {"s.tif", kFloatTiffFile, "section 3 of the 4 sections of the volume"},
      {"s16.tif", kGray16TiffFile, "section 3 of the 4 sections of the volume and of it the values scaled to 0-65535"},
      {"s.hdf", kHDFFile, "section 3 of the 4 sections of the volume"},
      {"s.mrc", kMRCFile, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    section->mModified = true;
    QString p = path(c.file);
    CapturingMessageSink sink;
    ASSERT_TRUE(section->DoSaveAs(p, ImageFileType(c.kind), false));
    EXPECT_EQ(section->mModified, c.kept != nullptr);
    EXPECT_EQ(section->mFileKeepsValues, c.kept == nullptr);
    if (c.kept) EXPECT_TRUE(sink.log().startsWith(QFileInfo(p).fileName() + " keeps only " + c.kept + ";")) << sink.log().toStdString();
    section->mModified = true;
    CapturingMessageSink resave;
    ASSERT_TRUE(section->Save());
    EXPECT_EQ(section->mModified, c.kept != nullptr);
    EXPECT_EQ(resave.log().isEmpty(), c.kept == nullptr) << resave.log().toStdString();
  }
  // A volume of one section is held whole.
  TImage3D single(3, 2, 1, RealArraySpace, 90.0f);
  QString p = path("single.tif");
  ASSERT_TRUE(single.currentImage->DoSaveAs(p, kFloatTiffFile, false));
  EXPECT_FALSE(single.currentImage->mModified);
}

TEST_F(ImageSaving, StorageOfFourierTransformsIsConvertedOnlyInTheCopy) {
  // Even-sized transforms in FFT order and numpy's fftshift of them
  // (make_fftshift_references.py): a save writes every element, the Nyquist
  // row and column included, and the image keeps its own storage.
  struct Case {
    const char* in;
    const char* out;
    int w, h;
    bool complex;
  } cases[] = {{"fftshift_6x4_in.raw", "fftshift_6x4_out.raw", 6, 4, false},
               {"fftshift_4x2c_in.raw", "fftshift_4x2c_out.raw", 4, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const std::vector<uint8_t> in = FixtureBytes(c.in), expected = FixtureBytes(c.out);
    const int floats = c.w * c.h * (c.complex ? 2 : 1);
    ASSERT_EQ(in.size(), size_t(floats) * 4);
    TImage image(c.w, c.h, in.data(), 90.0f, c.complex ? ComplexFloatData : FloatData);
    image.GetArray()->storageMode = ReciprocalSpaceStorage;
    QString raw = path("ft.raw");
    ASSERT_TRUE(image.DoSaveAs(raw, kBinaryFloatFile, false));
    const QByteArray r = fileBytes(raw);
    ASSERT_EQ(size_t(r.size()), expected.size());
    const float* got = reinterpret_cast<const float*>(r.constData());
    const float* want = reinterpret_cast<const float*>(expected.data());
    for (int i = 0; i < floats; ++i) ASSERT_EQ(got[i], want[i]) << "float " << i;
    EXPECT_EQ(image.GetArray()->storageMode, ReciprocalSpaceStorage);
    EXPECT_EQ(0, std::memcmp(image.GetArray()->data, in.data(), in.size()));
  }
  // Floating-point TIFF is written as stored.
  auto image = RealImage(4, 2, {0, 1, 2, 3, 4, 5, 6, 7});
  image->GetArray()->ConvertToReciprocalSpaceStorage();
  const std::vector<float> centred = pixelsOf(*image);
  QString tif = path("ft.tif");
  ASSERT_TRUE(image->DoSaveAs(tif, kFloatTiffFile, false));
  std::unique_ptr<TImage> back(ReadImageFromFile(tif));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Pixel(*back, 0, 0), centred[0]);
}

TEST_F(ImageSaving, ComplexImagesAreWrittenAsTheyAreShown) {
  // Phases -pi/2, 0, pi/2 and pi: grey levels in that order, 0 to 255.
  auto image = ComplexImage(4, 1, {0, -1, 1, 0, 0, 1, -1, 0});
  image->mComplexDisplayMode = kPhase;
  QString p = path("phase.tif");
  ASSERT_TRUE(image->DoSaveAs(p, kGray8TiffFile, false));
  std::unique_ptr<TImage> back(ReadImageFromFile(p));
  ASSERT_NE(back, nullptr);
  const std::vector<float> grey = pixelsOf(*back);
  ASSERT_EQ(grey.size(), 4u);
  EXPECT_EQ(grey[0], 0.0f);
  EXPECT_EQ(grey[3], 255.0f);
  EXPECT_NEAR(grey[1], 255.0f / 3.0f, 1.0f);
  EXPECT_NEAR(grey[2], 2 * 255.0f / 3.0f, 1.0f);
  EXPECT_TRUE(image->IsComplex());

  // Shown as modulus, a 16-bit TIFF always asks before scaling.
  image->mComplexDisplayMode = kModulus;
  questions.clear();
  QString q = path("modulus.tif");
  ASSERT_TRUE(image->DoSaveAs(q, kGray16TiffFile, false));
  EXPECT_EQ(questions, QStringList{QString::fromLatin1(kScale65535Question)});
}

TEST_F(ImageSaving, AdoptingTheWrittenGreyLevels) {
  auto image = ComplexImage(2, 1, {0, 0, 3, 4});
  image->mComplexDisplayMode = kModulus;
  QString p = path("adopt.tif");
  ASSERT_TRUE(image->DoSaveAs(p, kGray8TiffFile, true));
  EXPECT_FALSE(image->IsComplex());
  EXPECT_EQ(pixelsOf(*image), (std::vector<float>{0.0f, 255.0f}));
}

} // namespace

namespace {

// MAL and EBN hold unsigned 16-bit values: every negative value of a
// zero-mean image is written as 0, and the log says so with the count; the
// file holds 0 there. A 16-bit TIFF of a transform shown on a logarithmic
// scale holds that logarithm, and the log names it.
TEST_F(ImageSaving, WhatAnUnsignedKindKeepsOfNegativeAndLogarithmicValuesIsSaid) {
  struct Case {
    const char* file;
    int kind;
    int header;  // bytes before the values
  } cases[] = {{"z.dat", kMALFile, 0}, {"z.ebn", kEBNFile, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto image = RealImage(5, 1, {-2, -1, 0, 1, 2});
    QString p = path(c.file);
    CapturingMessageSink sink;
    ASSERT_TRUE(image->DoSaveAs(p, ImageFileType(c.kind), false));
    EXPECT_TRUE(sink.log().contains("scaled to a maximum of 16000 in whole numbers, every negative value (2 of the 5 "
                                    "pixels, 40.0 %) as 0; the file cannot hold the image's values"))
        << sink.log().toStdString();
    EXPECT_TRUE(image->mModified);
    QFile file(p);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), c.header + 10);
    uint16_t v[5];
    std::memcpy(v, bytes.constData() + c.header, 10);
    // The byte order of the writer: the largest value is 16000 in either.
    const bool swapped = v[4] != 16000;
    for (uint16_t& x : v)
      if (swapped) x = uint16_t((x >> 8) | (x << 8));
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[3], 8000);
    EXPECT_EQ(v[4], 16000);
  }
  auto transform = ComplexImage(2, 2, {3, 4, 0, 1, 6, 8, 1, 0});
  transform->mComplexDisplayMode = kIntensity;
  transform->mLogScale = true;
  QString p = path("t16.tif");
  CapturingMessageSink sink;
  ASSERT_TRUE(transform->DoSaveAs(p, kGray16TiffFile, false));
  EXPECT_TRUE(sink.log().contains("keeps only the logarithm of the intensity of the complex values as the display shows it, scaled to 0-65535"))
      << sink.log().toStdString();
  // The file holds the display's grey levels of log(1 + I), not I: for the
  // intensities 25, 1, 100, 1 linear levels put 25 at 0.242 of the way from
  // 1 to 100.
  std::unique_ptr<TImage> back(ImportTiffFile(p));
  ASSERT_NE(back, nullptr);
  const float* v = back->GetArray()->data;
  const float lo = std::min({v[0], v[1], v[2], v[3]}), hi = std::max({v[0], v[1], v[2], v[3]});
  ASSERT_GT(hi, lo);
  const float top = *std::max_element(v, v + 4);
  float middle = 0.0f;
  for (int i = 0; i < 4; ++i)
    if (v[i] != lo && v[i] != top) middle = v[i];
  EXPECT_GT((middle - lo) / (hi - lo), 0.242f + 0.1f);
}

}  // namespace
