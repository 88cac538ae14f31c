// The HDF5 structure listing: its texts, the objects, ranks, dimensions,
// classes and attributes against h5ls's listing of the same file, a file
// that is not HDF5, and the file free again once the command has ended.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMap>
#include <QRegularExpression>

#include <H5Cpp.h>

#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "image/hdf5/HDFListing.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

QString Fixture(const QString& name) { return SourceTreePath("tests/image/fixtures/" + name); }

struct ListedObject {
  QString kind; // group, dataset, link, named datatype
  QString typeClass;
  QList<long long> dims;
  QStringList attributes;
};

// The objects of h5ls -r -v (tests/image/fixtures/listing_h5ls.txt): paths
// without the leading "/", the root left out.
QMap<QString, ListedObject> ObjectsOfH5ls() {
  QFile file(Fixture("listing_h5ls.txt"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QMap<QString, ListedObject> objects;
  QString current;
  const QRegularExpression object(R"(^/(\S*)\s+(Group|Dataset|Soft Link|Type)\b(.*)$)");
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
    const QRegularExpressionMatch m = object.match(line);
    if (m.hasMatch()) {
      current = m.captured(1);
      if (current.isEmpty()) continue; // the root
      ListedObject& o = objects[current];
      const QString kind = m.captured(2);
      o.kind = kind == "Group" ? "group" : kind == "Dataset" ? "dataset" : kind == "Soft Link" ? "link" : "named datatype";
      if (o.kind == "dataset") // {3/3, 4/4}: current/maximum per dimension
        for (const QString& dim : m.captured(3).remove('{').remove('}').split(',', Qt::SkipEmptyParts))
          o.dims << dim.trimmed().section('/', 0, 0).toLongLong();
      continue;
    }
    if (current.isEmpty() || !objects.contains(current)) continue;
    const QString text = line.trimmed();
    if (text.startsWith("Attribute: ")) objects[current].attributes << text.mid(11).section(' ', 0, 0);
    // The dataset's own type line (attribute types are indented deeper).
    if (line.startsWith("    Type:") && objects[current].kind == "dataset")
      objects[current].typeClass = text.contains("float") || text.contains("double") ? "FLOAT" : "INTEGER";
  }
  return objects;
}

// The same facts from our listing: the first pass gives kinds, classes and
// dimensions, the summary the attribute names.
QMap<QString, ListedObject> ObjectsOfListing(const QString& text) {
  QMap<QString, ListedObject> objects;
  const int summary = text.indexOf("\n\nObject 1\t");
  const QStringList first = text.left(summary).split('\n');
  QString current;
  const QRegularExpression named(R"(Object with name (\S+) is a (group|dataset|link|named datatype) $)");
  for (const QString& line : first) {
    const QRegularExpressionMatch m = named.match(line);
    if (m.hasMatch()) {
      current = m.captured(1);
      objects[current].kind = m.captured(2);
    } else if (line.startsWith("\tData set has ")) {
      objects[current].typeClass = line.section(' ', 3, 3);
    } else if (line.startsWith("\t\t\tdimension ")) {
      objects[current].dims << line.section(' ', 1, 1).toLongLong();
    }
  }
  for (const QString& block : text.mid(summary).split("\n\nObject ", Qt::SkipEmptyParts)) {
    const QString name = block.section("\tName: ", 1).section('\n', 0, 0);
    for (const QString& line : block.split('\n'))
      if (line.startsWith("\t\tAttribute : ")) objects[name].attributes << line.mid(14);
  }
  return objects;
}

} // namespace

TEST(HDFListing, DescribesEveryObjectAsH5lsListsIt) {
  QString error;
  const QString text = DescribeHDFFileStructure(Fixture("listing.h5"), &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();

  // The texts of the first pass (an integer little-endian image, a
  // big-endian float volume without the byte-order line, a link, a type).
  EXPECT_TRUE(text.contains(" Object with name run/scan/counts is a dataset \n"
                            "\tData set has INTEGER type \n"
                            "\tLittle endian order \n"
                            "\t\tData size is 2 \n"
                            "\t\trank 2\n"
                            "\t\t\tdimension 3\n"
                            "\t\t\tdimension 4\n"));
  EXPECT_TRUE(text.contains(" Object with name run/volume is a dataset \n"
                            "\tData set has FLOAT type  \n"
                            "\t\tData size is 8 \n"
                            "\t\trank 3\n"));
  EXPECT_TRUE(text.contains("\n\nObject with name latest is a link \n"));
  EXPECT_TRUE(text.contains(" Object with name pixel is a named datatype \n"));
  EXPECT_TRUE(text.contains("\n\nObject with name run/scan is a group \n"));
  // The numbered summary, from 1, after a blank pair of lines.
  EXPECT_TRUE(text.contains("\n\n\n\nObject 1\tName: latest\n"));
  EXPECT_TRUE(text.contains("\n\nObject 5\tName: run/scan/counts\n"
                            "\tType: Dataset \n"
                            "\t\t\tLittle endian order \n"
                            "\t\t\tData size is 2 \n"
                            "\t\trank 2\n"
                            "\t\t\tdimension 3\n"
                            "\t\t\tdimension 4\n"
                            "\t\tData set has INTEGER type \n"
                            "\t\tAttribute : gain\n"));
  EXPECT_TRUE(text.contains("\n\nObject 4\tName: run/scan\n\tType: Group \n\t\tAttribute : mode\n\t\tAttribute : voltage\n"));
  EXPECT_FALSE(text.contains("Object 7"));

  const QMap<QString, ListedObject> ours = ObjectsOfListing(text);
  const QMap<QString, ListedObject> reference = ObjectsOfH5ls();
  ASSERT_EQ(ours.keys(), reference.keys());
  for (const QString& name : reference.keys()) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(ours[name].kind, reference[name].kind);
    EXPECT_EQ(ours[name].typeClass, reference[name].typeClass);
    EXPECT_EQ(ours[name].dims, reference[name].dims);
    // Links and named types carry no attribute list of their own here.
    if (reference[name].kind == "group" || reference[name].kind == "dataset") {
      EXPECT_EQ(ours[name].attributes, reference[name].attributes);
    }
  }
}

TEST(HDFListing, CommandWritesTheLogOrNamesAFileThatIsNotHDF5) {
  TQuorinApplication* app = TestApplication();
  // A copy, so the test can rewrite it afterwards.
  const QString folder = TestTemporaryFolder() + "/hdf-listing";
  QDir().mkpath(folder);
  const QString copy = folder + "/listing.h5";
  QFile::remove(copy);
  ASSERT_TRUE(QFile::copy(Fixture("listing.h5"), copy));
  auto choose = [](const QString& path) {
    WhenDialogShows([path](QDialog* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), "Open HDF File");
      ASSERT_TRUE(TypeFileName(dialog, path));
      static_cast<QDialog*>(dialog)->accept();
    });
  };

  OpenLogWindow();
  gLogWindow->doCommandClear();
  {
    CapturingMessageSink sink;
    choose(copy);
    app->doCommandParseHDFFile();
    EXPECT_TRUE(sink.messages().isEmpty());
    EXPECT_TRUE(sink.log().contains("\t\tAttribute : gain\n"));
  }
  // The file is closed again: it can be rewritten at once.
  {
    H5::H5File rewrite(QFile::encodeName(copy).constData(), H5F_ACC_TRUNC);
    rewrite.createGroup("fresh");
  }
  // A file that is not HDF5: the message, nothing in the log.
  CapturingMessageSink sink;
  choose(Fixture("not_hdf5.h5"));
  app->doCommandParseHDFFile();
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "Error trying to open the file " + Fixture("not_hdf5.h5") + " Is it a valid HDF 5 File?");
  EXPECT_TRUE(sink.log().isEmpty() || sink.log() == sink.messages()[0] + "\n");
  gLogWindow->hide();
}
