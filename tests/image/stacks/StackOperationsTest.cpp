#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../ImageTestSupport.h"
#include "../ProcessingTestImages.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "core/numeric/TArray.h"
#include "image/StackKernels.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TStackImage.h"
#include "image/formats/ImageImport.h"

namespace {

class StackFiles : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureGuiApplication();
    QCoreApplication::setOrganizationName(QStringLiteral("quorin-stack-tests"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path() + QStringLiteral("/settings"));
    images = dir.path() + QStringLiteral("/images");
    QDir().mkpath(images);
    QSettings().setValue(QStringLiteral("images/opendirectory"), images);
  }

  // An in-memory stack of n pattern images, saved as MRC and opened again
  // file-backed.
  std::unique_ptr<TImageStack> memoryStack(int n, int w, int h) {
    auto stack = std::make_unique<TImageStack>();
    for (int i = 0; i < n; ++i) stack->AddImage(PatternImage(w, h, uint32_t(i + 1)).release());
    return stack;
  }
  std::unique_ptr<TImageStack> fileStack(int n, int w, int h, const QString& name = QStringLiteral("series.mrc")) {
    auto memory = memoryStack(n, w, h);
    const QString path = dir.path() + '/' + name;
    EXPECT_TRUE(memory->Save(path));
    return std::make_unique<TImageStack>(path, true);
  }

  QTemporaryDir dir;
  QString images;
};

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int32_t headerInt(const QByteArray& b, int offset) {
  int32_t v = 0;
  std::memcpy(&v, b.constData() + offset, 4);
  return v;
}

void expectSamePixels(const TImage& a, const TImage& b, float tolerance, const QString& what) {
  ASSERT_EQ(a.GetArray()->FloatCount(), b.GetArray()->FloatCount()) << what.toStdString();
  for (int64_t i = 0; i < a.GetArray()->FloatCount(); ++i)
    ASSERT_NEAR(a.GetArray()->data[i], b.GetArray()->data[i], tolerance) << what.toStdString() << " at " << i;
}

QJsonArray checkWithPython(const QStringList& files) {
  QProcess probe;
  probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import tifffile, mrcfile")});
  if (!probe.waitForFinished(30000) || probe.exitCode() != 0) return {};
  QProcess run;
  run.start(QStringLiteral("/usr/bin/python3"),
            QStringList{SourceTreePath(QStringLiteral("tests/image/formats/check_written_images.py"))} + files);
  if (!run.waitForFinished(60000) || run.exitCode() != 0) {
    ADD_FAILURE() << run.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(run.readAllStandardOutput()).array();
}

// ---- the stack image ------------------------------------------------------------------------

TEST_F(StackFiles, EveryImageOfAStackIsAStackImage) {
  auto stack = memoryStack(3, 8, 6);
  for (int i = 0; i < 3; ++i) {
    auto* image = dynamic_cast<TStackImage*>(stack->GetImage(i));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->mImageStack, stack.get());
    EXPECT_EQ(image->GetType(), FourCharCode("stkI"));
  }
  auto backed = fileStack(3, 8, 6);
  EXPECT_NE(dynamic_cast<TStackImage*>(backed->GetImage(2)), nullptr);
}

TEST_F(StackFiles, ArrowKeysPageAndWrapAround) {
  auto stack = memoryStack(10, 8, 6);
  const auto press = [&](Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    return stack->mCurrentImage->keyPressEvent(&event);
  };
  stack->SetCurrentPosition(0);
  EXPECT_TRUE(press(Qt::Key_Left));
  EXPECT_EQ(stack->mCurrentPosition, 9);
  EXPECT_EQ(stack->mCurrentImage, stack->GetImage(9));
  EXPECT_TRUE(press(Qt::Key_Right));
  EXPECT_EQ(stack->mCurrentPosition, 0);
  EXPECT_TRUE(press(Qt::Key_Up));
  EXPECT_EQ(stack->mCurrentPosition, 1);
  EXPECT_TRUE(press(Qt::Key_Down));
  EXPECT_EQ(stack->mCurrentPosition, 0);
  EXPECT_FALSE(press(Qt::Key_A));
  EXPECT_EQ(stack->mCurrentPosition, 0);
}

TEST_F(StackFiles, InfoTextShowsPositionAndDepth) {
  auto stack = memoryStack(12, 256, 256);
  stack->SetCurrentPosition(3);
  TImage* fourth = stack->GetImage(3);
  fourth->SetName(QStringLiteral("focus 4"));
  char text[256];
  fourth->GetObjectInfoText(text);
  EXPECT_STREQ(text, "ImageStack Position 4\nfocus 4\nWidth=256, Height=256\nDepth=12");
  // An image added while the stack stands at position 4 is numbered 5.
  stack->SetCurrentPosition(4);
  auto* added = new TStackImage(stack.get(), 4, 4, FloatData);
  EXPECT_STREQ(added->GetInfo()->text, "ImageStack Position 5");
  stack->AddImage(added);
  TStackImage alone(2, 2, FloatData);
  alone.GetObjectInfoText(text);
  EXPECT_STREQ(text, "ImageStack Position 1\n\nWidth=2, Height=2\nDepth=1");
}

TEST_F(StackFiles, SaveAsMRCWritesTheWholeStack) {
  auto stack = memoryStack(5, 16, 12);
  QString path = dir.path() + QStringLiteral("/five.dat");
  ASSERT_TRUE(stack->GetImage(2)->DoSaveAs(path, kMRCFile, false));
  const QByteArray b = fileBytes(dir.path() + QStringLiteral("/five.mrc"));
  ASSERT_EQ(b.size(), 1024 + 5 * 16 * 12 * 4);
  EXPECT_EQ(headerInt(b, 8), 5);
  TImageStack back(dir.path() + QStringLiteral("/five.mrc"), false);
  ASSERT_EQ(back.NumberOfImages(), 5);
  expectSamePixels(*back.GetImage(4), *stack->GetImage(4), 0.0f, "image 5");
}

// Reading an MRC file over the size limit into memory shows its progress
// after every image and closes it; a file at the limit shows none. The
// file's size is what counts: a small saved stack made sparse beyond its
// images.
TEST_F(StackFiles, ReadingALargeMRCFileIntoMemoryShowsItsProgress) {
  std::vector<QString> calls;
  ImageImportHooks hooks;
  hooks.openProgress = [&](const char* title) { calls.push_back(QStringLiteral("open ") + title); };
  hooks.setProgress = [&](int percent) { calls.push_back(QString::number(percent)); };
  hooks.closeProgress = [&] { calls.push_back(QStringLiteral("close")); };
  SetImageImportHooks(hooks);

  auto stack = memoryStack(3, 8, 8);
  const QString path = dir.path() + QStringLiteral("/large.mrc");
  ASSERT_TRUE(stack->Save(path));
  ASSERT_TRUE(QFile::resize(path, kLargeMRCFileBytes));
  {
    TImageStack read(path, false);
    EXPECT_EQ(read.NumberOfImages(), 3);
  }
  EXPECT_TRUE(calls.empty());

  ASSERT_TRUE(QFile::resize(path, kLargeMRCFileBytes + 1));
  {
    TImageStack read(path, false);
    ASSERT_EQ(read.NumberOfImages(), 3);
    expectSamePixels(*read.GetImage(2), *stack->GetImage(2), 0.0f, "image 3");
  }
  EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("open Reading MRC file"), QStringLiteral("33"),
                                          QStringLiteral("66"), QStringLiteral("100"), QStringLiteral("close")}));
  SetImageImportHooks({});
}

TEST_F(StackFiles, SaveIntoAnUnwritableFolderSaysSo) {
  auto stack = memoryStack(2, 4, 4);
  CapturingMessageSink sink;
  EXPECT_FALSE(stack->Save(dir.path() + QStringLiteral("/no/such/folder/s.mrc")));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages().front().startsWith(QStringLiteral("Error writing"))) << sink.messages().front().toStdString();
}

TEST_F(StackFiles, FileBackedStackGivesItsNoticeOnce) {
  auto stack = fileStack(3, 8, 8);
  CapturingMessageSink sink;
  stack->GetImage(0)->Display(nullptr, nullptr);
  stack->GetImage(1)->Display(nullptr, nullptr);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages().front(), QString::fromLatin1(kFileBackedStackNotice));
  EXPECT_TRUE(stack->mLargeFileNoticeShown);
}

// ---- operations in memory -------------------------------------------------------------------

// Each operation of an in-memory stack gives every image what the image
// operation gives it alone.
TEST_F(StackFiles, InMemoryOperationsEqualTheImageOperation) {
  struct Case {
    const char* name;
    std::function<void(TImageStack&)> onStack;
    std::function<void(TImage&)> onImage;
  };
  const std::vector<Case> cases = {
      {"Smooth", [](TImageStack& s) { s.Smooth(); }, [](TImage& i) { i.Smooth(); }},
      {"FFT", [](TImageStack& s) { s.FFT(); }, [](TImage& i) { i.FFT(); }},
      {"PowerSpectrum", [](TImageStack& s) { s.PowerSpectrum(); },
       [](TImage& i) {
         i.FFT();
         i.Intensity();
       }},
      {"GaussianLowPassFilter", [](TImageStack& s) { s.GaussianLowPassFilter(0.1f); },
       [](TImage& i) { i.GaussianLowPassFilter(0.1f); }},
      {"AnnularHighPassFilter", [](TImageStack& s) { s.AnnularHighPassFilter(0.05f, 3, false); },
       [](TImage& i) { i.AnnularHighPassFilter(0.05f, 3, false); }},
      {"WienerFilter", [](TImageStack& s) { s.WienerFilter(1.0f); }, [](TImage& i) { i.wienerFilter(1.0f); }},
      {"Mask", [](TImageStack& s) { s.Mask(1, 0, 0); }, [](TImage& i) { i.Mask(1, 0, 0); }},
      {"Oversample", [](TImageStack& s) { s.Oversample(2); }, [](TImage& i) { i.Oversample(2); }},
      {"log1", [](TImageStack& s) { s.log1(); }, [](TImage& i) { stack_log1(&i); }},
  };
  for (const Case& c : cases) {
    auto stack = memoryStack(6, 32, 24);
    std::vector<std::unique_ptr<TImage>> singles;
    for (int i = 0; i < 6; ++i) singles.push_back(std::make_unique<TImage>(*stack->GetImage(i)));
    c.onStack(*stack);
    for (int i = 0; i < 6; ++i) {
      c.onImage(*singles[size_t(i)]);
      expectSamePixels(*stack->GetImage(i), *singles[size_t(i)], 1e-6f, QString::fromLatin1(c.name));
    }
  }
}

TEST_F(StackFiles, InverseTransformOfRealImagesAndRoundTrip) {
  auto stack = memoryStack(4, 16, 1);
  std::vector<std::unique_ptr<TImage>> originals;
  for (int i = 0; i < 4; ++i) originals.push_back(std::make_unique<TImage>(*stack->GetImage(i)));
  stack->FFT();
  EXPECT_TRUE(stack->GetImage(0)->mRealBeforeTransform);
  stack->IFFT(false);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(stack->GetImage(i)->IsComplex());
    expectSamePixels(*stack->GetImage(i), *originals[size_t(i)], 1e-5f, QStringLiteral("round trip"));
  }
  // Real images are made complex before the inverse transform.
  stack->IFFT(true);
  EXPECT_TRUE(stack->GetImage(0)->IsComplex());
}

TEST_F(StackFiles, SumsAndMeans) {
  auto one = memoryStack(1, 6, 4);
  std::unique_ptr<TImage> mean(one->average());
  expectSamePixels(*mean, *one->GetImage(0), 0.0f, QStringLiteral("average of one"));
  EXPECT_EQ(mean->GetArray()->cachedMean, kStatisticNotComputed);
  const TImage average = one->Average();
  expectSamePixels(average, *one->GetImage(0), 1e-7f, QStringLiteral("Average of one"));
  auto three = memoryStack(3, 6, 4);
  std::unique_ptr<TImage> m3(three->average());
  const float expected =
      (Pixel(*three->GetImage(0), 2, 1) + Pixel(*three->GetImage(1), 2, 1) + Pixel(*three->GetImage(2), 2, 1)) / 3;
  EXPECT_NEAR(Pixel(*m3, 2, 1), expected, 1e-6);
  TImageStack empty;
  EXPECT_EQ(empty.average(), nullptr);
}

// ---- file-backed operations -----------------------------------------------------------------

TEST_F(StackFiles, FileBackedFFTWritesOneDerivedFileAndTheNextFreeName) {
  auto stack = fileStack(3, 16, 12);
  CapturingMessageSink sink;
  stack->FFT();
  const QString first = images + QStringLiteral("/series_FFT.mrc");
  EXPECT_EQ(stack->LastOutputFile(), first);
  const QByteArray b = fileBytes(first);
  ASSERT_EQ(b.size(), 1024 + 3 * 16 * 12 * 8);
  EXPECT_EQ(headerInt(b, 8), 3);  // nz
  EXPECT_EQ(headerInt(b, 36), 3); // mz
  EXPECT_EQ(headerInt(b, 12), 4); // complex
  EXPECT_EQ(sink.log().count(QStringLiteral("Adding to MRC FIle")), 3);
  EXPECT_TRUE(sink.log().contains(QStringLiteral(":  Adding to MRC FIle: Image # 3 of a total of 3\n")));
  EXPECT_TRUE(sink.log().contains(QStringLiteral("Wrote ")));
  // The stack itself did not change.
  EXPECT_FALSE(stack->GetImage(0)->IsComplex());
  // A second transform keeps the first file and writes the next free name.
  stack->FFT();
  EXPECT_EQ(stack->LastOutputFile(), images + QStringLiteral("/series_FFT_2.mrc"));
  EXPECT_EQ(fileBytes(first).size(), b.size());
  const QJsonArray found = checkWithPython({first});
  if (!found.isEmpty()) {
    const QJsonObject o = found[0].toObject();
    EXPECT_EQ(o["mode"].toInt(), 4);
    EXPECT_EQ(o["shape"].toArray(), (QJsonArray{3, 12, 16}));
  }
}

TEST_F(StackFiles, SmoothGivesTheSamePixelsInMemoryAndFileBacked) {
  auto memory = memoryStack(3, 20, 16);
  auto backed = fileStack(3, 20, 16);
  memory->Smooth();
  backed->Smooth();
  TImageStack derived(backed->LastOutputFile(), false);
  ASSERT_EQ(derived.NumberOfImages(), 3);
  for (int i = 0; i < 3; ++i)
    expectSamePixels(*derived.GetImage(i), *memory->GetImage(i), 0.0f, QStringLiteral("Smooth"));
}

TEST_F(StackFiles, FileBackedPowerSpectrumWritesThePowerSpectra) {
  auto memory = memoryStack(2, 16, 16);
  auto backed = fileStack(2, 16, 16);
  memory->PowerSpectrum();
  backed->PowerSpectrum();
  EXPECT_TRUE(backed->LastOutputFile().endsWith(QStringLiteral("series_PowerSpectrum.mrc")));
  TImageStack derived(backed->LastOutputFile(), false);
  ASSERT_EQ(derived.NumberOfImages(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(derived.GetImage(i)->IsComplex());
    // The file holds every value in centred order; compare the sums.
    EXPECT_NEAR(derived.GetImage(i)->GetArray()->Sum(), memory->GetImage(i)->GetArray()->Sum(),
                1e-4 * std::fabs(memory->GetImage(i)->GetArray()->Sum()));
  }
}

TEST_F(StackFiles, DerivedFileInAnUnwritableFolderIsReported) {
  auto stack = fileStack(2, 8, 8);
  QSettings().setValue(QStringLiteral("images/opendirectory"), dir.path() + QStringLiteral("/missing/folder"));
  CapturingMessageSink sink;
  stack->Smooth();
  EXPECT_TRUE(stack->LastOutputFile().isEmpty());
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages().front().startsWith(QStringLiteral("Error writing"))) << sink.messages().front().toStdString();
}

// ---- series ---------------------------------------------------------------------------------

TEST_F(StackFiles, SeriesNamesHaveAtLeastThreeDigits) {
  EXPECT_EQ(TImageStack::SeriesFileName(QStringLiteral("/out/a.raw"), 0), QStringLiteral("/out/a_001.raw"));
  EXPECT_EQ(TImageStack::SeriesFileName(QStringLiteral("/out/a.raw"), 9), QStringLiteral("/out/a_010.raw"));
  EXPECT_EQ(TImageStack::SeriesFileName(QStringLiteral("/out/a.raw"), 119), QStringLiteral("/out/a_120.raw"));
  EXPECT_EQ(TImageStack::SeriesFileName(QStringLiteral("/out/s512x512_.raw"), 999),
            QStringLiteral("/out/s512x512__1000.raw"));
}

TEST_F(StackFiles, RawAndTiffSeriesReadBack) {
  // 120 images of whole counts: raw floats and 16-bit TIFF.
  auto stack = std::make_unique<TImageStack>();
  for (int i = 0; i < 120; ++i) {
    std::vector<float> v(12);
    for (int k = 0; k < 12; ++k) v[size_t(k)] = float((i * 37 + k * 911) % 65536);
    stack->AddImage(new TImage(4, 3, v.data(), 90.0f, FloatData));
  }
  const QString raw = dir.path() + QStringLiteral("/counts.raw"), tif = dir.path() + QStringLiteral("/counts.tif");
  ASSERT_TRUE(stack->SaveAsImageSeries(raw));
  ASSERT_TRUE(stack->SaveAsTIFFImageSeries(tif));
  EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/counts_121.raw")));
  // A value of -0.5 makes the whole TIFF series float.
  auto fractional = memoryStack(2, 4, 3);
  fractional->GetImage(1)->GetArray()->data[0] = -0.5f;
  const QString ftif = dir.path() + QStringLiteral("/fraction.tif");
  CapturingMessageSink sink;
  ASSERT_TRUE(fractional->SaveAsTIFFImageSeries(ftif));
  EXPECT_TRUE(sink.log().contains(QStringLiteral("32-bit float")));

  const QString script = QStringLiteral(
      "import json,sys,numpy,tifffile\n"
      "out=[]\n"
      "for i in (1,10,120):\n"
      "  r=numpy.fromfile(sys.argv[1]+'_%03d.raw'%i,dtype='<f4')\n"
      "  t=tifffile.imread(sys.argv[1]+'_%03d.tif'%i)\n"
      "  out.append([str(t.dtype),r.tolist(),t.ravel().tolist()])\n"
      "for i in (1,2):\n"
      "  t=tifffile.imread(sys.argv[2]+'_%03d.tif'%i)\n"
      "  out.append([str(t.dtype),[],t.ravel().tolist()])\n"
      "print(json.dumps(out))\n");
  QProcess run;
  run.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), script, dir.path() + QStringLiteral("/counts"), dir.path() + QStringLiteral("/fraction")});
  ASSERT_TRUE(run.waitForFinished(60000));
  if (run.exitCode() != 0 && run.readAllStandardError().contains("ModuleNotFoundError")) GTEST_SKIP();
  ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  const QJsonArray out = QJsonDocument::fromJson(run.readAllStandardOutput()).array();
  ASSERT_EQ(out.size(), 5);
  const int images[] = {0, 9, 119};
  for (int k = 0; k < 3; ++k) {
    const QJsonArray o = out[k].toArray();
    EXPECT_EQ(o[0].toString(), QStringLiteral("uint16"));
    const TArray& a = *stack->GetImage(images[k])->GetArray();
    for (int p = 0; p < 12; ++p) {
      EXPECT_EQ(o[1].toArray()[p].toDouble(), a.data[p]) << "raw image " << images[k] + 1;
      EXPECT_EQ(o[2].toArray()[p].toDouble(), a.data[p]) << "TIFF image " << images[k] + 1;
    }
  }
  for (int k = 0; k < 2; ++k) {
    const QJsonArray o = out[3 + k].toArray();
    EXPECT_EQ(o[0].toString(), QStringLiteral("float32"));
    const TArray& a = *fractional->GetImage(k)->GetArray();
    for (int p = 0; p < 12; ++p) EXPECT_EQ(o[2].toArray()[p].toDouble(), double(a.data[p]));
  }
}

TEST_F(StackFiles, SeriesIntoAnUnwritableFolderSaysSo) {
  auto stack = memoryStack(2, 4, 4);
  CapturingMessageSink sink;
  EXPECT_FALSE(stack->SaveAsTIFFImageSeries(dir.path() + QStringLiteral("/none/x.tif")));
  EXPECT_FALSE(stack->SaveAsImageSeries(dir.path() + QStringLiteral("/none/x.raw")));
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_TRUE(sink.messages().front().startsWith(QStringLiteral("Error writing")));
}

} // namespace
