// The HDF5 image file and MAT-file writers: layout read back through the
// HDF5 library, and, when Debian's python3-h5py is installed, through h5py
// as an independent reader.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <H5Cpp.h>

#include <memory>
#include <vector>

#include "image/TImage.h"
#include "image/hdf5/HDFFileContent.h"
#include "image/hdf5/HDFImageWriters.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

std::vector<hsize_t> Dims(const H5::DataSet& ds) {
  H5::DataSpace s = ds.getSpace();
  std::vector<hsize_t> d(size_t(s.getSimpleExtentNdims()));
  s.getSimpleExtentDims(d.data());
  return d;
}

std::vector<float> Floats(const H5::DataSet& ds) {
  std::vector<float> v(size_t(ds.getSpace().getSimpleExtentNpoints()));
  ds.read(v.data(), H5::PredType::NATIVE_FLOAT);
  return v;
}

std::string StringAttribute(const H5::H5Object& o, const char* name) {
  H5::Attribute a = o.openAttribute(name);
  std::string s;
  a.read(a.getStrType(), s);
  return s.c_str();
}

// h5py of Debian's python3, or empty when it is not installed.
QString H5pyPython() {
  const QString python = QStringLiteral("/usr/bin/python3");
  if (!QFileInfo::exists(python)) return {};
  QProcess p;
  p.start(python, {QStringLiteral("-c"), QStringLiteral("import h5py, numpy")});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return python;
}

// Runs a check script with the file path as its argument; its output.
QString RunH5py(const QString& python, const char* script, const QString& path) {
  QProcess p;
  p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), path});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError());
}

} // namespace

TEST(HDF5Writer, ImageFileHoldsRowsInOrderWithCalibration) {
  QTemporaryDir dir;
  const QString path = dir.filePath("sample.hdf");
  auto image = RealImage(3, 2, {1, 2, 3, 4, 5, 6});
  image->mCalibrationUnit = kAngstrom;
  image->mCalibrationX = image->mCalibrationY = 0.5f;
  ASSERT_TRUE(SaveAsHDFfile(image.get(), path));
  // Written twice: the file is replaced, not extended.
  ASSERT_TRUE(SaveAsHDFfile(image.get(), path));

  H5::H5File f(path.toUtf8().constData(), H5F_ACC_RDONLY);
  EXPECT_EQ(f.getNumObjs(), 1u);
  H5::Group g = f.openGroup("/sample");
  H5::DataSet data = g.openDataSet("data");
  EXPECT_EQ(Dims(data), (std::vector<hsize_t>{2, 3}));
  EXPECT_EQ(Floats(data), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(StringAttribute(g, "data_order"), "row-major");
  EXPECT_EQ(StringAttribute(g, "unit"), "intensity");
  EXPECT_EQ(StringAttribute(g, "calibration_unit"), "nm");
  double cal[2];
  g.openDataSet("calibration").read(cal, H5::PredType::NATIVE_DOUBLE);
  EXPECT_DOUBLE_EQ(cal[0], 0.05);
  EXPECT_DOUBLE_EQ(cal[1], 0.05);
  EXPECT_FALSE(QFileInfo::exists(path + ".writing"));
}

TEST(HDF5Writer, FailedWriteLeavesTheExistingFileAndSaysSo) {
  QTemporaryDir dir;
  auto image = RealImage(2, 1, {1, 2});
  CapturingMessageSink sink;
  EXPECT_FALSE(SaveAsHDFfile(image.get(), dir.filePath("missing/folder/a.hdf")));
  EXPECT_FALSE(SaveAsMATLABfile(image.get(), dir.filePath("missing/folder/a.mat")));
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_TRUE(sink.messages()[0].startsWith(QStringLiteral("Error writing the HDF5 file ")));
  EXPECT_TRUE(sink.messages()[1].startsWith(QStringLiteral("Error writing the MATLAB file ")));
  // An image without pixels writes nothing over a good file.
  const QString good = dir.filePath("good.hdf");
  ASSERT_TRUE(SaveAsHDFfile(image.get(), good));
  const qint64 size = QFileInfo(good).size();
  EXPECT_FALSE(SaveAsHDFfile(nullptr, good));
  EXPECT_EQ(QFileInfo(good).size(), size);
}

TEST(HDF5Writer, CalibrationUnitsByCode) {
  struct Case {
    int32_t unit;
    const char* text;
    double x;
  };
  for (const Case& c : {Case{kPixels, "px", 1.0}, Case{kAngstrom, "nm", 0.2}, Case{kNanometer, "nm", 2.0},
                        Case{kInverseNanometer, "px", 0.0}, Case{kElectronVolt, "px", 0.0}}) {
    QString unit;
    double cal[2];
    HDFCalibrationOf(c.unit, 2.0f, 4.0f, &unit, cal);
    EXPECT_EQ(unit, QString::fromLatin1(c.text)) << c.unit;
    EXPECT_DOUBLE_EQ(cal[0], c.x) << c.unit;
  }
}

// A calibration the file cannot hold is named in the log; one it holds is
// written without a word.
TEST(HDF5Writer, ACalibrationTheFileCannotHoldIsSaidInTheLog) {
  QTemporaryDir dir;
  for (int32_t unit : {kInverseNanometer, kNanometer}) {
    auto image = RealImage(2, 1, {1, 2});
    image->mCalibrationUnit = unit;
    image->mCalibrationX = image->mCalibrationY = 0.5f;
    image->UpdateCalibrationUnitString();
    CapturingMessageSink sink;
    ASSERT_TRUE(SaveAsHDFfile(image.get(), dir.filePath("spectrum.hdf")));
    EXPECT_EQ(sink.log().contains(QStringLiteral("spectrum.hdf keeps no calibration of the image")),
              unit == kInverseNanometer)
        << sink.log().toStdString();
    EXPECT_TRUE(sink.messages().isEmpty());
  }
}

TEST(HDF5Writer, ComplexImageWritesRealAndImaginaryPartsInATrailingDimension) {
  QTemporaryDir dir;
  const QString path = dir.filePath("wave.hdf");
  auto image = ComplexImage(2, 1, {1, -1, 2, -2});
  ASSERT_TRUE(SaveAsHDFfile(image.get(), path));
  H5::H5File f(path.toUtf8().constData(), H5F_ACC_RDONLY);
  H5::DataSet data = f.openDataSet("/wave/data");
  EXPECT_EQ(Dims(data), (std::vector<hsize_t>{1, 2, 2}));
  EXPECT_EQ(Floats(data), (std::vector<float>{1, -1, 2, -2}));
}

TEST(HDF5Writer, MATFileHasHeaderAndColumnOrderedVariables) {
  QTemporaryDir dir;
  const QString path = dir.filePath("images.mat");
  auto image = RealImage(3, 2, {1, 2, 3, 4, 5, 6});
  image->SetName(QStringLiteral("first"));
  ASSERT_TRUE(SaveAsMATLABfile(image.get(), path));
  auto second = RealImage(2, 2, {9, 8, 7, 6});
  second->SetName(QStringLiteral("run 2/b"));
  CapturingMessageSink sink;
  ASSERT_TRUE(appendToMATLABfile(second.get(), path));
  EXPECT_TRUE(sink.log().contains(QStringLiteral("run_2_b")));

  QFile raw(path);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray head = raw.read(128);
  EXPECT_TRUE(head.startsWith("MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: "));
  EXPECT_EQ(head.mid(124, 2), QByteArray("\x00\x02", 2));
  EXPECT_EQ(head.mid(126, 2), QByteArray("IM"));

  {
    H5::H5File f(path.toUtf8().constData(), H5F_ACC_RDONLY);
    EXPECT_EQ(f.getCreatePlist().getUserblock(), 512u);
    H5::DataSet first = f.openDataSet("first");
    EXPECT_EQ(Dims(first), (std::vector<hsize_t>{3, 2}));
    EXPECT_EQ(Floats(first), (std::vector<float>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(StringAttribute(first, "MATLAB_class"), "single");
    H5::DataSet b = f.openDataSet("run_2_b");
    EXPECT_EQ(Dims(b), (std::vector<hsize_t>{2, 2}));
  }

  // A variable of the same name is refused with a message, the file kept.
  EXPECT_FALSE(appendToMATLABfile(image.get(), path));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].contains(QStringLiteral("already holds a variable named first")));
  // A file that is not HDF5 is refused too.
  const QString text = dir.filePath("text.mat");
  QFile t(text);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("no mat file");
  t.close();
  EXPECT_FALSE(appendToMATLABfile(image.get(), text));
  EXPECT_EQ(sink.messages().size(), 2);
}

TEST(HDF5Writer, VariableNames) {
  EXPECT_EQ(MATLABVariableName("image"), QStringLiteral("image"));
  EXPECT_EQ(MATLABVariableName("a/b.c"), QStringLiteral("a_b_c"));
  EXPECT_EQ(MATLABVariableName("2nd"), QStringLiteral("x2nd"));
  EXPECT_EQ(MATLABVariableName(""), QStringLiteral("x"));
  EXPECT_EQ(MATLABVariableName(QString(80, QLatin1Char('a'))).size(), 63);
}

TEST(HDF5Writer, ReadBackByH5py) {
  const QString python = H5pyPython();
  if (python.isEmpty()) GTEST_SKIP() << "python3-h5py is not installed";
  QTemporaryDir dir;
  auto image = RealImage(4, 3, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23});
  image->SetName(QStringLiteral("img"));
  const QString hdf = dir.filePath("img.hdf");
  const QString mat = dir.filePath("img.mat");
  ASSERT_TRUE(SaveAsHDFfile(image.get(), hdf));
  ASSERT_TRUE(SaveAsMATLABfile(image.get(), mat));

  // h5py sees 3 rows of 4 columns equal to the image.
  EXPECT_EQ(RunH5py(python,
                    "import sys, h5py, numpy as np\n"
                    "a = h5py.File(sys.argv[1], 'r')['img/data'][()]\n"
                    "e = np.array([[0,1,2,3],[10,11,12,13],[20,21,22,23]], dtype=np.float32)\n"
                    "print(a.shape == (3, 4) and bool((a == e).all()))\n",
                    hdf),
            QStringLiteral("True"));
  // The MAT variable read as MATLAB does (transposed HDF5 dimensions) is the
  // image; the header text sits in the user block.
  EXPECT_EQ(RunH5py(python,
                    "import sys, h5py, numpy as np\n"
                    "f = h5py.File(sys.argv[1], 'r')\n"
                    "a = f['img'][()].T\n"
                    "e = np.array([[0,1,2,3],[10,11,12,13],[20,21,22,23]], dtype=np.float32)\n"
                    "c = f['img'].attrs['MATLAB_class']\n"
                    "h = open(sys.argv[1], 'rb').read(128)\n"
                    "print(f.userblock_size == 512 and a.shape == (3, 4) and bool((a == e).all())"
                    " and c in (b'single', 'single') and h.startswith(b'MATLAB 7.3 MAT-file'))\n",
                    mat),
            QStringLiteral("True"));
}
