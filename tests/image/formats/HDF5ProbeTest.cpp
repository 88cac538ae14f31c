// HDF5, EMD and MAT-files are examined in a child process before they open:
// a child that crashes, runs past its time limit or reports an error makes
// the file refused with a message naming it, and the program goes on; a
// good file opens as before.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>

#include "image/hdf5/HDFFileContent.h"
#include "image/hdf5/HDFImport.h"
#include "image/hdf5/HDFInspectorData.h"
#include "image/hdf5/HDFProbe.h"
#include "tests/image/formats/BoundedChild.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// The probe child built beside this test program.
QString ProbeChild() {
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
         QStringLiteral("/hdf5_probe_child");
}

// Sets the probe command for the time of a test, and no opener: a listing
// that passed goes to the log.
class ProbeCommand {
public:
  ProbeCommand(const QString& program, const QStringList& arguments = {}) {
    SetHDFProbeCommand(program, arguments);
    SetHDFInspectorOpener(nullptr);
  }
  ~ProbeCommand() { SetHDFProbeCommand(QString()); }
};

TEST(HDF5Probe, GoodFilesPassAndOpenAsBefore) {
  ASSERT_TRUE(QFileInfo::exists(ProbeChild())) << ProbeChild().toStdString();
  ProbeCommand probe(ProbeChild());
  for (const char* name : {"emd_2d.emd", "hdf_tree.h5", "kinds.h5", "four_d.h5", "complex4d.emd", "stack3d.h5"}) {
    SCOPED_TRACE(name);
    CapturingMessageSink sink;
    EXPECT_EQ(ImportHDFFile(FixturePath(name)), nullptr);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(sink.log().isEmpty()); // the listing
  }
}

TEST(HDF5Probe, FilesTheChildRefusesGiveItsMessage) {
  ProbeCommand probe(ProbeChild());
  CapturingMessageSink sink;
  EXPECT_EQ(ImportHDFFile(FixturePath("not_hdf5.h5")), nullptr);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0],
            QStringLiteral("Error trying to open the file %1 Is it a valid HDF 5 File?").arg(FixturePath("not_hdf5.h5")));
}

TEST(HDF5Probe, AChildThatCrashesOrHangsRefusesTheFileAndTheProgramGoesOn) {
  const QString file = FixturePath("emd_2d.emd");
  {
    // A probe that aborts as the library does on a damaged file.
    ProbeCommand probe(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$"), QStringLiteral("probe")});
    CapturingMessageSink sink;
    EXPECT_EQ(ImportHDFFile(file), nullptr);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_EQ(sink.messages()[0], QStringLiteral("Error reading emd_2d.emd: the HDF5 library fails on this file"));
    EXPECT_TRUE(sink.log().isEmpty()); // nothing was listed in this process
  }
  {
    // One that never ends is stopped at the limit (shortened here): the call
    // returns long before the child would end by itself.
    ProbeCommand probe(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 90"), QStringLiteral("probe")});
    QString error;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ProbeHDFFile(file, &error, 300));
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error reading emd_2d.emd: examining the file took longer than"))) << error.toStdString();
  }
  {
    // A program that cannot start refuses the file rather than skip the check.
    ProbeCommand probe(QStringLiteral("/nonexistent/quorin"));
    QString error;
    EXPECT_FALSE(ProbeHDFFile(file, &error, 2000));
    EXPECT_EQ(error, QStringLiteral("Error reading emd_2d.emd: the file could not be examined"));
  }
  // And the file opens once the probe is sound again.
  ProbeCommand probe(ProbeChild());
  CapturingMessageSink sink;
  ImportHDFFile(file);
  EXPECT_TRUE(sink.messages().isEmpty());
}

TEST(HDF5Probe, TheUnwrittenHugeEMDDatasetIsExaminedWithinBounds) {
  // 46340 x 46340 floats declared, nothing written: the preview and the
  // probe read a bounded part only. The probe's own time limit bounds the
  // examination: a child that read the whole 8.6 GB would run past it or out
  // of memory, and the file would be refused. What the examination costs is
  // the probe benchmark's.
  ProbeCommand probe(ProbeChild());
  QString error;
  EXPECT_TRUE(ProbeHDFFile(FixturePath("hostile_emd_unwritten.emd"), &error)) << error.toStdString();
}

TEST(HDF5Probe, ADatasetOfHugeElementsPassesWithoutBeingRead) {
  // Four floats whose elements the type says are 1,962,934,280 bytes long:
  // the library converts through a buffer of one element at least, however
  // few are read. The examination runs in a child without a memory bound,
  // so that such a read shows in its resident peak.
  const QString path = FixturePath("hostile_hdf5_huge_element.h5");
  ASSERT_TRUE(QFileInfo::exists(path));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);
        const long before = ResidentPeakKB();
        const QString error = ExamineHDFFile(path);
        const long grown = ResidentPeakKB() - before;
        std::fprintf(stderr, "error \"%s\", resident peak grew by %ld KB\n", qPrintable(error), grown);
        std::fflush(stderr);
        _exit(error.isEmpty() && grown < 64 * 1024 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HDF5Probe, ThePreviewOfAHugeDatasetIsRefusedWithoutReadingIt) {
  QString error;
  HDFFileContent* content = ListHDFFile(FixturePath("hostile_emd_unwritten.emd"), false, &error);
  ASSERT_NE(content, nullptr) << error.toStdString();
  HDFInspectorData data(content);
  data.linkNodes();
  ASSERT_NE(data.mFirstEMDData, nullptr);
  const HDFDatasetDescription d = data.describeDataset(data.mFirstEMDData->name);
  ASSERT_TRUE(d.opened);
  data.prepareEMDGroup(data.mFirstEMDData->name, d.rank);
  // Refused before the 8.6 GB are read; the minute only stops a hang.
  QElapsedTimer clock;
  clock.start();
  const HDFSlice slice = data.readCurrentSlice(HDFSelectors());
  EXPECT_LT(clock.elapsed(), 60000);
  EXPECT_EQ(slice.image, nullptr);
  EXPECT_TRUE(slice.message.contains(QLatin1String("too large to be shown"))) << slice.message.toStdString();
}

} // namespace
