// What the aberration correction hands back: the correction added to the
// record as vectors of their symmetry and only once per change, the nearest
// series image with its crop and normalisation, the calculated and
// experimental halves, the re-created series read back by numpy, and the
// parameter file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/AberrationCorrectionOutput.h"
#include "analysis/reconstruction/ImageFromWave.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/image/ui/window/NumpyReference.h"
#include "tests/support/CapturingMessageSink.h"

namespace aberration_output_test {

// A record of a numbered series of n images at the given nominal foci.
TIERecord SeriesRecord(const std::vector<float>& foci) {
  TIERecord r;
  r.inputValid = true;
  r.baseName = QStringLiteral("tilt_");
  r.numImages = r.numImagesToUse = int(foci.size());
  r.allocateArrays(r.numImages);
  for (size_t i = 0; i < foci.size(); ++i) r.startFocus[i] = r.focus[i] = foci[i];
  return r;
}

TImage* ConstantImage(int w, int h, float first, float step) {
  auto* image = new TImage(w, h, FloatData, nullptr, 90.0f);
  for (int i = 0; i < w * h; ++i) image->GetArray()->data[i] = first + step * float(i);
  return image;
}

} // namespace aberration_output_test

using namespace aberration_output_test;

TEST(AberrationOutput, AberrationsAddAsVectorsOfTheirSymmetry) {
  struct Case {
    float magnitude, angle, add, addAngle;
    int m;
    float wantMagnitude, wantAngle;
  } cases[] = {
      {10, 0, 10, 90, 2, 0, 0},        // two-fold: 90° is the opposite direction
      {10, 0, 10, 0, 2, 20, 0},
      {10, 0, 10, 90, 1, 14.1421f, 45},  // coma: a plain vector
      {10, 0, 10, 180, 1, 0, 0},
      {10, 0, 10, 60, 3, 0, 0},        // three-fold: 60° is the opposite
      {10, 30, -10, 30, 2, 0, 0},      // taking back what was added
      {5, 0, 0, 0, 2, 5, 0},
  };
  for (const Case& c : cases) {
    float magnitude = c.magnitude, angle = c.angle;
    AddAberrationVector(magnitude, angle, c.add, c.addAngle, c.m);
    EXPECT_NEAR(magnitude, c.wantMagnitude, 1e-3) << c.m << " " << c.addAngle;
    if (c.wantMagnitude > 0) EXPECT_NEAR(angle, c.wantAngle, 1e-3) << c.m << " " << c.addAngle;
  }
}

TEST(AberrationOutput, TheRecordReceivesEachChangeOnce) {
  TIERecord r = SeriesRecord({-100.0f, -50.0f, 0.0f});
  r.microscope.focus = -100.0f;
  r.microscope.focusEnd = 0.0f;
  r.microscope.astig2 = 10.0f;
  r.microscope.astig2Angle = 0.0f;
  AberrationCorrectionValues now, none;
  now.focusShift = 12.0f;
  now.twoFold = 10.0f, now.twoFoldAngle = 90.0f;
  now.coma = 50.0f, now.comaAngle = 30.0f;
  AddCorrectionToRecord(r, now, none);
  // A second click with the same values adds nothing more.
  AddCorrectionToRecord(r, now, now);
  EXPECT_FLOAT_EQ(r.microscope.focus, -88.0f);
  EXPECT_FLOAT_EQ(r.microscope.focusEnd, 12.0f);
  EXPECT_NEAR(r.microscope.astig2, 0.0f, 1e-4);
  EXPECT_NEAR(r.microscope.coma, 50.0f, 1e-4);
  EXPECT_NEAR(r.microscope.comaAngle, 30.0f, 1e-4);
  EXPECT_FLOAT_EQ(r.startFocus[0], -88.0f);
  EXPECT_FLOAT_EQ(r.focus[2], 12.0f);
  // A changed value adds only the difference.
  AberrationCorrectionValues later = now;
  later.focusShift = 20.0f;
  AddCorrectionToRecord(r, later, now);
  EXPECT_FLOAT_EQ(r.microscope.focus, -80.0f);
  EXPECT_FLOAT_EQ(r.startFocus[1], -30.0f);
  // Without a series only the microscope moves.
  TIERecord single;
  single.microscope.focus = 5.0f;
  AddCorrectionToRecord(single, now, none);
  EXPECT_FLOAT_EQ(single.microscope.focus, 17.0f);
  EXPECT_EQ(single.startFocus, nullptr);
}

TEST(AberrationOutput, NearestSeriesImageCropAndNormalisation) {
  TIERecord r = SeriesRecord({-100.0f, -50.0f, 0.0f});
  EXPECT_EQ(NearestSeriesImage(r, -75.0f), 0);  // half-way: the earlier
  EXPECT_EQ(NearestSeriesImage(r, -74.0f), 1);
  EXPECT_EQ(NearestSeriesImage(r, 500.0f), 2);
  r.numImagesToUse = 2;
  EXPECT_EQ(NearestSeriesImage(r, 500.0f), 1);
  TIERecord none;
  EXPECT_EQ(NearestSeriesImage(none, 0.0f), -1);

  r.numImagesToUse = 3;
  r.imageWidth = r.imageHeight = 8;
  TImageStack stack;
  stack.AddImage(ConstantImage(8, 8, 1.0f, 1.0f));   // mean 32.5: divided
  stack.AddImage(ConstantImage(8, 8, -1.0f, 0.0f));  // mean -1: divided
  TImage* zero = ConstantImage(8, 8, 0.0f, 0.0f);    // mean 0: lifted by 1
  stack.AddImage(zero);
  auto full = ExperimentalSeriesImage(r, &stack, -100.0f, nullptr);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->Width(), 8);
  EXPECT_NEAR(full->data[0], 1.0 / 32.5, 1e-6);
  auto lifted = ExperimentalSeriesImage(r, &stack, 0.0f, nullptr);
  ASSERT_TRUE(lifted);
  EXPECT_FLOAT_EQ(lifted->data[5], 1.0f);
  // Another rectangle cuts every image before the selection applies.
  r.reconstructionRect.left = r.reconstructionRect.top = 0.25;
  r.reconstructionRect.right = r.reconstructionRect.bottom = 0.75;
  const TRect crop = SeriesCropRect(r);
  EXPECT_TRUE(crop.left == 2 && crop.top == 2 && crop.right == 6 && crop.bottom == 6);
  auto cut = ExperimentalSeriesImage(r, &stack, -110.0f, nullptr);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->Width(), 4);
  // Pixel (2, 2) = 19 of the mean 32.5 of the cut: rows 2-5, columns 2-5.
  double sum = 0.0;
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) sum += 1.0 + y * 8 + x;
  EXPECT_NEAR(cut->data[0], 19.0 / (sum / 16.0), 1e-5);
  const TRect selection(1, 1, 3, 3);
  auto selected = ExperimentalSeriesImage(r, &stack, -110.0f, &selection);
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->Width(), 2);
  EXPECT_NEAR(selected->data[0], cut->data[5], 1e-6);
  // An index beyond the stack gives nothing.
  TImageStack shortStack;
  shortStack.AddImage(ConstantImage(8, 8, 1.0f, 0.0f));
  EXPECT_FALSE(ExperimentalSeriesImage(r, &shortStack, 0.0f, nullptr));
  // A series file that cannot be read is reported once, not at every update.
  QTemporaryDir folder;
  r.directory = folder.path();
  r.extension = QStringLiteral("raw");
  CapturingMessageSink sink;
  QString unreadable;
  EXPECT_FALSE(ExperimentalSeriesImage(r, nullptr, 0.0f, nullptr, &unreadable));
  const QStringList first = sink.messages();
  const QString firstLog = sink.log();
  EXPECT_FALSE(first.isEmpty() && firstLog.isEmpty());
  EXPECT_FALSE(ExperimentalSeriesImage(r, nullptr, 0.0f, nullptr, &unreadable));
  EXPECT_FALSE(unreadable.isEmpty());
  EXPECT_EQ(sink.messages(), first);
  EXPECT_EQ(sink.log(), firstLog);
}

TEST(AberrationOutput, CalculatedAndExperimentalHalves) {
  TArray calculated(6, 3, RealArraySpace);
  calculated = 2.0f;
  calculated.data[0] = 8.0f;  // mean (8 + 17·2)/18
  TArray experimental(4, 2, RealArraySpace);
  for (int i = 0; i < 8; ++i) experimental.data[i] = 10.0f + float(i);
  PlaceExperimentalHalf(calculated, &experimental);
  const float mean = (8.0f + 17.0f * 2.0f) / 18.0f;
  const float want[3][6] = {{8, 2, 2, 13, mean, mean}, {2, 2, 2, 17, mean, mean}, {2, 2, 2, mean, mean, mean}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(calculated.data[r * 6 + c], want[r][c], 1e-5) << r << "," << c;
  TArray alone(4, 2, RealArraySpace);
  alone = 3.0f;
  PlaceExperimentalHalf(alone, nullptr);
  EXPECT_FLOAT_EQ(alone.data[7], 3.0f);
}

TEST(AberrationOutput, RecreatedSeriesReadBackByNumpy) {
  TIERecord r = SeriesRecord({-80.0f, 40.0f});
  r.firstIndex = 7;
  r.numberFormat = 1;
  r.sampling = 0.25f;
  r.microscope.voltage = 200.0f;
  r.microscope.cs = 1.0f;  // mm
  r.microscope.divergence = 0.2f;
  const int w = 24, h = 16;
  TArray wave(w, h, ComplexArraySpace);
  for (int i = 0; i < w * h; ++i) {
    const float p = 0.4f * std::sin(0.7f * float(i % w)) + 0.3f * std::cos(1.3f * float(i / w));
    wave.ComplexData()[i] = Cmplx{std::cos(p), std::sin(p)};
  }
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EXPECT_EQ(WriteRecreatedFocalSeries(wave, r, folder.path(), QStringLiteral("sim_"), true), 2);
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("sim_07.raw"))));
  for (int i = 0; i < 2; ++i) {
    const QString path = folder.filePath(NumberedSeriesName(r, QStringLiteral("sim_"), i, QStringLiteral(".raw")));
    const auto values = NumpyResult(QStringLiteral("out = np.fromfile('%1', dtype='<f4')").arg(path), {});
    if (!values) GTEST_SKIP() << "numpy is not available";
    TMicroscope m = RecordMicroscopeInImagingUnits(r.microscope);
    m.focus = r.startFocus[i];
    TArray expected(w, h, RealArraySpace);
    ASSERT_TRUE(CalculateImageFromWaveFunction(&wave, &m, r.sampling, &expected, true));
    ASSERT_EQ(values->size(), size_t(w * h));
    for (int k = 0; k < w * h; ++k) ASSERT_FLOAT_EQ((*values)[size_t(k)], expected.data[k]) << i << " " << k;
  }
  // A folder that cannot be written stops the series with a message.
  CapturingMessageSink sink;
  EXPECT_EQ(WriteRecreatedFocalSeries(wave, r, folder.filePath(QStringLiteral("missing")), QStringLiteral("s"), true), 0);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith(QStringLiteral("Error writing s07.raw")));
}

TEST(AberrationOutput, NumberedNames) {
  TIERecord r;
  r.firstIndex = 3;
  const struct {
    int format;
    const char* name;
  } cases[] = {{0, "b7.raw"}, {1, "b07.raw"}, {2, "b007.raw"}};
  for (const auto& c : cases) {
    r.numberFormat = c.format;
    EXPECT_EQ(NumberedSeriesName(r, QStringLiteral("b"), 4, QStringLiteral(".raw")), QLatin1String(c.name));
  }
}

TEST(AberrationOutput, ParameterFileRoundTrip) {
  TMicroscope m;
  m.voltage = 300.0f, m.cs = 1.2f, m.cs5 = 0.5f, m.delta = 30.0f, m.divergence = 0.25f, m.outerAperture = 1.5f;
  AberrationCorrectionValues v;
  v.focusShift = -12.34f;
  v.twoFold = 12.6f, v.twoFoldAngle = 33.36f;
  v.threeFold = 250.4f, v.threeFoldAngle = -10.04f;
  v.coma = -99.6f, v.comaAngle = 181.24f;
  const AberrationParameters p = AberrationParametersOf(0.2f, m, v);
  const QString text = AberrationParameterText(p);
  EXPECT_TRUE(text.startsWith(QStringLiteral("Sampling [Angstrom]:\t\t0.2000\nMicroscope Voltage [kV]:\t300\n")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("Corrected Coma, Value [Angstrom] and Angle [Deg.]:\t\t-100\t181.2\n")));
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("x_Aberrations.txt"));
  ASSERT_TRUE(WriteAberrationParameterFile(path, p));
  const auto back = ReadAberrationParameterFile(path);
  ASSERT_TRUE(back);
  EXPECT_FLOAT_EQ(back->sampling, 0.2f);
  EXPECT_FLOAT_EQ(back->cs5, 0.5f);
  EXPECT_FLOAT_EQ(back->focusSpread, 30.0f);
  EXPECT_FLOAT_EQ(back->values.focusShift, -12.3f);
  EXPECT_FLOAT_EQ(back->values.twoFold, 13.0f);
  EXPECT_FLOAT_EQ(back->values.twoFoldAngle, 33.4f);
  EXPECT_FLOAT_EQ(back->values.threeFold, 250.0f);
  EXPECT_FLOAT_EQ(back->values.threeFoldAngle, -10.0f);
  EXPECT_FLOAT_EQ(back->values.coma, -100.0f);

  // Blank lines, other wording and text after the numbers are accepted.
  QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  lines[0] = QStringLiteral("pixel size:  0.3 extra words");
  lines.insert(3, QString());
  lines.insert(3, QStringLiteral("   "));
  const QString loose = folder.filePath(QStringLiteral("loose.txt"));
  {
    QFile f(loose);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines.join(QLatin1Char('\n')).toLatin1());
  }
  const auto read = ReadAberrationParameterFile(loose);
  ASSERT_TRUE(read);
  EXPECT_FLOAT_EQ(read->sampling, 0.3f);
  EXPECT_FLOAT_EQ(read->values.comaAngle, 181.2f);
}

TEST(AberrationOutput, ParameterFileFaults) {
  QTemporaryDir folder;
  const QString text = AberrationParameterText(AberrationParametersOf(0.2f, TMicroscope(), {}));
  const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  struct Case {
    const char* name;
    QString contents;
    const char* message;
  } cases[] = {
      {"short.txt", QStringList(lines.mid(0, 8)).join(QLatin1Char('\n')), "Error reading short.txt: line 9 is missing"},
      {"colon.txt", QString(text).replace(QStringLiteral("Microscope Cs [mm]:"), QStringLiteral("Microscope Cs")),
       "Error reading colon.txt: line 3 has no : after its label"},
      {"number.txt", QString(text).replace(QStringLiteral("\t\t0.2000"), QStringLiteral("\t\tabc")),
       "Error reading number.txt: line 1 does not hold a number"},
      {"pair.txt", QString(text).replace(QStringLiteral("Deg.]:\t\t0\t0.0\nCorrected Coma"), QStringLiteral("Deg.]:\t\t0\nCorrected Coma")),
       "Error reading pair.txt: line 10 does not hold two numbers"},
  };
  for (const Case& c : cases) {
    const QString path = folder.filePath(QLatin1String(c.name));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.contents.toLatin1());
    f.close();
    CapturingMessageSink sink;
    EXPECT_FALSE(ReadAberrationParameterFile(path)) << c.name;
    ASSERT_EQ(sink.messages().size(), 1) << c.name;
    EXPECT_EQ(sink.messages()[0], QLatin1String(c.message));
  }
  CapturingMessageSink sink;
  EXPECT_FALSE(ReadAberrationParameterFile(folder.filePath(QStringLiteral("none.txt"))));
  EXPECT_TRUE(sink.messages().value(0).startsWith(QStringLiteral("Error reading none.txt")));
  EXPECT_FALSE(WriteAberrationParameterFile(folder.filePath(QStringLiteral("no/such/a.txt")), {}));
  EXPECT_EQ(sink.messages().value(1), QStringLiteral("Error writing a.txt"));
}
