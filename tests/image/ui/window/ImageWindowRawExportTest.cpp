// Export Raw Data As: the proposed file name, the values as numpy reads them
// back (scaled, kept or clamped), file sizes, the menu states and a file
// that cannot be written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <cmath>
#include <vector>

#include <unistd.h>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RawExportAnswer.h"

namespace {

// The code of a four-character text held in a pointer.
unsigned int CodeOf(const char* code) {
  return (unsigned(uint8_t(code[0])) << 24) | (unsigned(uint8_t(code[1])) << 16) | (unsigned(uint8_t(code[2])) << 8) |
         unsigned(uint8_t(code[3]));
}

class ImageWindowRawExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    folder = TestTemporaryFolder() + "/export";
    QDir().mkpath(folder);
    QSettings().setValue("images/opendirectory", folder);
  }
  void TearDown() override { CloseAllImageWindows(); }

  // Runs the command with the dialog answered by file (empty: cancelled);
  // returns the path the dialog proposed.
  QString Export(TImageWindow* window, const char* code, const QString& file) {
    RawExportAnswer answer(file);
    EXPECT_TRUE(window->handleCommand(int(CodeOf(code))));
    return answer.proposed;
  }

  QString folder;
};

// An image of one row per value list, repeated over 2 rows.
TImageWindow* WindowOf(const std::vector<float>& values, const char* name = "values") {
  std::vector<float> rows(values);
  rows.insert(rows.end(), values.begin(), values.end());
  auto* image = new TImage(int(values.size()), 2, rows.data(), 90.0f, FloatData);
  image->SetName(name);
  return DisplayInWindow(image);
}

std::vector<float> Ramp(float first, float step, int n) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(first + step * float(i));
  return v;
}

// The values of each file as numpy reads them (dtype in the machine's
// order), one python run for all; ran is false when python3 with numpy is
// not there.
std::vector<std::vector<double>> NumpyValues(const QStringList& pathsAndTypes, bool* ran) {
  QProcess python;
  python.start("/usr/bin/python3",
               QStringList{"-c",
                           "import sys\nimport numpy as np\n"
                           "a = sys.argv[1:]\n"
                           "for path, dtype in zip(a[0::2], a[1::2]):\n"
                           "    print(' '.join(repr(float(v)) for v in np.fromfile(path, dtype=dtype)))"} +
                   pathsAndTypes);
  *ran = python.waitForFinished(20000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
  std::vector<std::vector<double>> files;
  if (!*ran) return files;
  for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    files.emplace_back();
    for (const QString& word : line.split(' ', Qt::SkipEmptyParts)) files.back().push_back(word.toDouble());
  }
  return files;
}

} // namespace

TEST_F(ImageWindowRawExportTest, ValuesAreKeptStretchedCompressedOrClampedAsNumpyReadsThem) {
  struct Case {
    const char* what;
    const char* code;
    const char* dtype;
    std::vector<float> values;
    std::vector<double> expected;
  };
  auto scaled = [](const std::vector<float>& v, double upper, double range) {
    std::vector<double> out;
    for (float x : v) out.push_back(std::trunc((double(x) - double(v.front())) * upper / range));
    return out;
  };
  const std::vector<float> to100 = Ramp(0, 10, 11), to10 = Ramp(0, 1, 11), to1000 = Ramp(0, 100, 11),
                           to5 = Ramp(0, 0.5f, 11), from1000 = Ramp(1000, 10, 11);
  const Case cases[] = {
      {"int8 0-100 kept", "1Bsn", "i1", to100, std::vector<double>(to100.begin(), to100.end())},
      {"int8 0-10 stretched", "1Bsn", "i1", to10, scaled(to10, 127, 10)},
      {"int8 0-1000 compressed", "1Bsn", "i1", to1000, scaled(to1000, 127, 1000)},
      {"int8 1000-1100 clamped", "1Bsn", "i1", from1000, std::vector<double>(11, 127.0)},
      {"uint8 0-100 kept", "1BUs", "u1", to100, std::vector<double>(to100.begin(), to100.end())},
      {"int16 0-10 stretched", "2Bsn", "i2", to10, scaled(to10, 32767, 10)},
      {"int32 0-5 stretched", "4Bsn", "i4", to5, scaled(to5, 65535, 5)},
      {"int32 0-1000 kept", "4Bsn", "i4", to1000, std::vector<double>(to1000.begin(), to1000.end())},
      {"uint32 0-5 stretched", "4BUs", "u4", to5, scaled(to5, 65535, 5)},
      {"float as it is", "4BFl", "f4", to5, std::vector<double>(to5.begin(), to5.end())},
  };
  QStringList pathsAndTypes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImageWindow* window = WindowOf(c.values);
    const QString path = folder + "/" + QString(c.what).replace(' ', '_') + ".raw";
    CapturingMessageSink sink;
    Export(window, c.code, path);
    EXPECT_TRUE(sink.messages().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));
    pathsAndTypes << path << c.dtype;
    CloseAllImageWindows();
  }
  bool ran = false;
  const std::vector<std::vector<double>> read = NumpyValues(pathsAndTypes, &ran);
  if (!ran) GTEST_SKIP() << "python3 with numpy is not available: the files were not read back";
  ASSERT_EQ(read.size(), std::size(cases));
  for (size_t k = 0; k < read.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.what);
    ASSERT_EQ(read[k].size(), 2 * c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(read[k][i], c.expected[i]) << i;
      EXPECT_EQ(read[k][i + c.expected.size()], c.expected[i]) << i;
    }
  }
}

TEST_F(ImageWindowRawExportTest, FileSizesNamesAndMenuStates) {
  struct Size {
    const char* code;
    qint64 bytesPerValue;
  };
  TImageWindow* real = DisplayInWindow(IndexImage(100, 100, "scan"));
  TImageWindow* complex = DisplayInWindow(ComplexIndexImage(100, 100, ""));
  const Size sizes[] = {{"1Bsn", 1}, {"1BUs", 1}, {"2Bsn", 2}, {"2BUs", 2}, {"4Bsn", 4}, {"4BUs", 4}, {"4BFl", 4}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.code);
    const QString path = folder + "/size_" + s.code + ".raw";
    EXPECT_EQ(Export(real, s.code, path), folder + "/scan100x100.raw");
    EXPECT_EQ(QFileInfo(path).size(), 100 * 100 * s.bytesPerValue);
    bool enabled = false, marked = false;
    ASSERT_TRUE(real->GetCommandStatus(CodeOf(s.code), &enabled, &marked));
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(complex->GetCommandStatus(CodeOf(s.code), &enabled, &marked));
    EXPECT_FALSE(enabled);
  }
  // The complex type: two floats a pixel, offered for complex images only;
  // an image without a name proposes "untitled".
  EXPECT_EQ(Export(complex, "8BCm", folder + "/wave.raw"), folder + "/untitled100x100.raw");
  EXPECT_EQ(QFileInfo(folder + "/wave.raw").size(), 100 * 100 * 8);
  bool enabled = true, marked = false;
  ASSERT_TRUE(real->GetCommandStatus(FourCharCode("8BCm"), &enabled, &marked));
  EXPECT_FALSE(enabled);
  ASSERT_TRUE(complex->GetCommandStatus(FourCharCode("8BCm"), &enabled, &marked));
  EXPECT_TRUE(enabled);

  // The name up to its last dot; a typed suffix is kept, none gets ".raw";
  // a cancelled dialog writes nothing.
  real->GetImage()->SetName("scan.run1.dm3");
  EXPECT_EQ(Export(real, "4BFl", folder + "/kept.bin"), folder + "/scan.run1100x100.raw");
  EXPECT_TRUE(QFileInfo::exists(folder + "/kept.bin"));
  Export(real, "4BFl", folder + "/bare");
  EXPECT_EQ(QFileInfo(folder + "/bare.raw").size(), 100 * 100 * 4);
  const int before = int(QDir(folder).entryList(QDir::Files).size());
  Export(real, "4BFl", QString());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), before);
}

TEST_F(ImageWindowRawExportTest, AFileThatCannotBeWrittenIsNamed) {
  TImageWindow* window = DisplayInWindow(IndexImage(8, 8, "scan"));
  // A folder that is a plain file cannot hold the export (for any user).
  QFile plain(folder + "/plain");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  struct Case {
    const char* what;
    QString path;
  };
  std::vector<Case> cases = {{"below a plain file", folder + "/plain/out.raw"}};
  // A read-only folder stops every user but the superuser.
  const QString locked = folder + "/locked";
  QDir().mkpath(locked);
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (geteuid() != 0) cases.push_back({"read-only folder", locked + "/out.raw"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturingMessageSink sink;
    Export(window, "2BUs", c.path);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].startsWith("Error writing " + c.path)) << sink.messages()[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(c.path));
  }
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
