// The HDF5 listing, the dataset descriptions and slices of the inspector and
// the loading of datasets as images and stacks, on fixtures written by h5py
// (tests/image/fixtures/make_hdf5_fixtures.py).

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>

#include <memory>

#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/hdf5/HDFFileContent.h"
#include "image/hdf5/HDFImageWriters.h"
#include "image/hdf5/HDFInspectorData.h"
#include "tests/image/formats/BoundedChild.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct Opened {
  std::unique_ptr<HDFInspectorData> data;
  explicit Opened(const char* fixture) {
    HDFFileContent* content = ListHDFFile(FixturePath(fixture), false);
    if (content) {
      data = std::make_unique<HDFInspectorData>(content);
      data->linkNodes();
    }
  }
  // Describes and (for "data" paths) calibrates a dataset as the inspector does.
  HDFDatasetDescription show(const QString& path) {
    HDFDatasetDescription d = data->describeDataset(path);
    data->prepareEMDGroup(path, d.rank);
    return d;
  }
};

float Re(const TImage* image, int x, int y) { return image->GetArray()->data[2 * (size_t(y) * image->Width() + x)]; }
float Im(const TImage* image, int x, int y) {
  return image->GetArray()->data[2 * (size_t(y) * image->Width() + x) + 1];
}

} // namespace

TEST(HDF5Listing, NodesInVisitOrderWithKindsAttributesAndParents) {
  Opened f("hdf_tree.h5");
  ASSERT_TRUE(f.data);
  struct Expected {
    const char* name;
    int kind;
    int attributes;
    const char* parent;
  };
  const Expected expected[] = {{"data", kHDFGroupKind, 1, nullptr},
                               {"data/image1", kHDFGroupKind, 2, "data"},
                               {"data/image1/data", kHDFDataSetKind, 2, "data/image1"},
                               {"data/image1/dim1", kHDFDataSetKind, 0, "data/image1"},
                               {"pixeltype", kHDFNamedTypeKind, 0, nullptr},
                               {"shortcut", kHDFSoftLinkKind, 0, nullptr}};
  HDFFileContent* c = f.data->mContent;
  ASSERT_EQ(c->objects.count, 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(expected[i].name);
    HDFFileObject* node = c->objects.GetObject(i);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name, QString::fromLatin1(expected[i].name));
    EXPECT_EQ(node->kind, expected[i].kind);
    EXPECT_EQ(node->attributes.count, expected[i].attributes);
    EXPECT_EQ(node->parent ? node->parent->name : QString(), QString::fromLatin1(expected[i].parent));
  }
  // Attribute names come in name order, each owned by its node.
  HDFFileObject* image1 = c->objects.GetObject(1);
  EXPECT_EQ(image1->attributes.GetObject(0)->name, QStringLiteral("kind"));
  EXPECT_EQ(image1->attributes.GetObject(1)->name, QStringLiteral("samples"));
  EXPECT_EQ(image1->attributes.GetObject(1)->owner, image1);
  EXPECT_FALSE(f.data->mIsEMD);
}

TEST(HDF5Listing, NonHDF5FileGivesTheMessageAndNoContent) {
  QString error;
  EXPECT_EQ(ListHDFFile(FixturePath("not_hdf5.h5"), false, &error), nullptr);
  EXPECT_EQ(error, QStringLiteral("Error trying to open the file %1 Is it a valid HDF 5 File?")
                       .arg(FixturePath("not_hdf5.h5")));
  EXPECT_EQ(ListHDFFile(FixturePath("no_such_file.h5"), false, &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ListHDFFile(QString(), false, &error), nullptr);
}

TEST(HDF5Records, GroupMembershipAndTypeNames) {
  EMDDatagroup g("data/image1/data");
  EXPECT_EQ(g.name, QStringLiteral("data/image1"));
  EXPECT_TRUE(g.belongsToGroup("data/image1/dim2"));
  EXPECT_FALSE(g.belongsToGroup("data/image1/sub/dim2"));
  EXPECT_FALSE(g.belongsToGroup("data/image10/dim2"));
  EXPECT_EQ(EMDDatagroup("top").name, QStringLiteral("top"));

  char buffer[32];
  getTypeString(H5T_class_t(11), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Unknown");
  getTypeString(H5T_INTEGER, buffer, 4);
  EXPECT_STREQ(buffer, "Int");
  getTypeString(H5T_COMPOUND, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Compound");
}

TEST(HDF5Inspector, DescriptionsOfDatasetsGroupsAndAttributes) {
  Opened f("hdf_tree.h5");
  ASSERT_TRUE(f.data);
  const HDFDatasetDescription d = f.data->describeDataset("data/image1/data");
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(d.rank, 2);
  EXPECT_TRUE(d.text.startsWith(QStringLiteral("Dataset: data/image1/data\n    32 bit Floating point numbers: "
                                               "dimension: 3 x 4\n    Number of attributes = 2\n")))
      << d.text.toStdString();
  // A one-element integer attribute on one line, a 2-D one by its shape.
  EXPECT_TRUE(d.text.contains(QStringLiteral("\tcount = 7\n")));
  EXPECT_TRUE(d.text.contains(QStringLiteral("\tgrid = \t Rank : 2 \n\t Dimension sizes : 3 4 \n"
                                             "\t Attribute data is 32 bit Integers ")));
  auto* node = static_cast<HDFDataSet*>(f.data->mContent->find("data/image1/data"));
  EXPECT_EQ(f.data->mCurrentDataSet, node);
  EXPECT_EQ(node->selectorIndex, (std::vector<int32_t>{1, 1}));
  ASSERT_EQ(node->attributeTable.size(), 2);
  EXPECT_EQ(node->attributeTable[0], qMakePair(QStringLiteral("count"), QStringLiteral("7")));

  QString text;
  ASSERT_TRUE(f.data->describeGroup("data/image1", 2, &text));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Group: data/image1\n    Group size = 2\n    Number of attributes = 2\n"
                                             "\tkind = image\n\tsamples = 0.500000  1.500000  2.500000  \n")))
      << text.toStdString();

  ASSERT_TRUE(f.data->describeAttribute("title", "data", &text));
  EXPECT_EQ(text, QStringLiteral("Attribute : title\n\ttitle = tree\n"));

  // A path without a node clears the current dataset.
  CapturingMessageSink sink;
  EXPECT_FALSE(f.data->describeDataset("nothing/here").opened);
  EXPECT_TRUE(sink.log().contains(QStringLiteral("Unable to open Dataset nothing/here")));
}

TEST(HDF5Inspector, CompoundMembersAreListed) {
  Opened f("kinds.h5");
  ASSERT_TRUE(f.data);
  const HDFDatasetDescription d = f.data->describeDataset("comp");
  EXPECT_TRUE(d.text.contains(QStringLiteral("    COMPOUND type: dimension: 4\n"
                                             "        Item 1: Name: \"x\"   Type: Float\n"
                                             "        Item 2: Name: \"n\"   Type: Integer\n")))
      << d.text.toStdString();
  HDFSlice s = f.data->readCurrentSlice(HDFSelectors());
  EXPECT_EQ(s.kind, HDFSlice::EmptyView);
}

TEST(HDF5Inspector, PlainHDF5ImagesKeepRowsAndColumns) {
  // h5py's (3, 5) array is 3 rows of 5 columns: every HDF5 reader shows an
  // image 5 wide and 3 high, and so do we.
  Opened f("kinds.h5");
  ASSERT_TRUE(f.data);
  f.show("rows");
  HDFSlice s = f.data->readCurrentSlice(HDFSelectors());
  ASSERT_EQ(s.kind, HDFSlice::Image);
  ASSERT_EQ(s.image->Width(), 5);
  ASSERT_EQ(s.image->Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(s.image, x, y), float(y * 5 + x));
  EXPECT_TRUE(s.title.endsWith(QStringLiteral(" --- Double Click in Image to Load Images(s) ---")));

  // The load is a copy of the shown image.
  std::unique_ptr<TImage> loaded(f.data->loadImageFromCurrentDataSet(HDFSelectors(), s.image, nullptr));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Width(), 5);
  EXPECT_EQ(PixelAt(loaded.get(), 4, 2), 14.0f);
}

TEST(HDF5Inspector, OneDimensionalStringAndScalarDatasets) {
  Opened f("kinds.h5");
  ASSERT_TRUE(f.data);
  f.show("line");
  HDFSlice line = f.data->readCurrentSlice(HDFSelectors());
  ASSERT_EQ(line.kind, HDFSlice::Table);
  ASSERT_EQ(line.image->Width(), 100);
  EXPECT_EQ(QString::number(PixelAt(line.image, 1, 0), 'g', 6), QStringLiteral("0.333333"));

  f.show("note");
  HDFSlice note = f.data->readCurrentSlice(HDFSelectors());
  EXPECT_EQ(note.kind, HDFSlice::Text);
  EXPECT_EQ(note.text, QStringLiteral("a scalar text"));

  f.show("words");
  HDFSlice words = f.data->readCurrentSlice(HDFSelectors());
  ASSERT_EQ(words.kind, HDFSlice::Table);
  EXPECT_EQ(words.rows, 2);
  EXPECT_EQ(words.columns, 2);
  EXPECT_EQ(words.cells, (QStringList{"ab      ", "cd      ", "ef      ", "gh      "}));

  const HDFDatasetDescription scalar = f.show("scalar");
  EXPECT_TRUE(scalar.text.contains(QStringLiteral("dimension: \n")));
  EXPECT_EQ(f.data->readCurrentSlice(HDFSelectors()).kind, HDFSlice::Nothing);
}

TEST(HDF5Inspector, SixtyFourBitIntegersGiveAMessageAndLoadNothing) {
  Opened f("kinds.h5");
  ASSERT_TRUE(f.data);
  const HDFDatasetDescription d = f.show("big");
  EXPECT_TRUE(d.text.contains(QStringLiteral("    64 bit Integers: dimension: 2 x 3 x 4\n")));
  HDFSlice s = f.data->readCurrentSlice(HDFSelectors());
  EXPECT_EQ(s.kind, HDFSlice::Nothing);
  EXPECT_TRUE(s.message.contains(QStringLiteral("64-bit integers")));

  CapturingMessageSink sink;
  HDFSelectors all;
  all.selectAll[0] = true;
  TImageStack* stack = nullptr;
  EXPECT_EQ(f.data->loadImageFromCurrentDataSet(all, nullptr, &stack), nullptr);
  EXPECT_EQ(stack, nullptr);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].contains(QStringLiteral("64-bit integers")));
}

TEST(HDF5Inspector, EMDCalibrationFromDimensionDatasets) {
  Opened f("emd_2d.emd");
  ASSERT_TRUE(f.data);
  EXPECT_TRUE(f.data->mIsEMD);
  ASSERT_TRUE(f.data->mHasEMDData);
  EXPECT_EQ(f.data->mFirstEMDData->name, QStringLiteral("data/image1/data"));
  // A scalar number attribute shows its value on its own line.
  QString group;
  ASSERT_TRUE(f.data->describeGroup("data/image1", 3, &group));
  EXPECT_TRUE(group.endsWith(QStringLiteral("\temd_group_type = 1\n"))) << group.toStdString();
  f.show("data/image1/data");
  const EMDDatagroup* g = f.data->findEMDGroup("data/image1/data");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->numberOfDimensions, 2u);
  EXPECT_EQ(g->dimensionNames[0], QStringLiteral("x"));
  EXPECT_EQ(g->units[0], kNanometer);
  EXPECT_FLOAT_EQ(g->calibration[1], 0.5f);

  // EMD data hold x in their first dimension.
  HDFSlice s = f.data->readCurrentSlice(HDFSelectors());
  ASSERT_EQ(s.kind, HDFSlice::Image);
  ASSERT_EQ(s.image->Width(), 6);
  ASSERT_EQ(s.image->Height(), 4);
  EXPECT_EQ(PixelAt(s.image, 5, 3), 35.0f);

  std::unique_ptr<TImage> loaded(f.data->loadImageFromCurrentDataSet(HDFSelectors(), s.image, nullptr));
  ASSERT_TRUE(loaded);
  EXPECT_FLOAT_EQ(loaded->mCalibrationX, 0.5f);
  EXPECT_FLOAT_EQ(loaded->mCalibrationY, 0.5f);
  EXPECT_EQ(loaded->mCalibrationUnit, kNanometer);
  EXPECT_STREQ(loaded->mUnitStringX, "nm");
  EXPECT_FLOAT_EQ(loaded->mPhysicalWidth, 3.0f);

  // A second calibration of a read record changes nothing.
  f.data->findEMDGroup("data/image1/data")->calibration[0] = 7.0f;
  f.data->getCalibration(f.data->mCurrentDataSet);
  EXPECT_FLOAT_EQ(g->calibration[0], 7.0f);
}

namespace {

// The image the EMD writers of the fixtures meant: 5 wide, 3 high.
float WriterPixel(int x, int y) { return float(x + 10 * y); }

void ExpectWriterImage(const TImage* image, float offset = 0.0f) {
  ASSERT_EQ(image->Width(), 5);
  ASSERT_EQ(image->Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(image, x, y), WriterPixel(x, y) + offset) << x << ", " << y;
}

} // namespace

TEST(HDF5Inspector, EMDGroupsLoadAsTheirWritersStoreThemAndPlainDatasetsInNumpyOrder) {
  // Each writer's layout of the same image (make_hdf5_fixtures.py): x along
  // dim1 unless the records name y first; R_x and R_y are x and y; the steps
  // of the image's two dimensions become its calibration.
  struct Layout {
    const char* fixture;
    const char* path;
    int rowDimension, columnDimension;
    float stepX, stepY;
    int32_t unit;
  };
  const Layout layouts[] = {
      {"emd_transposed.emd", "data/image/data", 1, 0, 0.2f, 0.3f, kNanometer},
      {"emd_rx_ry.emd", "data/frames/data", 1, 0, 0.25f, 0.25f, kNanometer},
      {"emd_y_before_x.emd", "data/image/data", 0, 1, 0.2f, 0.3f, kAngstrom},
      // A plain dataset of an EMD file, beside the group: numpy's order, pixels.
      {"emd_transposed.emd", "image", 0, 1, 1.0f, 1.0f, 0},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(std::string(l.fixture) + " " + l.path);
    Opened f(l.fixture);
    ASSERT_TRUE(f.data);
    f.show(l.path);
    HDFSlice s = f.data->readCurrentSlice(HDFSelectors());
    ASSERT_EQ(s.kind, HDFSlice::Image);
    ExpectWriterImage(s.image);
    EXPECT_EQ(f.data->mCurrentDataSet->planeRowDimension, l.rowDimension);
    EXPECT_EQ(f.data->mCurrentDataSet->planeColumnDimension, l.columnDimension);
    std::unique_ptr<TImage> loaded(f.data->loadImageFromCurrentDataSet(HDFSelectors(), s.image, nullptr));
    ASSERT_TRUE(loaded);
    ExpectWriterImage(loaded.get());
    EXPECT_FLOAT_EQ(loaded->mCalibrationX, l.stepX);
    EXPECT_FLOAT_EQ(loaded->mCalibrationY, l.stepY);
    EXPECT_EQ(loaded->mCalibrationUnit, l.unit);
  }
}

TEST(HDF5Inspector, FramesOfAnEMDGroupWithNamedScanDimensionsAreTheWritersImages) {
  // emd_rx_ry.emd: (R_x, R_y, slice) = (5, 3, 2), frame k = image + 100 k.
  Opened f("emd_rx_ry.emd");
  ASSERT_TRUE(f.data);
  f.show("data/frames/data");
  const EMDDatagroup* g = f.data->findEMDGroup("data/frames/data");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->dimensionNames[0], QStringLiteral("R_x"));
  HDFSelectors second;
  second.value[2] = 2;
  HDFSlice s = f.data->readCurrentSlice(second);
  ASSERT_EQ(s.kind, HDFSlice::Image);
  ExpectWriterImage(s.image, 100.0f);

  HDFSelectors all;
  all.selectAll[2] = true;
  TImageStack* stack = nullptr;
  ASSERT_TRUE(f.data->loadImageFromCurrentDataSet(all, s.image, &stack));
  std::unique_ptr<TImageStack> owner(stack);
  ASSERT_EQ(stack->NumberOfImages(), 2);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    TImage* frame = stack->GetImage(short(k));
    ExpectWriterImage(frame, 100.0f * k);
    EXPECT_FLOAT_EQ(frame->mCalibrationX, 0.25f);
    EXPECT_FLOAT_EQ(frame->mCalibrationY, 0.25f);
    EXPECT_EQ(frame->mCalibrationUnit, kNanometer);
  }
}

TEST(HDF5Inspector, ADimensionVectorThatDoesNotMatchItsDimensionIsRefusedUnread) {
  // dim1 is declared 8 x 67,108,872 doubles (4.3 GB, none written) for a
  // dimension of 5 entries: refused by its extent, never read; the image is
  // loaded in pixels, since only y has a step.
  CapturingMessageSink sink;
  Opened f("hostile_emd_dimension.emd");
  ASSERT_TRUE(f.data);
  f.show("data/image/data");
  const EMDDatagroup* g = f.data->findEMDGroup("data/image/data");
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->calibration[0], 1.0f);
  EXPECT_EQ(g->units[0], 0);
  EXPECT_FLOAT_EQ(g->calibration[1], 0.3f);
  EXPECT_TRUE(sink.log().contains(QStringLiteral(
      "Error reading data/image/dim1 of hostile_emd_dimension.emd: it holds 8 x 67108872 values for a dimension of 5")))
      << sink.log().toStdString();
  HDFSlice s = f.data->readCurrentSlice(HDFSelectors());
  ASSERT_EQ(s.kind, HDFSlice::Image);
  ExpectWriterImage(s.image);
  std::unique_ptr<TImage> loaded(f.data->loadImageFromCurrentDataSet(HDFSelectors(), s.image, nullptr));
  ASSERT_TRUE(loaded);
  EXPECT_FLOAT_EQ(loaded->mCalibrationX, 1.0f);
  EXPECT_FLOAT_EQ(loaded->mCalibrationY, 1.0f);
  EXPECT_EQ(loaded->mCalibrationUnit, 0);
}

TEST(HDF5Inspector, CalibrationSetsOfHugeElementsAreRefusedUnread) {
  // Two-value calibration sets whose type says each element is 1,962,934,280
  // bytes (nothing written; the files are a few KB): the EMD dimension
  // vectors (a float x, an integer y) and the "calibration" of a group in
  // this program's own layout. The library would convert them through a
  // buffer of that size; each is refused by its type with a line naming it,
  // and the image loads in pixels. The child's resident peak shows any read.
  struct Case {
    const char* fixture;
    const char* dataset;
    std::vector<const char*> errors;
  };
  const Case cases[] = {
      {"hostile_emd_huge_dimension_element.emd", "data/image/data",
       {"Error reading data/image/dim1 of hostile_emd_huge_dimension_element.emd: its elements are 1962934280 "
        "bytes long; the dimension is taken in pixels",
        "Error reading data/image/dim2 of hostile_emd_huge_dimension_element.emd: its elements are 1962934280 "
        "bytes long; the dimension is taken in pixels"}},
      {"hostile_hdf5_huge_calibration.h5", "image/data",
       {"Error reading image/calibration of hostile_hdf5_huge_calibration.h5: its elements are 1962934280 "
        "bytes long; the image is taken in pixels"}},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    EXPECT_EXIT(
        {
          alarm(20);
          const long before = ResidentPeakKB();
          CapturingMessageSink sink;
          Opened f(c.fixture);
          bool ok = f.data != nullptr;
          if (ok) {
            f.show(QString::fromLatin1(c.dataset));
            HDFSlice slice = f.data->readCurrentSlice(HDFSelectors());
            std::unique_ptr<TImage> loaded(
                slice.image ? f.data->loadImageFromCurrentDataSet(HDFSelectors(), slice.image, nullptr) : nullptr);
            ok = loaded && loaded->Width() == 5 && loaded->Height() == 3 && loaded->GetArray()->data[1] == 1.0f &&
                 loaded->mCalibrationX == 1.0f && loaded->mCalibrationY == 1.0f && loaded->mCalibrationUnit == 0;
            for (const char* error : c.errors) ok = ok && sink.log().contains(QLatin1String(error));
          }
          const long grown = ResidentPeakKB() - before;
          std::fprintf(stderr, "loaded %d, resident peak grew by %ld KB, log: %s\n", int(ok), grown,
                       qPrintable(sink.log()));
          std::fflush(stderr);
          _exit(ok && grown < 64 * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(HDF5Inspector, DimensionVectorsOfTwoValuesAreOffsetAndStepAndLongerOnesAreRefused) {
  // emd_dimension_vectors.emd: the writer image of 5 x 3 with the vectors of
  // each case; the steps become the image's calibration in the unit of
  // "units", converted.
  struct Case {
    const char* group;
    float x, y;
    int32_t unit;
    const char* error;  // the log line, or null for none
  };
  const Case cases[] = {
      {"two", 0.2f, 0.3f, kNanometer, nullptr},
      {"long", 1.0f, 1.0f, 0,
       "Error reading data/long/dim1 of emd_dimension_vectors.emd: it holds 7 values for a dimension of 5; the "
       "dimension is taken in pixels"},
      // One value gives no step: said, as a vector too long is.
      {"scalar", 1.0f, 1.0f, 0,
       "Error reading data/scalar/dim1 of emd_dimension_vectors.emd: it holds one value for a dimension of 5; the "
       "dimension is taken in pixels"},
      {"micrometres", 200.0f, 300.0f, kNanometer, nullptr},
      {"reciprocal", 0.2f, 0.3f, kInverseNanometer, nullptr},
      {"spaced_reciprocal", 0.2f, 0.3f, kInverseNanometer, nullptr},
      // A vector without units takes those of the vector before it.
      {"y_without_units", 0.2f, 0.3f, kNanometer, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    CapturingMessageSink sink;
    Opened f("emd_dimension_vectors.emd");
    ASSERT_TRUE(f.data);
    const QString path = QStringLiteral("data/%1/data").arg(QLatin1String(c.group));
    f.show(path);
    HDFSlice s = f.data->readCurrentSlice(HDFSelectors());
    ASSERT_EQ(s.kind, HDFSlice::Image);
    ExpectWriterImage(s.image);
    std::unique_ptr<TImage> loaded(f.data->loadImageFromCurrentDataSet(HDFSelectors(), s.image, nullptr));
    ASSERT_TRUE(loaded);
    EXPECT_NEAR(loaded->mCalibrationX, c.x, 1e-4f * c.x);
    EXPECT_NEAR(loaded->mCalibrationY, c.y, 1e-4f * c.y);
    EXPECT_EQ(loaded->mCalibrationUnit, c.unit);
    if (c.error)
      EXPECT_TRUE(sink.log().contains(QLatin1String(c.error))) << sink.log().toStdString();
    else
      EXPECT_FALSE(sink.log().contains(QLatin1String("Error"))) << sink.log().toStdString();
  }
}

TEST(HDF5Inspector, ChosenPlaneOfTheFirstTwoDimensionsWithTheThirdSelectedWholeGivesAStackOfTen) {
  // (64, 64, 10): the user takes the first two dimensions as the plane.
  Opened f("stack3d.h5");
  ASSERT_TRUE(f.data);
  f.show("stack");
  HDFSelectors sel;
  sel.rowDimension = 0;
  sel.columnDimension = 1;
  sel.value[2] = 4;
  HDFSlice shown = f.data->readCurrentSlice(sel);
  ASSERT_EQ(shown.kind, HDFSlice::Image);
  EXPECT_EQ(f.data->mCurrentDataSet->selectorIndex, (std::vector<int32_t>{-1, -1, 4}));
  // Plain HDF5: rows along the first dimension, so pixel (x, y) is v[y, x, k].
  EXPECT_EQ(PixelAt(shown.image, 2, 5), float(5 + 64 * 2 + 1000 * 3));

  // Without a box ticked the shown plane is copied.
  std::unique_ptr<TImage> copy(f.data->loadImageFromCurrentDataSet(sel, shown.image, nullptr));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->mImageStack, nullptr);

  sel.selectAll[2] = true;
  TImageStack* stack = nullptr;
  TImage* first = f.data->loadImageFromCurrentDataSet(sel, shown.image, &stack);
  ASSERT_TRUE(first);
  std::unique_ptr<TImageStack> owner(stack);
  ASSERT_EQ(stack->NumberOfImages(), 10);
  for (int k = 0; k < 10; ++k) {
    TImage* plane = stack->GetImage(short(k));
    ASSERT_EQ(plane->Width(), 64);
    EXPECT_EQ(PixelAt(plane, 7, 3), float(3 + 64 * 7 + 1000 * k)) << k;
    EXPECT_EQ(PixelAt(plane, 63, 63), float(63 + 64 * 63 + 1000 * k)) << k;
  }
  EXPECT_FLOAT_EQ(stack->mZCalibration, 1.0f);

  // The same selection as a volume of ten sections.
  std::unique_ptr<TImage3D> volume(f.data->loadVolumeFromCurrentDataSet(sel));
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->width, 64);
  EXPECT_EQ(volume->depth, 10);
  EXPECT_FLOAT_EQ(volume->samplingZ, 1.0f);
  EXPECT_EQ(volume->array->data[size_t(9) * 64 * 64 + 3 * 64 + 7], float(3 + 64 * 7 + 9000));
  // Without a dimension selected whole there is no volume.
  sel.selectAll[2] = false;
  EXPECT_EQ(f.data->loadVolumeFromCurrentDataSet(sel), nullptr);
}

TEST(HDF5Inspector, FourDimensionalSelectionGivesFifteenPlanesInStorageOrder) {
  Opened f("four_d.h5");
  ASSERT_TRUE(f.data);
  f.show("series");
  HDFSelectors sel;
  sel.rowDimension = 0;
  sel.columnDimension = 1;
  sel.selectAll[2] = sel.selectAll[3] = true;
  TImageStack* stack = nullptr;
  ASSERT_TRUE(f.data->loadImageFromCurrentDataSet(sel, nullptr, &stack));
  std::unique_ptr<TImageStack> owner(stack);
  ASSERT_EQ(stack->NumberOfImages(), 15);
  // The last selected dimension runs fastest, as in numpy's reshape.
  for (int l = 0; l < 15; ++l) {
    const int a = l / 5, b = l % 5;
    EXPECT_EQ(PixelAt(stack->GetImage(short(l)), 9, 4), float(4 + 32 * 9 + 1000 * a + 5000 * b)) << l;
  }
  // Only the fourth dimension whole, the third fixed at its selector.
  sel.selectAll[2] = false;
  sel.value[2] = 2;
  ASSERT_TRUE(f.data->loadImageFromCurrentDataSet(sel, nullptr, &stack));
  std::unique_ptr<TImageStack> owner2(stack);
  ASSERT_EQ(stack->NumberOfImages(), 5);
  EXPECT_EQ(PixelAt(stack->GetImage(4), 0, 0), float(1000 + 5000 * 4));
}

TEST(HDF5Inspector, ComplexDimensionJoinsRealAndImaginaryParts) {
  Opened f("complex4d.emd");
  ASSERT_TRUE(f.data);
  f.show("data/wave/data");
  const EMDDatagroup* g = f.data->findEMDGroup("data/wave/data");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->dimensionNames[3], QStringLiteral("complex"));
  EXPECT_EQ(g->units[0], kAngstrom);

  // The join box of the complex dimension: the shown slice is complex.
  HDFSelectors sel;
  sel.selectAll[3] = true;
  sel.value[2] = 3;
  HDFSlice s = f.data->readCurrentSlice(sel);
  ASSERT_EQ(s.kind, HDFSlice::Image);
  ASSERT_TRUE(s.image->IsComplex());
  EXPECT_FLOAT_EQ(Re(s.image, 4, 6), 4 + 3 + 200.0f);
  EXPECT_FLOAT_EQ(Im(s.image, 4, 6), -10.0f - 2.0f);
  // Only the complex box ticked: the shown image is copied.
  std::unique_ptr<TImage> copy(f.data->loadImageFromCurrentDataSet(sel, s.image, nullptr));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->IsComplex());
  EXPECT_FLOAT_EQ(copy->mCalibrationX, 0.1f);

  sel.selectAll[2] = true;
  TImageStack* stack = nullptr;
  ASSERT_TRUE(f.data->loadImageFromCurrentDataSet(sel, s.image, &stack));
  std::unique_ptr<TImageStack> owner(stack);
  ASSERT_EQ(stack->NumberOfImages(), 10);
  for (int k = 0; k < 10; ++k) {
    TImage* plane = stack->GetImage(short(k));
    ASSERT_TRUE(plane->IsComplex());
    EXPECT_FLOAT_EQ(Re(plane, 5, 2), 5 + 1 + 100.0f * k) << k;
    EXPECT_FLOAT_EQ(Im(plane, 5, 2), -7.0f - k) << k;
  }

  std::unique_ptr<TImage3D> volume(f.data->loadVolumeFromCurrentDataSet(sel));
  ASSERT_TRUE(volume);
  EXPECT_TRUE(volume->isComplex);
  EXPECT_EQ(volume->depth, 10);
  EXPECT_FLOAT_EQ(volume->samplingX, 0.1f);
  EXPECT_EQ(volume->calibrationUnit, uint32_t(kAngstrom));
  const size_t voxel = size_t(4) * 32 * 32 + 2 * 32 + 5; // x 5, y 2, section 4
  EXPECT_FLOAT_EQ(volume->array->data[2 * voxel], 5 + 1 + 400.0f);
  EXPECT_FLOAT_EQ(volume->array->data[2 * voxel + 1], -7.0f - 4);

  // Unjoined, the fourth selector picks the imaginary part as a real image.
  sel = HDFSelectors();
  sel.value[3] = 2;
  HDFSlice imaginary = f.data->readCurrentSlice(sel);
  ASSERT_EQ(imaginary.kind, HDFSlice::Image);
  EXPECT_FALSE(imaginary.image->IsComplex());
  EXPECT_FLOAT_EQ(PixelAt(imaginary.image, 5, 2), -7.0f);
}

namespace {

// frames.h5 as numpy wrote it (make_hdf5_fixtures.py).
float Frame(int k, int y, int x) { return float(100000 * k + 256 * y + x); }
float Series(int a, int b, int y, int x) { return float(10000 * a + 1000 * b + 32 * y + x); }

} // namespace

TEST(HDF5Inspector, NumpyStackOfFramesIsFramesOfRowsAndColumns) {
  Opened f("frames.h5");
  ASSERT_TRUE(f.data);
  f.show("frames");
  // The last two dimensions are the plane; the first selects the frame.
  HDFSlice preview = f.data->readCurrentSlice(HDFSelectors());
  ASSERT_EQ(preview.kind, HDFSlice::Image);
  ASSERT_EQ(preview.image->Width(), 256);
  ASSERT_EQ(preview.image->Height(), 256);
  EXPECT_EQ(f.data->mCurrentDataSet->selectorIndex, (std::vector<int32_t>{1, -1, -1}));
  EXPECT_EQ(PixelAt(preview.image, 17, 200), Frame(0, 200, 17));

  HDFSelectors third;
  third.value[0] = 3;
  HDFSlice frame2 = f.data->readCurrentSlice(third);
  ASSERT_EQ(frame2.kind, HDFSlice::Image);
  std::unique_ptr<TImage> loaded(f.data->loadImageFromCurrentDataSet(third, frame2.image, nullptr));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetName(), QStringLiteral("frames frames"));
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (PixelAt(loaded.get(), x, y) != Frame(2, y, x)) FAIL() << "frame 2 differs at " << x << ", " << y;

  HDFSelectors all;
  all.selectAll[0] = true;
  TImageStack* stack = nullptr;
  ASSERT_TRUE(f.data->loadImageFromCurrentDataSet(all, nullptr, &stack));
  std::unique_ptr<TImageStack> owner(stack);
  ASSERT_EQ(stack->NumberOfImages(), 5);
  for (int k = 0; k < 5; ++k) {
    const TImage* plane = stack->GetImage(short(k));
    ASSERT_EQ(plane->Width(), 256);
    ASSERT_EQ(plane->Height(), 256);
    for (int y = 0; y < 256; y += 5)
      for (int x = 0; x < 256; x += 3)
        if (PixelAt(plane, x, y) != Frame(k, y, x)) FAIL() << "frame " << k << " differs at " << x << ", " << y;
  }
}

TEST(HDF5Inspector, NumpyFourDimensionalSetAndColumnsAndAChosenPlane) {
  Opened f("frames.h5");
  ASSERT_TRUE(f.data);
  f.show("series");
  HDFSelectors sel;
  sel.value[0] = 3;
  sel.value[1] = 2;
  HDFSlice s = f.data->readCurrentSlice(sel);
  ASSERT_EQ(s.kind, HDFSlice::Image);
  ASSERT_EQ(s.image->Width(), 32);
  ASSERT_EQ(s.image->Height(), 64);
  EXPECT_EQ(PixelAt(s.image, 31, 63), Series(2, 1, 63, 31));

  // Both leading dimensions whole: 12 planes, the later one fastest.
  sel.selectAll[0] = sel.selectAll[1] = true;
  TImageStack* stack = nullptr;
  ASSERT_TRUE(f.data->loadImageFromCurrentDataSet(sel, nullptr, &stack));
  std::unique_ptr<TImageStack> owner(stack);
  ASSERT_EQ(stack->NumberOfImages(), 12);
  for (int l = 0; l < 12; ++l) EXPECT_EQ(PixelAt(stack->GetImage(short(l)), 5, 9), Series(l / 4, l % 4, 9, 5)) << l;

  // (256, 5): 256 rows of 5 columns.
  f.show("columns");
  HDFSlice columns = f.data->readCurrentSlice(HDFSelectors());
  ASSERT_EQ(columns.kind, HDFSlice::Image);
  EXPECT_EQ(columns.image->Width(), 5);
  EXPECT_EQ(columns.image->Height(), 256);
  EXPECT_EQ(PixelAt(columns.image, 4, 100), 504.0f);

  // Any two dimensions as the plane: rows along the columns of the file
  // and columns along its rows give the transposed frame.
  f.show("frames");
  HDFSelectors transposed;
  transposed.rowDimension = 2;
  transposed.columnDimension = 1;
  transposed.value[0] = 2;
  HDFSlice t = f.data->readCurrentSlice(transposed);
  ASSERT_EQ(t.kind, HDFSlice::Image);
  EXPECT_EQ(PixelAt(t.image, 7, 250), Frame(1, 7, 250));
  EXPECT_EQ(f.data->mCurrentDataSet->planeRowDimension, 2);
  // Rows along the frames: the planes are 256 wide and 5 high.
  HDFSelectors side;
  side.rowDimension = 0;
  side.columnDimension = 2;
  side.value[1] = 11;
  HDFSlice sideView = f.data->readCurrentSlice(side);
  ASSERT_EQ(sideView.kind, HDFSlice::Image);
  EXPECT_EQ(sideView.image->Width(), 256);
  EXPECT_EQ(sideView.image->Height(), 5);
  EXPECT_EQ(PixelAt(sideView.image, 40, 4), Frame(4, 10, 40));
  // A plane of one dimension twice is not a plane: the default is used.
  HDFSelectors same;
  same.rowDimension = same.columnDimension = 1;
  const std::vector<hsize_t> dims{5, 256, 256};
  EXPECT_EQ(f.data->planeOf(same, dims).rowDimension, 1);
  EXPECT_EQ(f.data->planeOf(same, dims).columnDimension, 2);
  // A trailing dimension of a few entries holds channels of one image.
  const HDFPlane channels = f.data->defaultPlane({3, 64, 48, 2});
  EXPECT_EQ(channels.rowDimension, 1);
  EXPECT_EQ(channels.columnDimension, 2);
}

TEST(HDF5Inspector, MATFilesAreColumnMajorWithReversedDimensions) {
  // MATLAB's 6 x 4 x 3 array A(r, c, n) = r + 10 c + 100 n is stored (3, 4, 6).
  Opened f("matlab.mat");
  ASSERT_TRUE(f.data);
  EXPECT_TRUE(f.data->mIsMAT);
  f.show("A");
  HDFSelectors sel;
  sel.value[0] = 2;
  HDFSlice s = f.data->readCurrentSlice(sel);
  ASSERT_EQ(s.kind, HDFSlice::Image);
  ASSERT_EQ(s.image->Width(), 4);
  ASSERT_EQ(s.image->Height(), 6);
  EXPECT_EQ(PixelAt(s.image, 3, 5), 5 + 30 + 100.0f);
  sel.selectAll[0] = true;
  TImageStack* stack = nullptr;
  ASSERT_TRUE(f.data->loadImageFromCurrentDataSet(sel, nullptr, &stack));
  std::unique_ptr<TImageStack> owner(stack);
  ASSERT_EQ(stack->NumberOfImages(), 3);
  EXPECT_EQ(PixelAt(stack->GetImage(2), 1, 4), 4 + 10 + 200.0f);
}

TEST(HDF5Inspector, OwnComplexImageFileShowsItsRealPartAsSaved) {
  // Our HDF5 writer stores a complex w x h image as (h, w, 2).
  QTemporaryDir dir;
  std::vector<float> pixels(2 * 6 * 4);
  for (size_t i = 0; i < 24; ++i) {
    pixels[2 * i] = float(i);
    pixels[2 * i + 1] = -float(i);
  }
  TImage image(6, 4, ComplexFloatData, pixels.data(), 90.0f);
  const QString path = dir.filePath("wave.h5");
  ASSERT_TRUE(SaveAsHDFfile(&image, path));
  HDFFileContent* content = ListHDFFile(path, false);
  ASSERT_TRUE(content);
  HDFInspectorData data(content);
  data.linkNodes();
  data.describeDataset("wave/data");
  HDFSlice s = data.readCurrentSlice(HDFSelectors());
  ASSERT_EQ(s.kind, HDFSlice::Image);
  EXPECT_EQ(s.image->Width(), 6);
  EXPECT_EQ(s.image->Height(), 4);
  EXPECT_EQ(PixelAt(s.image, 5, 3), 23.0f);
  HDFSelectors imaginary;
  imaginary.value[2] = 2;
  HDFSlice im = data.readCurrentSlice(imaginary);
  EXPECT_EQ(PixelAt(im.image, 5, 3), -23.0f);
}

TEST(HDF5Inspector, OwnImageFilesReadBackWithTheCalibrationTheyStore) {
  // x + 10 y over a 5 x 3 image, so that a transposition shows; x and y
  // sampled apart, so that a swap of the two shows.
  struct Case {
    const char* name;
    int32_t unit;
    float x, y;
    bool complex;
    int32_t unitBack;
    float xBack, yBack;
  };
  const Case cases[] = {
      {"angstrom", kAngstrom, 0.5f, 0.25f, false, kNanometer, 0.05f, 0.025f},
      {"nanometre", kNanometer, 0.2f, 0.4f, false, kNanometer, 0.2f, 0.4f},
      {"wave", kAngstrom, 0.5f, 0.5f, true, kNanometer, 0.05f, 0.05f},
      {"pixels", kPixels, 1.0f, 1.0f, false, kPixels, 1.0f, 1.0f},
      // The file keeps no reciprocal calibration ("px" and 0, 0).
      {"reciprocal", kInverseNanometer, 0.1f, 0.1f, false, kPixels, 1.0f, 1.0f},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 5, h = 3;
    std::vector<float> pixels(size_t(w * h * (c.complex ? 2 : 1)));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y * w + x);
        if (c.complex) {
          pixels[2 * i] = float(x + 10 * y);
          pixels[2 * i + 1] = 0.0f;
        } else {
          pixels[i] = float(x + 10 * y);
        }
      }
    TImage image(w, h, c.complex ? ComplexFloatData : FloatData, pixels.data(), 90.0f);
    image.mCalibrationUnit = c.unit;
    image.mCalibrationX = c.x;
    image.mCalibrationY = c.y;
    const QString path = dir.filePath(QString::fromLatin1(c.name) + ".h5");
    ASSERT_TRUE(SaveAsHDFfile(&image, path));

    HDFFileContent* content = ListHDFFile(path, false);
    ASSERT_TRUE(content);
    HDFInspectorData data(content);
    data.linkNodes();
    const QString dataset = QString::fromLatin1(c.name) + "/data";
    const HDFDatasetDescription d = data.describeDataset(dataset);
    data.prepareEMDGroup(dataset, d.rank);
    CapturingMessageSink sink;
    HDFSlice s = data.readCurrentSlice(HDFSelectors());
    ASSERT_EQ(s.kind, HDFSlice::Image);
    std::unique_ptr<TImage> loaded(data.loadImageFromCurrentDataSet(HDFSelectors(), s.image, nullptr));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->Width(), w);
    ASSERT_EQ(loaded->Height(), h);
    EXPECT_EQ(PixelAt(loaded.get(), 4, 2), 24.0f);
    EXPECT_EQ(PixelAt(loaded.get(), 1, 2), 21.0f);
    EXPECT_EQ(loaded->mCalibrationUnit, c.unitBack);
    EXPECT_FLOAT_EQ(loaded->mCalibrationX, c.xBack);
    EXPECT_FLOAT_EQ(loaded->mCalibrationY, c.yBack);
    EXPECT_FLOAT_EQ(loaded->mPhysicalWidth, c.xBack * w);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
    EXPECT_TRUE(sink.log().isEmpty()) << sink.log().toStdString();
  }
}
