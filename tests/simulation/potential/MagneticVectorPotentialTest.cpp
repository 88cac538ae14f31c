// The magnetic vector potential: its parameter table, the element volume
// against the analytic A_z = (m_x y - m_y x) f(r), the 2-D and 3-D maps of a
// cell (wrapping, moments along the beam, empty cells, bad grids) and the
// diagnostic display through the image-display hook.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "simulation/potential/MagneticVectorPotential.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/potential/PotentialTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

const char* kHeader =
    "Element a0(T A^3) b0(A^3) a1(T A^3.5) b1(A^3.5) a2(T A^4) b2(A^4) a3(T A^4.5) b3(A^4.5) a4(T A^5) b4(A^5) A(T A) "
    "B(T)\n";
// Two elements with smooth radial functions; the lower-case symbol is found
// by the atoms' "Co".
const char* kTwoElements =
    "FE 2.0 1.0 0.5 2.0 0.25 3.0 0.125 4.0 0.0625 5.0 7.0 8.0\n"
    "co 1.0 0.5 0.0 1.0 0.0 1.0 0.0 1.0 0.0 1.0 0.0 0.0\n";

class MagneticTable {
public:
  explicit MagneticTable(const QString& lines) {
    path = dir.filePath("magnetic.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((QString(kHeader) + lines).toLatin1());
  }
  // Makes it the program's table; the compiled-in one comes back after.
  bool use() { return UseMagneticParameterFile(path); }
  ~MagneticTable() { UseMagneticParameterFile(kMagneticParameterResource); }

  QTemporaryDir dir;
  QString path;
};

using potential_test::Specimen;

Specimen MakeRectangularSpecimen(double a, double b, double c, const std::vector<BasisSite>& atoms) {
  Specimen s;
  s.crystal.reset(MakeCrystal(a, b, c, 90, 90, 90, 1, false, atoms));
  s.specimen = std::make_unique<TSpecimen>(s.crystal.get());
  return s;
}

double AnalyticAz(const MagneticParameters& record, TVector m, double x, double y, double z) {
  return (m.x * y - m.y * x) * MagneticRadialFunction(record, std::sqrt(x * x + y * y + z * z));
}

// Linear interpolation of f on steps of dx keeps the volume within about 1 %
// of the analytic value on these grids.
const TVector kInPlane{std::sqrt(0.5), std::sqrt(0.5), 0.0, 0.0};

TEST(MagneticParameterTable, ReadsRecordsUntilAShortLine) {
  EnsureCrystalResources();
  MagneticParameters table[kMaxMagneticElements];
  int count = -1;
  {
    MagneticTable file(QString(kTwoElements) + "\n\n");
    EXPECT_TRUE(loadMagneticVectorPotentialParameters(table, &count, file.path));
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(table[0].symbol, "FE");
    EXPECT_DOUBLE_EQ(table[0].a[0], 2.0);
    EXPECT_DOUBLE_EQ(table[0].b[0], 1.0);
    EXPECT_DOUBLE_EQ(table[0].a[4], 0.0625);
    EXPECT_DOUBLE_EQ(table[0].b[4], 5.0);
    EXPECT_DOUBLE_EQ(table[0].A, 7.0);
    EXPECT_DOUBLE_EQ(table[0].B, 8.0);
  }
  {
    MagneticTable file(QString(kTwoElements) + "Ni 1 2 3 4 5 6 7 8 9 10 11\nMn 1 1 1 1 1 1 1 1 1 1 1 1\n");
    EXPECT_FALSE(loadMagneticVectorPotentialParameters(table, &count, file.path));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(file.use());
    EXPECT_EQ(MagneticElementIndex("Co"), 1);
    EXPECT_EQ(MagneticElementIndex("Mn"), -1);
  }
  {
    QString many;
    for (int i = 0; i < kMaxMagneticElements + 3; ++i) many += QString("E%1 1 1 1 1 1 1 1 1 1 1 1 1\n").arg(i);
    MagneticTable file(many);
    EXPECT_TRUE(loadMagneticVectorPotentialParameters(table, &count, file.path));
    EXPECT_EQ(count, kMaxMagneticElements);
  }
  CapturingMessageSink sink;
  EXPECT_FALSE(loadMagneticVectorPotentialParameters(table, &count, "/nonexistent/magnetic.txt"));
  EXPECT_EQ(count, 0);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].contains("Unable to open file"));
  // The compiled-in table has its header and no elements.
  EXPECT_TRUE(loadMagneticVectorPotentialParameters(table, &count));
  EXPECT_EQ(count, 0);
}

TEST(MagneticParameterTable, ElementsMatchIgnoringCase) {
  EnsureCrystalResources();
  MagneticTable file(kTwoElements);
  ASSERT_TRUE(file.use());
  Specimen s = MakeRectangularSpecimen(5, 5, 5, {{"Fe", 0, 0, 0}, {"Co", 0.5, 0.5, 0.5}, {"Si", 0.25, 0.25, 0.25}});
  std::vector<int> found;
  for (int i = 0; i < s->mNumAtoms; ++i) found.push_back(hasMagneticPotential(&s->mAtoms[i]));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int>{-1, 0, 1}));
}

TEST(MagneticElementVolume, EqualsTheAnalyticPotentialInsideItsSphere) {
  EnsureCrystalResources();
  MagneticTable file(kTwoElements);
  ASSERT_TRUE(file.use());
  const MagneticParameters& fe = magneticVectorPotentialParameters().records[0];
  const int n = 24;
  const double dx = 0.1, dy = 0.12, dz = 0.15;
  TImage3D volume(n, n + 2, n - 4, RealArraySpace, 90.0f);
  volume.samplingX = float(dx);
  volume.samplingY = float(dy);
  volume.samplingZ = float(dz);
  magneticVectorPotential(0, kInPlane, &volume);
  const double rMax = std::min({n / 2 * dx, (n + 2) / 2 * dy, (n - 4) / 2 * dz});
  int inside = 0, corners = 0;
  for (int j = 0; j < volume.depth; ++j)
    for (int k = 0; k < volume.height; ++k)
      for (int l = 0; l < volume.width; ++l) {
        const double x = (l - n / 2) * dx, y = (k - (n + 2) / 2) * dy, z = (j - (n - 4) / 2) * dz;
        const float value = volume.array->data[l + volume.width * (k + volume.height * j)];
        if (std::sqrt(x * x + y * y + z * z) >= rMax) {
          ASSERT_EQ(value, 0.0f) << l << ' ' << k << ' ' << j;
          ++corners;
        } else {
          const double expected = AnalyticAz(fe, kInPlane, x, y, z);
          ASSERT_NEAR(value, expected, 1e-2 * std::fabs(expected) + 1e-6) << l << ' ' << k << ' ' << j;
          ++inside;
        }
      }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(corners, 1000);

  magneticVectorPotential(0, TVector{0.0, 0.0, 1.0, 0.0}, &volume);
  for (int64_t i = 0; i < int64_t(volume.width) * volume.height * volume.depth; ++i)
    ASSERT_EQ(volume.array->data[i], 0.0f);
}

// The 2-D map of one atom, as its values relative to the atom's pixel.
double MapAround(const TArray& map, int x0, int y0, int dx, int dy) {
  const int x = ((x0 + dx) % map.width + map.width) % map.width;
  const int y = ((y0 + dy) % map.height + map.height) % map.height;
  return map.data[2 * (int64_t(y) * map.width + x)];
}

TEST(MagneticMaps, ProjectedMapWrapsAtTheCellEdgeAndVanishesWithoutInPlaneMoment) {
  EnsureCrystalResources();
  MagneticTable file(kTwoElements);
  ASSERT_TRUE(file.use());
  const int nx = 64, ny = 48;
  Specimen centred = MakeRectangularSpecimen(10, 9, 5, {{"Fe", 0.5, 0.5, 0.5}});
  Specimen corner = MakeRectangularSpecimen(10, 9, 5, {{"Fe", 0.0, 0.0, 0.0}});
  TArray a(nx, ny, ComplexArraySpace), b(nx, ny, ComplexArraySpace);
  ASSERT_TRUE(centred->CalculateMagneticVectorPotential(kInPlane, &a));
  ASSERT_TRUE(corner->CalculateMagneticVectorPotential(kInPlane, &b));
  double largest = 0.0;
  for (int dy = -ny / 2; dy < ny / 2; ++dy)
    for (int dx = -nx / 2; dx < nx / 2; ++dx) {
      const double va = MapAround(a, nx / 2, ny / 2, dx, dy);
      ASSERT_FLOAT_EQ(va, MapAround(b, 0, 0, dx, dy)) << dx << ' ' << dy;
      // A_z is odd about the atom and nothing reaches the imaginary part.
      ASSERT_NEAR(va, -MapAround(a, nx / 2, ny / 2, -dx, -dy), 1e-6) << dx << ' ' << dy;
      ASSERT_EQ(a.data[2 * (int64_t((ny / 2 + dy + ny) % ny) * nx + (nx / 2 + dx + nx) % nx) + 1], 0.0f);
      largest = std::max(largest, std::fabs(va));
    }
  EXPECT_GT(largest, 1e-3);
  // Far from the atom (beyond 3 A) the map is zero.
  EXPECT_EQ(MapAround(a, nx / 2, ny / 2, nx / 2 - 1, 0), 0.0);

  ASSERT_TRUE(centred->CalculateMagneticVectorPotential(TVector{0.0, 0.0, 1.0, 0.0}, &a));
  for (int64_t i = 0; i < a.FloatCount(); ++i) ASSERT_EQ(a.data[i], 0.0f);
}

TEST(MagneticMaps, CellsSmallerThanTheElementVolumeAddEveryPeriodicImage) {
  EnsureCrystalResources();
  MagneticTable file(kTwoElements);
  ASSERT_TRUE(file.use());
  // Four atoms in an 8 A cell are the 4 A cell of one atom, repeated: the
  // maps agree pixel for pixel on the same pixel size.
  Specimen small = MakeRectangularSpecimen(4, 4, 3, {{"Fe", 0.25, 0.25, 0}});
  Specimen large = MakeRectangularSpecimen(
      8, 8, 3, {{"Fe", 0.125, 0.125, 0}, {"Fe", 0.625, 0.125, 0}, {"Fe", 0.125, 0.625, 0}, {"Fe", 0.625, 0.625, 0}});
  TArray a(32, 32, RealArraySpace), b(64, 64, RealArraySpace);
  ASSERT_TRUE(small->CalculateMagneticVectorPotential(kInPlane, &a));
  ASSERT_TRUE(large->CalculateMagneticVectorPotential(kInPlane, &b));
  double largest = 0.0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      ASSERT_NEAR(b.data[y * 64 + x], a.data[(y % 32) * 32 + x % 32], 1e-5) << x << ' ' << y;
      largest = std::max(largest, double(std::fabs(a.data[y % 32 * 32 + x % 32])));
    }
  EXPECT_GT(largest, 1e-3);
}

TEST(MagneticMaps, EmptyCellsAndBadGrids) {
  EnsureCrystalResources();
  MagneticTable file(kTwoElements);
  ASSERT_TRUE(file.use());
  Specimen silicon = MakeRectangularSpecimen(5, 5, 5, {{"Si", 0.5, 0.5, 0.5}});
  TArray map(16, 16, ComplexArraySpace);
  map.data[3] = 1.0f;
  ASSERT_TRUE(silicon->CalculateMagneticVectorPotential(kInPlane, &map));
  for (int64_t i = 0; i < map.FloatCount(); ++i) ASSERT_EQ(map.data[i], 0.0f);

  Specimen iron = MakeRectangularSpecimen(5, 5, 5, {{"Fe", 0.5, 0.5, 0.5}});
  CapturingMessageSink sink;
  TArray narrow(0, 8, RealArraySpace), flat(8, 0, RealArraySpace);
  EXPECT_FALSE(iron->CalculateMagneticVectorPotential(kInPlane, &narrow));
  EXPECT_FALSE(iron->CalculateMagneticVectorPotential(kInPlane, &flat));
  EXPECT_EQ(sink.messages(),
            (QStringList{"Error: Width of calculation is zero", "Error: Height of calculation is zero"}));
}

TEST(MagneticMaps, VolumeMapHoldsTheAnalyticPotentialOnItsPlanesAndWraps) {
  EnsureCrystalResources();
  MagneticTable file(kTwoElements);
  ASSERT_TRUE(file.use());
  const MagneticParameters& fe = magneticVectorPotentialParameters().records[0];
  const int nx = 64, ny = 64, nz = 20;
  const double a = 10, b = 10, c = 5;  // voxels 0.15625 x 0.15625 x 0.25 A
  Specimen centred = MakeRectangularSpecimen(a, b, c, {{"Fe", 0.5, 0.5, 0.5}});
  Specimen bottom = MakeRectangularSpecimen(a, b, c, {{"Fe", 0.5, 0.5, 0.0}});
  TArray3D up(nx, ny, nz, RealArraySpace), down(nx, ny, nz, RealArraySpace);
  ASSERT_TRUE(centred->CalculateMagneticVectorPotential(kInPlane, &up));
  ASSERT_TRUE(bottom->CalculateMagneticVectorPotential(kInPlane, &down));
  const struct {
    int x, y, z;
  } offsets[] = {{3, 1, 2}, {-5, 2, -1}, {0, 4, 3}, {6, -6, 0}, {1, 0, -4}};
  for (const auto& o : offsets) {
    const int64_t at = (nx / 2 + o.x) + int64_t(nx) * ((ny / 2 + o.y) + int64_t(ny) * (nz / 2 + o.z));
    const double expected = AnalyticAz(fe, kInPlane, o.x * a / nx, o.y * b / ny, o.z * c / nz);
    EXPECT_NEAR(up.data[at], expected, 1.5e-2 * std::fabs(expected)) << o.x << ' ' << o.y << ' ' << o.z;
  }
  for (int z = 0; z < nz; ++z)
    for (int64_t i = 0; i < int64_t(nx) * ny; ++i)
      ASSERT_EQ(down.data[int64_t((z + nz / 2) % nz) * nx * ny + i], up.data[int64_t(z) * nx * ny + i]) << z;
}

TEST(MagneticDiagnostic, ShowsBothMapsOrSaysThatNoParametersExist) {
  EnsureCrystalResources();
  std::vector<TImage*> shown;
  SetImageDisplayHook([&shown](TImage* image) { shown.push_back(image); });
  Specimen iron = MakeRectangularSpecimen(8, 6, 4, {{"Fe", 0.3, 0.6, 0.5}});
  {
    CapturingMessageSink sink;
    UseMagneticParameterFile(kMagneticParameterResource);
    ShowMagneticVectorPotentialMaps(iron.specimen.get(), 32, 24, 8);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(sink.log().contains("No magnetic vector potential parameters are available"));
  }
  {
    MagneticTable file(kTwoElements);
    ASSERT_TRUE(file.use());
    ShowMagneticVectorPotentialMaps(iron.specimen.get(), 32, 24, 8);
  }
  SetImageDisplayHook(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  std::unique_ptr<TImage> projected(shown[0]);
  TImage* plane = shown[1];
  std::unique_ptr<TImageStack> stack(plane->mImageStack);
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->NumberOfImages(), 8);
  EXPECT_FLOAT_EQ(stack->mZCalibration, 0.5f);

  MagneticTable file(kTwoElements);
  ASSERT_TRUE(file.use());
  const TVector moment{std::cos(M_PI / 4), std::sin(M_PI / 4), 0.0, 0.0};
  TArray map(32, 24, RealArraySpace);
  ASSERT_TRUE(iron->CalculateMagneticVectorPotential(moment, &map));
  TArray3D volume(32, 24, 8, RealArraySpace);
  ASSERT_TRUE(iron->CalculateMagneticVectorPotential(moment, &volume));
  EXPECT_EQ(projected->mWidth, 32);
  EXPECT_EQ(projected->mHeight, 24);
  EXPECT_FLOAT_EQ(projected->mCalibrationX, 0.25f);
  EXPECT_FLOAT_EQ(projected->mCalibrationY, 0.25f);
  EXPECT_EQ(projected->mCalibrationUnit, kAngstrom);
  // Shown upside down: row 0 of the image is the map's last row.
  const float* pixels = projected->GetArray()->data;
  const float* first = stack->GetImage(0)->GetArray()->data;
  double largest = 0.0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      ASSERT_EQ(pixels[y * 32 + x], map.data[(23 - y) * 32 + x]);
      ASSERT_EQ(first[y * 32 + x], volume.data[(23 - y) * 32 + x]);
      largest = std::max(largest, double(std::fabs(pixels[y * 32 + x])));
    }
  EXPECT_GT(largest, 1e-3);
}

}  // namespace
