// What the image writers put on disk: every kind read back through the
// system's readers and through independent libraries (tifffile, mrcfile via
// check_written_images.py, skipped when Debian's python3 lacks them), typed
// raw export against numpy's references, and the simulation output writer.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "image/formats/ImageWriters.h"
#include "image/formats/MRCFile.h"
#include "image/formats/RawReaders.h"
#include "image/formats/TiffReader.h"
#include "image/formats/TiffWriter.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int W = 6, H = 5;

float pattern(int x, int y) { return float(x) * 1.5f + float(y) * 10.0f + 300.25f; }

std::unique_ptr<TImage> patternImage(bool complex, int unit = kAngstrom, float sampling = 0.5f) {
  std::vector<float> d;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      d.push_back(pattern(x, y));
      if (complex) d.push_back(-pattern(x, y) / 4.0f);
    }
  auto image = std::make_unique<TImage>(W, H, d.data(), 90.0f, complex ? ComplexFloatData : FloatData);
  image->mCalibrationUnit = unit;
  image->mCalibrationX = image->mCalibrationY = sampling;
  image->UpdateCalibrationUnitString();
  return image;
}

template <class T>
T valueAt(const QByteArray& b, int64_t offset) {
  T v;
  std::memcpy(&v, b.constData() + offset, sizeof(T));
  return v;
}

class ImageWriters : public testing::Test {
protected:
  void SetUp() override {
    EnsureGuiApplication();
    SetImageSaveHooks({});
  }
  QString path(const char* name) const { return mDir.filePath(QLatin1String(name)); }
  QTemporaryDir mDir;
};

TEST_F(ImageWriters, FloatKindsReadBackWithPixelsAndCalibration) {
  struct Case {
    const char* file;
    int kind;
    bool complex;
    int unit;
    int readUnit;     // the unit the reader gives back
    float readSample; // the sampling it gives back
  };
  const Case cases[] = {
      {"real.tif", kFloatTiffFile, false, kAngstrom, kAngstrom, 0.5f},
      {"complex.tif", kFloatTiffFile, true, kAngstrom, kAngstrom, 0.5f},
      {"nm.tif", kFloatTiffFile, false, kNanometer, kAngstrom, 5.0f}, // TIFF keeps Angstrom
      {"real.mrc", kMRCFile, false, kAngstrom, kAngstrom, 0.5f},
      {"complex.mrc", kMRCFile, true, kNanometer, kNanometer, 0.5f},
      {"pixels.mrc", kMRCFile, false, kPixels, kPixels, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto image = patternImage(c.complex, c.unit);
    QString p = path(c.file);
    ASSERT_TRUE(image->DoSaveAs(p, ImageFileType(c.kind), false));
    std::unique_ptr<TImage> back(ReadImageFromFile(p));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->mWidth, W);
    ASSERT_EQ(back->mHeight, H);
    ASSERT_EQ(back->IsComplex(), c.complex);
    const int64_t floats = back->GetArray()->FloatCount();
    EXPECT_EQ(0, std::memcmp(back->GetArray()->data, image->GetArray()->data, size_t(floats) * 4));
    EXPECT_EQ(back->mCalibrationUnit, c.readUnit);
    EXPECT_NEAR(back->mCalibrationX, c.readSample, 1e-6);
    EXPECT_NEAR(back->mCalibrationY, c.readSample, 1e-6);
  }
}

TEST_F(ImageWriters, IntegerKindsHoldTheirValues) {
  auto image = patternImage(false);
  const float maximum = pattern(W - 1, H - 1);

  // 16-bit TIFF of values within 255..65535: unscaled, truncated.
  QString p16 = path("a16.tif");
  ASSERT_TRUE(image->DoSaveAs(p16, kGray16TiffFile, false));
  std::unique_ptr<TImage> back(ReadImageFromFile(p16));
  ASSERT_NE(back, nullptr);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) EXPECT_EQ(Pixel(*back, x, y), std::trunc(pattern(x, y)));

  // EBN: 14-byte header, values scaled by 16000 / maximum.
  QString pe = path("a.ebn");
  ASSERT_TRUE(image->DoSaveAs(pe, kEBNFile, false));
  const QByteArray ebn = fileBytes(pe);
  ASSERT_EQ(ebn.size(), 14 + 2 * W * H);
  EXPECT_EQ(valueAt<int16_t>(ebn, 0), 5);
  EXPECT_EQ(valueAt<int32_t>(ebn, 2), W);
  EXPECT_EQ(valueAt<int32_t>(ebn, 6), H);
  EXPECT_EQ(valueAt<int32_t>(ebn, 10), 14);
  back.reset(ReadImageFromFile(pe));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Pixel(*back, 2, 3), std::trunc(double(pattern(2, 3)) * 16000.0 / maximum));
  EXPECT_EQ(Pixel(*back, W - 1, H - 1), 16000.0f);

  // MAL: headerless 16-bit values scaled by 16000 / maximum.
  QString pm = path("a.dat");
  ASSERT_TRUE(image->DoSaveAs(pm, kMALFile, false));
  const QByteArray mal = fileBytes(pm);
  ASSERT_EQ(mal.size(), 2 * W * H);
  EXPECT_EQ(valueAt<uint16_t>(mal, 2 * 7), uint16_t(double(pattern(1, 1)) * 16000.0 / maximum));

  // Raw floats read back through the raw reader.
  QString pr = path("a.raw");
  ASSERT_TRUE(image->DoSaveAs(pr, kBinaryFloatFile, false));
  RawImageFileRecord record;
  record.imageWidth = W;
  record.imageHeight = H;
  record.dataType = FloatData;
  record.bytesPerPixel = 4;
  const RawDecodeResult raw = DecodeRawFile(pr, record);
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(raw.images.front().pixels[13], pattern(1, 2));

  // 8-bit TIFF: grey levels from 0 at the minimum to 255 at the maximum.
  QString p8 = path("a8.tif");
  ASSERT_TRUE(image->DoSaveAs(p8, kGray8TiffFile, false));
  back.reset(ReadImageFromFile(p8));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Pixel(*back, 0, 0), 0.0f);
  EXPECT_EQ(Pixel(*back, W - 1, H - 1), 255.0f);
  for (int i = 1; i < W * H; ++i) EXPECT_LE(back->GetArray()->data[i - 1], back->GetArray()->data[i]);
}

TEST_F(ImageWriters, TextKindsFormatEachPixel) {
  auto complex = ComplexImage(2, 1, {1.0f, -2.0f, 0.5f, 0.25f});
  QString p = path("c.txt");
  ASSERT_TRUE(complex->DoSaveAs(p, kTextFile, false));
  EXPECT_EQ(fileBytes(p), QByteArray("(\t1.000000\t-2.000000)(\t0.500000\t0.250000)\n"));
  // Re-save: real, tab, imaginary, tab per pixel.
  complex->mModified = true;
  ASSERT_TRUE(complex->Save());
  EXPECT_EQ(fileBytes(p), QByteArray("1.000000\t-2.000000\t0.500000\t0.250000\t\n"));
  EXPECT_FALSE(complex->mModified);
}

TEST_F(ImageWriters, PaletteImagesWriteTheirColourMap) {
  auto image = patternImage(false);
  std::vector<PaletteColor> colours(16);
  for (int i = 0; i < 16; ++i) colours[size_t(i)] = {uint16_t(4096 * i), 0, uint16_t(65535 - 4096 * i), {}};
  image->SetPalette(colours.data(), 16);
  QString p = path("palette.tif");
  ASSERT_TRUE(image->DoSaveAs(p, kGray8TiffFile, false));
  const QByteArray b = fileBytes(p);
  ASSERT_EQ(b.size(), 1722 + W * H);
  EXPECT_EQ(valueAt<uint16_t>(b, 8), 13);
  EXPECT_EQ(valueAt<uint16_t>(b, 186 + 2 * 15), 4096 * 15);
  for (int i = 16; i < 256; ++i) EXPECT_EQ(valueAt<uint16_t>(b, 186 + 2 * i), 0);
}

// ---- independent readers -------------------------------------------------------------

QJsonArray checkWithPython(const QStringList& files) {
  const QString script = SourceTreePath(QStringLiteral("tests/image/formats/check_written_images.py"));
  QProcess probe;
  probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import tifffile, mrcfile")});
  if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) return {};
  QProcess run;
  run.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + files);
  if (!run.waitForFinished(60000) || run.exitCode() != 0) {
    ADD_FAILURE() << run.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(run.readAllStandardOutput()).array();
}

TEST_F(ImageWriters, IndependentReadersSeeTheSamePixelsAndCalibration) {
  auto real = patternImage(false, kAngstrom, 0.25f);
  auto complex = patternImage(true, kNanometer, 0.5f);
  QString f32 = path("f32.tif"), c64 = path("c64.tif"), u16 = path("u16.tif"), u8 = path("u8.tif"),
          mrcReal = path("real.mrc"), mrcComplex = path("complex.mrc");
  ASSERT_TRUE(real->DoSaveAs(f32, kFloatTiffFile, false));
  ASSERT_TRUE(complex->DoSaveAs(c64, kFloatTiffFile, false));
  ASSERT_TRUE(real->DoSaveAs(u16, kGray16TiffFile, false));
  ASSERT_TRUE(real->DoSaveAs(u8, kGray8TiffFile, false));
  ASSERT_TRUE(real->DoSaveAs(mrcReal, kMRCFile, false));
  ASSERT_TRUE(complex->DoSaveAs(mrcComplex, kMRCFile, false));
  // The simulation output writer's complex pairs.
  QString simTif = path("sim.tif"), simMrc = path("sim.mrc");
  gPrintFileOptionRec.complexPart = 3;
  ASSERT_TRUE(complex->DoFile(simTif, kFloatTiffFile));
  ASSERT_TRUE(complex->DoFile(simMrc, kMRCFile));
  gPrintFileOptionRec = PrintFileOptionRec{};
  const QJsonArray r = checkWithPython({f32, c64, u16, u8, mrcReal, mrcComplex, simTif, simMrc});
  if (r.isEmpty()) GTEST_SKIP() << "python3 with tifffile and mrcfile is not available";
  ASSERT_EQ(r.size(), 8);

  auto expectPixels = [&](const QJsonObject& o, bool isComplex, auto expected) {
    const QJsonArray shape = o["shape"].toArray();
    ASSERT_EQ(shape.size(), 2);
    EXPECT_EQ(shape[0].toInt(), H);
    EXPECT_EQ(shape[1].toInt(), W);
    const QJsonArray v = o["values"].toArray(), im = o["imag"].toArray();
    ASSERT_EQ(v.size(), W * H);
    ASSERT_EQ(im.size(), isComplex ? W * H : 0);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        EXPECT_EQ(v[y * W + x].toDouble(), expected(x, y)) << x << " " << y;
        if (isComplex) EXPECT_EQ(im[y * W + x].toDouble(), double(-pattern(x, y) / 4.0f));
      }
  };
  auto exact = [](int x, int y) { return double(pattern(x, y)); };
  auto truncated = [](int x, int y) { return std::trunc(double(pattern(x, y))); };

  const QJsonObject tf = r[0].toObject(), tc = r[1].toObject(), t16 = r[2].toObject(), t8 = r[3].toObject();
  EXPECT_EQ(tf["dtype"].toString(), QStringLiteral("float32"));
  expectPixels(tf, false, exact);
  // 0.25 Angstrom per pixel: 4e8 pixels per centimetre.
  EXPECT_EQ(tf["xres"].toArray(), (QJsonArray{400000000, 1}));
  EXPECT_EQ(tf["yres"].toArray(), (QJsonArray{400000000, 1}));
  EXPECT_EQ(tf["unit"].toInt(), 3);
  EXPECT_EQ(tc["dtype"].toString(), QStringLiteral("complex64"));
  expectPixels(tc, true, exact);
  EXPECT_EQ(tc["xres"].toArray(), (QJsonArray{20000000, 1})); // 0.5 nm
  EXPECT_EQ(t16["dtype"].toString(), QStringLiteral("uint16"));
  expectPixels(t16, false, truncated);
  EXPECT_EQ(t16["xres"].toArray(), (QJsonArray{400000000, 1}));
  EXPECT_EQ(t16["unit"].toInt(), 3);
  EXPECT_EQ(t8["dtype"].toString(), QStringLiteral("uint8"));
  EXPECT_EQ(t8["values"].toArray().first().toDouble(), 0.0);
  EXPECT_EQ(t8["values"].toArray().last().toDouble(), 255.0);

  const QJsonObject mr = r[4].toObject(), mc = r[5].toObject();
  EXPECT_TRUE(mr["valid"].toBool());
  // mrcfile's validator compares complex statistics with complex values; the
  // header holds moduli, so only the real file is validated.
  EXPECT_EQ(mr["mode"].toInt(), 2);
  EXPECT_EQ(mc["mode"].toInt(), 4);
  expectPixels(mr, false, exact);
  expectPixels(mc, true, exact);
  EXPECT_NEAR(mr["voxel"].toArray()[0].toDouble(), 0.25, 1e-6);
  EXPECT_NEAR(mc["voxel"].toArray()[1].toDouble(), 5.0, 1e-6); // nm stored as Angstrom

  const QJsonObject st = r[6].toObject(), sm = r[7].toObject();
  EXPECT_EQ(st["dtype"].toString(), QStringLiteral("complex64"));
  expectPixels(st, true, exact);
  EXPECT_EQ(sm["mode"].toInt(), 4);
  expectPixels(sm, true, exact);
}

TEST_F(ImageWriters, AFourierTransformIsHeldAsStoredInTheFloatKindsAndCentredInTheOthers) {
  // The transform of x + 1000 y on 8 x 4 pixels, of 0.5 nm and uncalibrated:
  // floating-point TIFF and MRC hold it as stored, numpy's fft2 (zero
  // frequency at [0, 0]), raw floats centred (numpy's fftshift of it). TIFF
  // and MRC reopen as the transform with its calibration, shown centred as
  // before.
  const int w = 8, h = 4;
  std::vector<float> d;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.push_back(float(x + 1000 * y));
  struct Calibration {
    const char* name;
    int unit;
    float sampling;
  };
  struct Case {
    const char* file;
    int kind;
    const char* order; // what numpy finds in the file
  };
  const Case cases[] = {{".tif", kFloatTiffFile, "fft2"}, {".mrc", kMRCFile, "fft2"}, {".raw", kBinaryFloatFile, "fftshift"}};
  QStringList args{QStringLiteral("-c"),
                   QStringLiteral("import sys,numpy\n"
                                  "y,x=numpy.mgrid[0:4,0:8]\n"
                                  "f=numpy.fft.fft2(x+1000.0*y)\n"
                                  "for p,order in zip(sys.argv[1::2],sys.argv[2::2]):\n"
                                  "  marked=True\n"
                                  "  if p.endswith('.tif'):\n"
                                  "    import tifffile; a=tifffile.imread(p)\n"
                                  "    a=a[...,0]+1j*a[...,1] if a.ndim==3 else a\n"
                                  "    marked=tifffile.TiffFile(p).pages[0].description=='Storage: FFT order'\n"
                                  "  elif p.endswith('.mrc'):\n"
                                  "    import mrcfile; m=mrcfile.open(p); a=m.data.squeeze()\n"
                                  "    marked=b'Storage: FFT order' in [l.strip() for l in m.header.label]\n"
                                  "  else:\n"
                                  "    a=numpy.fromfile(p,dtype='complex64').reshape(4,8)\n"
                                  "  e=f if order=='fft2' else numpy.fft.fftshift(f)\n"
                                  "  ok=a.shape==e.shape and numpy.allclose(a,e,rtol=0,atol=1e-5*abs(f).max())\n"
                                  "  print((order if ok else 'neither')+('' if marked else ' unmarked'))\n")};
  // The TIFF and MRC files carry the mark of the order.
  QStringList orders;
  for (const Calibration& calibration : {Calibration{"nm", kNanometer, 0.5f}, Calibration{"pixels", kPixels, 1.0f}}) {
    TImage image(w, h, d.data(), 90.0f, FloatData);
    image.mCalibrationUnit = calibration.unit;
    image.mCalibrationX = image.mCalibrationY = calibration.sampling;
    image.UpdateCalibrationUnitString();
    image.FFT();
    ASSERT_EQ(image.GetArray()->storageMode, ReciprocalSpaceStorage);
    const std::vector<float> stored(image.GetArray()->data, image.GetArray()->data + image.GetArray()->FloatCount());
    for (const Case& c : cases) {
      QString p = path(calibration.name) + QLatin1String(c.file);
      SCOPED_TRACE(p.toStdString());
      ASSERT_TRUE(image.DoSaveAs(p, ImageFileType(c.kind), false));
      EXPECT_EQ(image.GetArray()->storageMode, ReciprocalSpaceStorage);
      EXPECT_EQ(std::vector<float>(image.GetArray()->data, image.GetArray()->data + stored.size()), stored);
      args << p << QLatin1String(c.order);
      orders << QLatin1String(c.order);
      if (c.kind == kBinaryFloatFile) continue;
      std::unique_ptr<TImage> back(ReadImageFromFile(p));
      ASSERT_NE(back, nullptr);
      EXPECT_FALSE(back->mRealSpace);
      EXPECT_EQ(back->GetArray()->storageMode, ReciprocalSpaceStorage);
      EXPECT_TRUE(back->mLogScale);
      EXPECT_EQ(std::vector<float>(back->GetArray()->data, back->GetArray()->data + back->GetArray()->FloatCount()), stored);
      // TIFF keeps reciprocal lengths in 1/A.
      const bool inverseNanometres = c.kind == kFloatTiffFile && image.mCalibrationUnit == kInverseNanometer;
      EXPECT_EQ(back->mCalibrationUnit, inverseNanometres ? kInverseAngstrom : image.mCalibrationUnit);
      const float factor = inverseNanometres ? 0.1f : 1.0f;
      EXPECT_NEAR(back->mCalibrationX, image.mCalibrationX * factor, 1e-6f);
      EXPECT_NEAR(back->mCalibrationY, image.mCalibrationY * factor, 1e-6f);
    }
  }
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), args);
  if (!python.waitForFinished(30000) || python.exitCode() != 0)
    GTEST_SKIP() << "python3 with numpy, tifffile and mrcfile is not available";
  EXPECT_EQ(QString::fromLatin1(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), orders);
}

// A floating-point TIFF that another program wrote reads as it always did,
// with its own description: as a real-space image in pixels.
TEST_F(ImageWriters, ATiffOfAnotherWriterIsNoTransform) {
  const QString p = path("other.tif");
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QStringLiteral("import sys,numpy,tifffile\n"
                                                     "tifffile.imwrite(sys.argv[1],numpy.arange(32,dtype='float32').reshape(4,8),"
                                                     "description='Storage: FFT order, or not')\n"),
                p});
  if (!python.waitForFinished(30000) || python.exitCode() != 0) GTEST_SKIP() << "python3 with tifffile is not available";
  std::unique_ptr<TImage> back(ReadImageFromFile(p));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->mRealSpace);
  EXPECT_EQ(back->GetArray()->storageMode, RealSpaceStorage);
  EXPECT_EQ(back->mCalibrationUnit, kPixels);
  EXPECT_EQ(back->GetArray()->data[9], 9.0f);
}

// ---- typed raw export ----------------------------------------------------------------

TEST_F(ImageWriters, RawExportMatchesNumpyUnderEveryRescaleRule) {
  struct Case {
    const char* name;
    int w, h;
    double lo, hi;
    bool complex;
    int type;
    bool swap;
  };
  // The cases of make_export_references.py.
  const Case cases[] = {
      {"u8_0_100", 4, 4, 0, 100, false, 2, false},        {"u8_0_50", 4, 4, 0, 50, false, 2, false},
      {"u8_const", 4, 4, 7, 7, false, 2, false},          {"i8_m50_50", 4, 4, -50, 50, false, 1, false},
      {"i16_0_40000", 5, 3, 0, 40000, false, 3, false},   {"u16_0_40000", 5, 3, 0, 40000, false, 4, false},
      {"u16_m100_20000", 5, 3, -100, 20000, false, 4, false}, {"u16_swap", 5, 3, 1, 30000, false, 4, true},
      {"i32_0_5", 3, 3, 0, 5, false, 5, false},           {"u32_0_1e6", 3, 3, 0, 1e6, false, 6, false},
      {"f32", 3, 2, -3, 3, false, 7, false},              {"f64", 3, 2, -3, 3, false, 8, true},
      {"c128", 4, 4, 0, 9, true, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.w * c.h;
    std::vector<float> d;
    for (int i = 0; i < n; ++i) {
      const float v = float(c.lo + (c.hi - c.lo) * i / (n - 1));
      d.push_back(v);
      if (c.complex) d.push_back(-v / 2.0f);
    }
    TImage image(c.w, c.h, d.data(), 90.0f, c.complex ? ComplexFloatData : FloatData);
    QString p = path("export.raw");
    ASSERT_TRUE(image.Export(p, ImageDataType(c.type), c.swap));
    const QByteArray expected = fileBytes(FixturePath((std::string("export_") + c.name + ".raw").c_str()));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(fileBytes(p), expected);
  }
  // The edge cases of the rules, spelled out.
  EXPECT_EQ(fileBytes(FixturePath("export_c128.raw")).size(), 256);
  EXPECT_EQ(fileBytes(FixturePath("export_u16_swap.raw")).left(2), QByteArray("\0\1", 2));
  TImage image(2, 1, std::vector<float>{1, 2}.data(), 90.0f, FloatData);
  QString p = path("unknown.raw");
  EXPECT_FALSE(image.Export(p, ImageDataType(11), false));
  EXPECT_FALSE(QFileInfo::exists(p));
}

TEST_F(ImageWriters, SeriesWriterConvertsWithoutRescaling) {
  auto image = RealImage(3, 1, {-1.7f, 2.9f, 40000.0f});
  QString p = path("series.raw");
  ASSERT_TRUE(image->Save(p, Int16Data, false, kBinaryFloatFile));
  const QByteArray b = fileBytes(p);
  ASSERT_EQ(b.size(), 6);
  EXPECT_EQ(valueAt<int16_t>(b, 0), -1);
  EXPECT_EQ(valueAt<int16_t>(b, 2), 2);
  EXPECT_EQ(valueAt<int16_t>(b, 4), 32767); // clipped, never wrapped
  QString t = path("series.tif");
  ASSERT_TRUE(image->Save(t, FloatData, false, kFloatTiffFile));
  std::unique_ptr<TImage> back(ReadImageFromFile(t));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Pixel(*back, 0, 0), -1.7f);
  EXPECT_EQ(image->mFilePath, QString()); // the series writer records nothing
}

// ---- simulation output ---------------------------------------------------------------

class SimulationOutput : public ImageWriters {
protected:
  void TearDown() override { gPrintFileOptionRec = PrintFileOptionRec{}; }
};

TEST_F(SimulationOutput, ComplexValuesAreReducedAsTheRecordSays) {
  auto wave = ComplexImage(3, 1, {0.0f, 0.0f, 0.0f, 2.0f, 3.0f, 4.0f});
  QString p = path("wave.txt");
  ASSERT_TRUE(wave->DoFile(p, kTextFile)); // initial record: intensity
  EXPECT_EQ(fileBytes(p), QByteArray("\t0.000000\t4.000000\t25.000000\n"));
  gPrintFileOptionRec.complexPart = 2;
  ASSERT_TRUE(wave->DoFile(p, kTextFile));
  EXPECT_EQ(fileBytes(p), QByteArray("\t-1.570796\t1.570796\t0.927295\n"));
  gPrintFileOptionRec.phaseInDegrees = 1;
  ASSERT_TRUE(wave->DoFile(p, kTextFile));
  EXPECT_EQ(fileBytes(p), QByteArray("\t-90.000000\t90.000000\t53.130104\n"));
  gPrintFileOptionRec.complexPart = 3;
  ASSERT_TRUE(wave->DoFile(p, kTextFile));
  EXPECT_EQ(fileBytes(p), QByteArray("\t0.000000\t0.000000\t0.000000\t2.000000\t3.000000\t4.000000\n"));
  EXPECT_TRUE(wave->mFilePath.isEmpty());
}

TEST_F(SimulationOutput, KindsAndLayouts) {
  auto wave = ComplexImage(4, 2, {1, 1, 2, 0, 0, 3, 1, 1, 0, 1, 1, 0, 2, 2, 0, 0});
  QString mrc = path("wave.mrc");
  gPrintFileOptionRec.complexPart = 0;
  ASSERT_TRUE(wave->DoFile(mrc, kMRCFile));
  QByteArray b = fileBytes(mrc);
  EXPECT_EQ(b.size(), 1024 + 4 * 8);
  EXPECT_EQ(valueAt<int32_t>(b, 12), 2);
  gPrintFileOptionRec.complexPart = 3;
  ASSERT_TRUE(wave->DoFile(mrc, kMRCFile));
  b = fileBytes(mrc);
  EXPECT_EQ(b.size(), 1024 + 8 * 8);
  EXPECT_EQ(valueAt<int32_t>(b, 12), 4);

  gPrintFileOptionRec.complexPart = 1;
  QString tif = path("wave.tif");
  ASSERT_TRUE(wave->DoFile(tif, kFloatTiffFile));
  b = fileBytes(tif);
  EXPECT_EQ(b.size(), 198 + 4 * 8);
  EXPECT_EQ(valueAt<uint16_t>(b, 10 + 7 * 12 + 8), 1); // SamplesPerPixel 1: layout 5
  EXPECT_EQ(valueAt<float>(b, 198), 2.0f);              // row 0 first

  // Real potential with a small mean: times 10000 in 16-bit TIFF.
  auto potential = RealImage(2, 2, {0.05f, 0.02f, 0.08f, 0.05f});
  ASSERT_TRUE(potential->DoFile(tif, kGray16TiffFile));
  b = fileBytes(tif);
  EXPECT_EQ(valueAt<uint16_t>(b, 174), 500);
  EXPECT_EQ(valueAt<uint16_t>(b, 178), uint16_t(double(0.08f) * 10000)); // row 1 follows row 0
  auto bright = RealImage(2, 1, {250.0f, -3.0f});
  ASSERT_TRUE(bright->DoFile(tif, kGray16TiffFile));
  b = fileBytes(tif);
  EXPECT_EQ(valueAt<uint16_t>(b, 174), 250);
  EXPECT_EQ(valueAt<uint16_t>(b, 176), 0); // negative values clipped

  // The same real image in float TIFF and 8-bit TIFF has one orientation.
  auto ramp = RealImage(1, 3, {1.0f, 2.0f, 3.0f});
  QString f = path("ramp.tif"), g = path("ramp8.tif");
  ASSERT_TRUE(ramp->DoFile(f, kFloatTiffFile));
  ASSERT_TRUE(ramp->DoFile(g, kGray8TiffFile));
  std::unique_ptr<TImage> ff(ReadImageFromFile(f)), gg(ReadImageFromFile(g));
  ASSERT_TRUE(ff && gg);
  EXPECT_EQ(Pixel(*ff, 0, 0), 1.0f);
  EXPECT_LT(Pixel(*gg, 0, 0), Pixel(*gg, 0, 2));

  QString hdf = path("wave.hdf");
  EXPECT_TRUE(wave->DoFile(hdf, kHDFFile));
  EXPECT_FALSE(QFileInfo::exists(hdf));
  QString bad = path("missing/wave.raw");
  EXPECT_FALSE(wave->DoFile(bad, kBinaryFloatFile));
}

} // namespace
