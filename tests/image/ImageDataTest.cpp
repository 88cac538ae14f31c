#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "ImageTestSupport.h"
#include "core/messaging/FourCharCode.h"
#include "core/linalg/Matrix.h"
#include "core/linalg/Vector.h"
#include "image/TImage.h"
#include "tests/support/CapturingMessageSink.h"

TEST(ImageData, SetDataConvertsEachPixelType) {
  const uint8_t bytes[] = {0, 128, 255};
  const uint32_t big = 4294967295u;
  const uint8_t colour[] = {255, 100, 50, 25};
  const int16_t shorts[] = {-2, 300, 7};
  const double doubles[] = {0.1, -2.5, 1e10};
  struct Case {
    const char* name;
    const void* data;
    ImageDataType type;
    int width;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"uint8", bytes, UInt8Data, 3, {0.0f, 128.0f, 255.0f}},
      {"int8", bytes, Int8Data, 3, {0.0f, -128.0f, -1.0f}},
      {"uint32", &big, UInt32Data, 1, {4294967296.0f}},
      {"colour", colour, ColorData, 1, {62.25f}},
      {"int16", shorts, Int16Data, 3, {-2.0f, 300.0f, 7.0f}},
      {"double", doubles, DoubleData, 3, {0.1f, -2.5f, 1e10f}},
  };
  for (const Case& c : cases) {
    TImage image(c.width, 1, nullptr, 90.0f, FloatData);
    image.SetData(c.data, c.type, false);
    for (int x = 0; x < c.width; ++x) EXPECT_FLOAT_EQ(Pixel(image, x, 0), c.expected[x]) << c.name << " " << x;
    EXPECT_NE(image.mMean, kStatisticNotComputed) << c.name;
  }
}

TEST(ImageData, ColumnOrderAndUnknownTypes) {
  const float values[] = {1, 2, 3, 4, 5, 6};
  TImage image(3, 2, nullptr, 90.0f, FloatData);
  image.SetData(values, FloatData, true);
  const float rows[] = {1, 3, 5, 2, 4, 6};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(image.mArray->data[i], rows[i]);
  // Codes without a conversion copy nothing.
  const float other[] = {9, 9, 9, 9, 9, 9};
  image.SetData(other, ImageDataType(11), false);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(image.mArray->data[i], rows[i]);
}

TEST(ImageData, SetDataSwitchesBetweenRealAndComplex) {
  const int64_t before = TImage::sizeOfAllocatedImages;
  TImage image(4, 4, nullptr, 90.0f, FloatData);
  std::vector<float> pairs(32, 1.5f);
  image.SetData(pairs.data(), ComplexFloatData, false);
  EXPECT_TRUE(image.mIsComplex);
  EXPECT_TRUE(image.mArray->isComplex);
  EXPECT_EQ(TImage::sizeOfAllocatedImages - before, 128);
  std::vector<float> reals(16, 2.0f);
  image.SetData(reals.data(), FloatData, false);
  EXPECT_FALSE(image.mIsComplex);
  EXPECT_EQ(TImage::sizeOfAllocatedImages - before, 64);
  EXPECT_FLOAT_EQ(image.mArray->data[5], 2.0f);
}

TEST(ImageData, PackedDM3LayoutMovesTheNyquistTerms) {
  // W = H = 4: four rows of two complex values, for k = 2, 1, 0, -1.
  const float packed[] = {1, 2, 3, 4,  // k = 2
                          5, 6, 7, 8,  // k = 1
                          9, 10, 11, 12,  // k = 0: first value (9, 10)
                          13, 14, 15, 16};
  TImage image(4, 4, nullptr, 90.0f, ComplexFloatData);
  image.SetPackedComplexDM3Data(packed, ComplexFloatData);
  TArray& a = *image.mArray;
  // A(0, 0) was conj(9, 10); its imaginary part moves, negated, to A(0, 2).
  EXPECT_FLOAT_EQ(a.GetRealHK(0, 0)[0], 9.0f);
  EXPECT_FLOAT_EQ(a.GetRealHK(0, 0)[1], 0.0f);
  EXPECT_FLOAT_EQ(a.GetRealHK(0, 2)[0], 10.0f);
  EXPECT_FLOAT_EQ(a.GetRealHK(0, 2)[1], 0.0f);
  // Row k = 0, j = 1: A(-1, 0) = (11, 12), A(1, 0) = conj.
  EXPECT_FLOAT_EQ(a.GetRealHK(-1, 0)[0], 11.0f);
  EXPECT_FLOAT_EQ(a.GetRealHK(-1, 0)[1], 12.0f);
  EXPECT_FLOAT_EQ(a.GetRealHK(1, 0)[1], -12.0f);
  // Row k = 1: A(m, n - 1) = conj(5, 6), A(m, 1 - n) = (5, 6).
  EXPECT_FLOAT_EQ(a.GetRealHK(2, 1)[1], -6.0f);
  EXPECT_FLOAT_EQ(a.GetRealHK(2, -1)[1], 6.0f);
}

TEST(ImageData, PackedDM4LayoutClearsFourImaginaryParts) {
  std::vector<double> packed;
  for (int i = 0; i < 4 * 3; ++i) {
    packed.push_back(i + 1);
    packed.push_back(-(i + 1));
  }
  TImage image(4, 4, nullptr, 90.0f, ComplexFloatData);
  image.SetPackedComplexDM4Data(packed.data(), ComplexDoubleData);
  TArray& a = *image.mArray;
  for (auto [h, k] : {std::pair{0, 0}, {0, 2}, {2, 2}, {2, 0}}) EXPECT_FLOAT_EQ(a.GetRealHK(h, k)[1], 0.0f);
  // Row k = 0 (third row), j = 2: A(-2, 0) = (9, -9).
  EXPECT_FLOAT_EQ(a.GetRealHK(-1, 0)[0], 8.0f);
  EXPECT_FLOAT_EQ(a.GetRealHK(1, 0)[1], 8.0f);
}

TEST(ImageData, FilePathNamesTheImage) {
  TImage image(2, 2, nullptr, 90.0f, FloatData);
  image.SetFilePath(QStringLiteral("/data/run1/sample.tif.bak"));
  EXPECT_EQ(image.mName, QStringLiteral("sample.tif"));
  EXPECT_TRUE(image.mHasFile);
  image.SetName(static_cast<const char*>(nullptr));
  EXPECT_TRUE(image.mName.isEmpty());
}

TEST(ImageConstruction, FromSizeAndBuffer) {
  const float twelve[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TImage a(4, 3, twelve, 90.0f, FloatData);
  EXPECT_EQ(a.mDisplayType, kDisplayRaster);
  EXPECT_EQ(a.mRect, QRect(QPoint(0, 0), QPoint(4, 3)));
  EXPECT_FLOAT_EQ(Pixel(a, 3, 2), 12.0f);
  EXPECT_DOUBLE_EQ(a.mMean, 6.5);

  const int64_t before = TImage::sizeOfAllocatedImages;
  TImage b(5, 1, nullptr, 90.0f, ComplexFloatData);
  EXPECT_EQ(b.mDisplayType, kDisplayComplexLinePlot);
  EXPECT_TRUE(b.mIsComplex);
  EXPECT_EQ(TImage::sizeOfAllocatedImages - before, 40);
  EXPECT_EQ(TImage(3, 1, nullptr, 90.0f, FloatData).mDisplayType, kDisplayLinePlot);

  const uint8_t colour[] = {1, 2, 3, 4};
  TImage c(1, 1, colour, 90.0f, ColorData);  // colour data is not converted here
  EXPECT_FLOAT_EQ(Pixel(c, 0, 0), 0.0f);
}

TEST(ImageConstruction, RectangleCopiesAreClippedAndKeepCalibration) {
  auto source = RealImage(8, 8, {});
  for (int i = 0; i < 64; ++i) source->mArray->data[i] = float(i);
  source->mPhysicalWidth = 16.0f;
  source->mCalibrationX = 2.0f;
  TRect all(-5, -5, 10, 10), part(2, 3, 6, 5);
  TImage whole(source.get(), &all);
  EXPECT_EQ(whole.mWidth, 8);
  EXPECT_EQ(whole.mHeight, 8);
  TImage piece(source.get(), &part);
  EXPECT_EQ(piece.mWidth, 4);
  EXPECT_EQ(piece.mHeight, 2);
  EXPECT_FLOAT_EQ(piece.mPhysicalWidth, 8.0f);
  EXPECT_FLOAT_EQ(Pixel(piece, 0, 0), 3 * 8 + 2);
}

TEST(ImageConstruction, FullCopyIsANewUnnamedDocument) {
  auto source = RealImage(4, 4, {1, 2, 3});
  source->SetName(QStringLiteral("named"));
  source->mDisplayed = true;
  source->mModified = false;
  source->SetPeakList(new TListArray<TPeak>());
  source->mDisplayType = kDisplayTable;
  source->mPaletteType = kRainbowPalette;
  TImage pointerCopy(source.get(), nullptr);
  EXPECT_TRUE(pointerCopy.mName.isEmpty());
  EXPECT_FALSE(pointerCopy.mDisplayed);
  EXPECT_TRUE(pointerCopy.mModified);
  EXPECT_EQ(pointerCopy.GetPeakArray(), nullptr);
  EXPECT_EQ(pointerCopy.mDisplayType, kDisplayTable);
  EXPECT_EQ(pointerCopy.mPaletteType, kRainbowPalette);
  EXPECT_FLOAT_EQ(Pixel(pointerCopy, 2, 0), 3.0f);
  TImage referenceCopy(*source);
  EXPECT_EQ(referenceCopy.mDisplayType, kDisplayRaster);
  EXPECT_EQ(referenceCopy.mPaletteType, kGrayScalePalette);
}

TEST(ImageConstruction, RectangleCopiesOfFourierData) {
  // A 4 x 4 transform in FFT order whose element (h, k) holds 10 h + k.
  TImage source(4, 4, nullptr, 90.0f, FloatData);
  source.mArray->storageMode = ReciprocalSpaceStorage;
  source.mRealSpace = false;
  for (int k = -2; k < 2; ++k)
    for (int h = -2; h < 2; ++h) *source.mArray->GetRealHK(h, k) = float(10 * h + k);
  TRect window(1, 1, 3, 3);  // frequencies -1 <= h, k < 1
  TImage kept(source, &window);
  EXPECT_EQ(kept.mArray->storageMode, ReciprocalSpaceStorage);
  EXPECT_FLOAT_EQ(*kept.mArray->GetRealHK(-1, -1), -11.0f);
  EXPECT_FLOAT_EQ(*kept.mArray->GetRealHK(0, -1), -1.0f);
  TImage centred(&source, &window);
  EXPECT_EQ(centred.mArray->storageMode, RealSpaceStorage);
  EXPECT_TRUE(centred.mRealSpace);
  EXPECT_FLOAT_EQ(Pixel(centred, 0, 0), -11.0f);
  EXPECT_FLOAT_EQ(Pixel(centred, 1, 0), -1.0f);
  EXPECT_FLOAT_EQ(Pixel(centred, 0, 1), -10.0f);
}

TEST(ImageConstruction, FromRealAndImaginaryImages) {
  auto re = RealImage(2, 2, {1, 2, 3, 4});
  auto im = RealImage(2, 2, {5, 6, 7, 8});
  re->mCalibrationX = 0.5f;
  TImage z(*re, *im);
  EXPECT_TRUE(z.mIsComplex);
  EXPECT_FLOAT_EQ(z.mCalibrationX, 0.5f);
  EXPECT_EQ(z.mMean, kStatisticNotComputed);
  EXPECT_FLOAT_EQ(z.mArray->data[6], 4.0f);
  EXPECT_FLOAT_EQ(z.mArray->data[7], 8.0f);
}

TEST(ImageConstruction, FromPictures) {
  EnsureGuiApplication();
  QImage rgb(1, 1, QImage::Format_RGB888);
  rgb.setPixel(0, 0, qRgb(200, 100, 50));
  EXPECT_FLOAT_EQ(Pixel(TImage(rgb), 0, 0), 124.5f);
  QImage argb(1, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, qRgba(200, 100, 50, 7));
  EXPECT_FLOAT_EQ(Pixel(TImage(argb), 0, 0), 124.5f);
  QImage rgba(1, 1, QImage::Format_RGBA8888);
  rgba.setPixel(0, 0, qRgba(200, 100, 50, 255));
  EXPECT_FLOAT_EQ(Pixel(TImage(rgba), 0, 0), 124.5f);
  QImage indexed(2, 1, QImage::Format_Indexed8);
  indexed.setColorCount(8);
  indexed.setPixel(1, 0, 7);
  TImage fromIndexed(indexed);
  EXPECT_FLOAT_EQ(Pixel(fromIndexed, 1, 0), 7.0f);
  EXPECT_NE(fromIndexed.mMean, kStatisticNotComputed);
}

TEST(ImageConstruction, AssignmentTakesSizeButKeepsNameAndUndisplays) {
  auto a = RealImage(2, 2, {1, 2, 3, 4});
  a->SetName(QStringLiteral("target"));
  a->mDisplayed = true;
  auto b = ComplexImage(3, 1, {1, 2, 3, 4, 5, 6});
  const int64_t before = TImage::sizeOfAllocatedImages;
  *a = *b;
  EXPECT_EQ(a->mWidth, 3);
  EXPECT_EQ(a->mArray->width, 3);
  EXPECT_TRUE(a->mIsComplex);
  EXPECT_FALSE(a->mDisplayed);
  EXPECT_EQ(a->mName, QStringLiteral("target"));
  EXPECT_EQ(TImage::sizeOfAllocatedImages - before, 24 - 16);
  EXPECT_FLOAT_EQ(a->mArray->data[5], 6.0f);
}

TEST(ImageConstruction, FromMatricesInTheirOwnOrderingAndFromVectors) {
  // Elements 1..6 stored in order; the ordering decides which (row, column) each is.
  for (const MatrixOrdering ordering : {RowMajor, ColumnMajor}) {
    Matrix m(2, 3, ordering, false);
    for (int i = 0; i < 6; ++i) m.data[i] = i + 1;
    const TImage image(m);
    ASSERT_EQ(image.mWidth, 3);
    ASSERT_EQ(image.mHeight, 2);
    const std::vector<float> rowMajor = {1, 2, 3, 4, 5, 6}, columnMajor = {1, 3, 5, 2, 4, 6};
    const std::vector<float> pixels(image.mArray->data, image.mArray->data + 6);
    EXPECT_EQ(pixels, ordering == RowMajor ? rowMajor : columnMajor);
    EXPECT_EQ(image.mDisplayType, kDisplayRaster);
    EXPECT_DOUBLE_EQ(image.mMean, 3.5);
  }
  Vector v(3, true);
  v.data[2] = 7;  // element 1 is (7, -1)
  v.data[3] = -1;
  const TImage line(&v);
  EXPECT_EQ(line.mWidth, 3);
  EXPECT_EQ(line.mHeight, 1);
  EXPECT_TRUE(line.mIsComplex);
  EXPECT_EQ(line.mDisplayType, kDisplayLinePlot);
  EXPECT_FLOAT_EQ(line.mArray->data[2], 7.0f);
  EXPECT_FLOAT_EQ(line.mArray->data[3], -1.0f);
}

TEST(ImageConstruction, MatrixAndVectorAssignmentsKeepTheSize) {
  auto image = RealImage(4, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  image->mModified = false;
  Matrix square(3, 3, RowMajor, false);
  EXPECT_STREQ([&] {
    try {
      *image = square;
    } catch (const char* text) {
      return text;
    }
    return "";
  }(), "attempting to equate an Image to a Matrix of different size");
  Vector shortVector(11, false);
  EXPECT_STREQ([&] {
    try {
      *image = shortVector;
    } catch (const char* text) {
      return text;
    }
    return "";
  }(), "attempting to equate an Image to a Vector of different size");
  EXPECT_FALSE(image->mModified);
  EXPECT_FLOAT_EQ(image->mArray->data[11], 1.0f);

  Matrix fitting(3, 4, ColumnMajor, false);
  fitting.at(2, 1) = 5;  // row 2, column 1: pixel (1, 2)
  image->mArray->Mean();
  *image = fitting;
  EXPECT_TRUE(image->mModified);
  EXPECT_FLOAT_EQ(image->mArray->data[2 * 4 + 1], 5.0f);
  EXPECT_FLOAT_EQ(image->mArray->data[0], 0.0f);
  EXPECT_EQ(image->mArray->cachedMean, kStatisticNotComputed);

  Vector twelve(12, false);
  twelve.data[11] = 9;
  *image = twelve;
  EXPECT_FLOAT_EQ(image->mArray->data[11], 9.0f);
}

// ---- raw files ------------------------------------------------------------------

namespace {

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

} // namespace

TEST(ImageRawFile, ReadsSwappedColumnOrderedDataAfterAnOffset) {
  QTemporaryDir dir;
  // Header of 5 bytes, then big-endian int16 values 1..6 in column order of a 3 x 2 image.
  QByteArray bytes("HEAD!");
  for (int16_t v = 1; v <= 6; ++v) {
    bytes.append(char(uint16_t(v) >> 8));
    bytes.append(char(v & 0xFF));
  }
  const QString path = writeFile(dir, "columns.raw", bytes);
  TImage image(path, 3, 2, Int16Data, 5, true, false);
  ASSERT_EQ(image.mWidth, 3);
  const float rows[] = {1, 3, 5, 2, 4, 6};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(image.mArray->data[i], rows[i]);
  EXPECT_FALSE(image.mModified);
  EXPECT_EQ(image.mName, path);
  EXPECT_EQ(image.mFilePath, path);

  TImage rowOrder(path, 3, 2, Int16Data, 5, true, true);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(rowOrder.mArray->data[i], float(i + 1));
}

TEST(ImageRawFile, ShortOrMissingFilesGiveAnEmptyImage) {
  QTemporaryDir dir;
  const QString path = writeFile(dir, "short.raw", QByteArray(100, '\0'));
  struct Case {
    const char* name;
    QString path;
    int width, height, offset;
  };
  const Case cases[] = {{"truncated", path, 10, 10, 0},
                        {"offset past end", path, 1, 1, 200},
                        {"offset leaves too little", path, 5, 5, 60},
                        {"hostile size", path, 65536, 65536, 0},
                        {"missing file", dir.filePath(QStringLiteral("none.raw")), 2, 2, 0}};
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    TImage image(c.path, c.width, c.height, FloatData, c.offset, false, true);
    EXPECT_EQ(image.mArray, nullptr) << c.name;
    EXPECT_EQ(image.mWidth, 0) << c.name;
    EXPECT_FALSE(image.mModified) << c.name;
    ASSERT_EQ(sink.messages().size(), 1) << c.name;
  }
  CapturingMessageSink sink;
  TImage truncated(path, 10, 10, FloatData, 0, false, true);
  EXPECT_TRUE(sink.messages().front().startsWith(QStringLiteral("Error"))) << sink.messages().front().toStdString();
}
