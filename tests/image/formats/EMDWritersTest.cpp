// EMD files as their writers make them, loaded through the inspector and
// compared with what the writers' own readers say they hold: HyperSpy's
// save (two-value dimension vectors) read back by hs.load, and the 4D-STEM
// simulation layout (data sets named realslice and datacube, byte-string
// attributes) written and read back by h5py. The files are written at test
// time by tests/image/fixtures/write_emd_checks.py; the test is skipped
// where Debian's python3-h5py or python3-hyperspy is missing. The Velox
// file of a DPC acquisition that python3-hyperspy installs with its tests
// opens with the titles, sizes and values hs.load gives it.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/hdf5/HDFFileContent.h"
#include "image/hdf5/HDFInspectorData.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// The unit code an image gets for a unit as HyperSpy or the simulation
// writes it.
int32_t UnitCode(const QString& units) {
  if (units == QStringLiteral("nm") || units == QStringLiteral("[n_m]")) return kNanometer;
  if (units == QStringLiteral("\u00c5")) return kAngstrom;
  if (units == QStringLiteral("[n_m^-1]") || units == QStringLiteral("1 / nm")) return kInverseNanometer;
  return -1;
}

struct WrittenFiles {
  QTemporaryDir dir;
  QJsonArray files;
  QString skip;
  WrittenFiles() {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {FixturePath("write_emd_checks.py"), dir.path()});
    if (!python.waitForFinished(120000) || python.exitCode() == 77) {
      skip = QStringLiteral("python3-h5py or python3-hyperspy is not available");
      return;
    }
    if (python.exitCode() != 0) {
      skip = QStringLiteral("FAIL ") + QString::fromLocal8Bit(python.readAllStandardError());
      return;
    }
    files = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
  }
};

WrittenFiles& Written() {
  static WrittenFiles w;
  return w;
}


// Loads the file's first EMD data with every dimension outside the image
// selected whole and compares it with what its writer's reader says.
void ExpectAsTheReaderSays(const QTemporaryDir& dir, const QJsonObject& e) {
  const QString file = e.value(QLatin1String("file")).toString();
  SCOPED_TRACE(file.toStdString());
  {
    CapturingMessageSink sink;
    HDFFileContent* content = ListHDFFile(dir.filePath(file), false);
    ASSERT_TRUE(content);
    HDFInspectorData data(content);
    data.linkNodes();
    // The group's data set is the file's first EMD data, whatever its name.
    ASSERT_TRUE(data.mHasEMDData);
    ASSERT_TRUE(data.mFirstEMDData);
    if (e.contains(QLatin1String("dataset"))) {
      EXPECT_EQ(data.mFirstEMDData->name, e.value(QLatin1String("dataset")).toString());
    }
    const QString path = data.mFirstEMDData->name;
    const HDFDatasetDescription d = data.describeDataset(path);
    ASSERT_TRUE(d.opened);
    ASSERT_EQ(d.rank, e.value(QLatin1String("dimensions")).toInt());
    data.prepareEMDGroup(path, d.rank);

    const int width = e.value(QLatin1String("width")).toInt(), height = e.value(QLatin1String("height")).toInt();
    const int frames = e.value(QLatin1String("frames")).toInt();
    const float step = float(e.value(QLatin1String("frame_step")).toDouble());
    HDFSlice shown = data.readCurrentSlice(HDFSelectors());
    ASSERT_EQ(shown.kind, HDFSlice::Image);
    ASSERT_EQ(shown.image->Width(), width);
    ASSERT_EQ(shown.image->Height(), height);

    // Every dimension outside the image selected whole: the frames as the
    // reader gives them.
    HDFSelectors all;
    for (int k = 0; k < d.rank; ++k) all.selectAll[k] = true;
    TImageStack* stack = nullptr;
    TImage* first = data.loadImageFromCurrentDataSet(all, shown.image, &stack);
    ASSERT_TRUE(first);
    std::unique_ptr<TImageStack> ownedStack(stack);
    std::unique_ptr<TImage> ownedImage(stack ? nullptr : first);
    ASSERT_EQ(stack ? stack->NumberOfImages() : 1, frames);
    for (int k = 0; k < frames; ++k) {
      SCOPED_TRACE(k);
      const TImage* image = stack ? stack->GetImage(short(k)) : first;
      ASSERT_EQ(image->Width(), width);
      ASSERT_EQ(image->Height(), height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(PixelAt(image, x, y), float(x + 10 * y) + step * float(k)) << x << ", " << y;
      EXPECT_NEAR(image->mCalibrationX, e.value(QLatin1String("scale_x")).toDouble(), 1e-6);
      EXPECT_NEAR(image->mCalibrationY, e.value(QLatin1String("scale_y")).toDouble(), 1e-6);
      EXPECT_EQ(image->mCalibrationUnit, UnitCode(e.value(QLatin1String("units_x")).toString()));
      EXPECT_EQ(image->mCalibrationUnit, UnitCode(e.value(QLatin1String("units_y")).toString()));
    }
    // A writer's own dimension vectors are no error.
    EXPECT_FALSE(sink.log().contains(QLatin1String("Error reading"))) << sink.log().toStdString();
  }
}

} // namespace

TEST(EMDWriters, EveryWritersFileLoadsAsItsReaderSaysWithItsCalibration) {
  WrittenFiles& w = Written();
  if (w.skip.startsWith(QStringLiteral("FAIL"))) FAIL() << w.skip.toStdString();
  if (!w.skip.isEmpty()) GTEST_SKIP() << w.skip.toStdString();
  ASSERT_EQ(w.files.size(), 6);
  for (const QJsonValue& v : w.files) ExpectAsTheReaderSays(w.dir, v.toObject());
}

TEST(EMDWriters, TheVeloxDPCFileOpensWithTheTitlesHyperSpyGivesIt) {
  // Every set's metadata name the detector "DF4"; the titles are those of
  // the operations and displays that made and show the sets.
  const QString file =
      QStringLiteral("/usr/lib/python3/dist-packages/hyperspy/tests/io/emd_files/fei_example_dpc_titles.emd");
  if (!QFileInfo::exists(file)) GTEST_SKIP() << "python3-hyperspy's test files are not installed";
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {FixturePath("write_emd_checks.py"), QStringLiteral("--velox"), file});
  ASSERT_TRUE(python.waitForFinished(120000));
  if (python.exitCode() == 77) GTEST_SKIP() << "python3-hyperspy is not available";
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QJsonArray expected = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
  ASSERT_EQ(expected.size(), 8);

  CapturingMessageSink sink;
  std::vector<TImage*> images = ReadImagesFromFile(file);
  std::vector<std::unique_ptr<TImage>> owned(images.begin(), images.end());
  ASSERT_EQ(images.size(), size_t(expected.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const QJsonObject e = expected[int(i)].toObject();
    const TImage* image = images[i];
    SCOPED_TRACE(e.value(QLatin1String("title")).toString().toStdString());
    EXPECT_EQ(image->GetName().toStdString(), e.value(QLatin1String("title")).toString().toStdString());
    ASSERT_EQ(image->Width(), e.value(QLatin1String("width")).toInt());
    ASSERT_EQ(image->Height(), e.value(QLatin1String("height")).toInt());
    const QJsonArray values = e.value(QLatin1String("values")).toArray();
    for (int p = 0; p < values.size(); ++p)
      EXPECT_FLOAT_EQ(image->GetArray()->data[size_t(p)], float(values[p].toDouble())) << p;
  }
}
