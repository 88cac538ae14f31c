// The reciprocal lattice: its table, geometry against numpy, structure
// factors and absences against gemmi, orientation, the drawn patterns and
// their Kikuchi and HOLZ lines. The references are written by
// tests/crystal/fixtures/make_recip_lattice_references.py. With
// QUORIN_SCREENSHOT_DIR set the patterns are saved there as PNG files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/progress/ParallelParts.h"
#include "crystal/TRecipLattice.h"
#include "image/microscope/ElectronWavelength.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/GLCanvasSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ProcessStatus.h"
#include "tests/support/RecordingPaintDevice.h"
#include "tests/support/RecordingProgressIndicator.h"

namespace {

using Indices = std::tuple<int, int, int>;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

// The fixture file, parsed.
struct References {
  struct Geometry {
    double cell[6];
    std::map<Indices, double> g;
    std::vector<std::pair<std::pair<Indices, Indices>, double>> angles;
  };
  struct Structure {
    int group = 1;
    double cell[6];
    std::vector<BasisSite> sites;
    std::vector<std::string> elements;
    std::map<Indices, std::pair<double, bool>> reflections;  // normalised |F|^2, absent
  };
  std::map<std::string, Geometry> geometries;
  std::map<std::string, Structure> structures;
  std::map<std::string, std::array<Vec3, 3>> frames;  // "Si 1 1 0" -> a*, b*, c* in the zone frame
  double wavelength200 = 0;
};

const References& Refs() {
  static References refs = [] {
    References r;
    References::Geometry* geometry = nullptr;
    References::Structure* structure = nullptr;
    std::array<Vec3, 3>* frame = nullptr;
    int axis = 0;
    for (const QString& line : FixtureLines("recip_lattice_references.txt")) {
      const QStringList f = line.split(' ', Qt::SkipEmptyParts);
      if (f.isEmpty()) continue;
      auto num = [&](int i) { return f[i].toDouble(); };
      auto idx = [&](int i) { return Indices{f[i].toInt(), f[i + 1].toInt(), f[i + 2].toInt()}; };
      if (f[0] == "geometry") {
        geometry = &r.geometries[f[1].toStdString()];
        for (int i = 0; i < 6; ++i) geometry->cell[i] = num(2 + i);
      } else if (f[0] == "g") {
        geometry->g[idx(1)] = num(4);
      } else if (f[0] == "angle") {
        geometry->angles.push_back({{idx(1), idx(4)}, num(7)});
      } else if (f[0] == "structure") {
        structure = &r.structures[f[1].toStdString()];
        structure->group = f[3].toInt();
        for (int i = 0; i < 6; ++i) structure->cell[i] = num(4 + i);
      } else if (f[0] == "site") {
        structure->elements.push_back(f[1].toStdString());
        structure->sites.push_back({nullptr, num(2), num(3), num(4), 1.0, num(5)});
      } else if (f[0] == "reflection") {
        structure->reflections[idx(1)] = {num(4), f[5] == "1"};
      } else if (f[0] == "frame") {
        frame = &r.frames[(f[1] + " " + f[2] + " " + f[3] + " " + f[4]).toStdString()];
        axis = 0;
      } else if (f[0] == "axis") {
        (*frame)[size_t(axis++)] = Vec3{num(1), num(2), num(3)};
      } else if (f[0] == "wavelength") {
        r.wavelength200 = num(2);
      }
    }
    for (auto& [name, s] : r.structures)
      for (size_t i = 0; i < s.sites.size(); ++i) s.sites[i].element = s.elements[i].c_str();
    return r;
  }();
  return refs;
}
using Geometry = References::Geometry;

// A crystal of a reference structure on the X-ray (Mott-Bethe) branch with
// the Cromer-Mann coefficients.
TCrystal* ReferenceCrystal(const std::string& name) {
  const References::Structure& s = Refs().structures.at(name);
  TCrystal* crystal = MakeCrystal(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5], s.group, false,
                                  s.sites);
  crystal->mUseElectronScatteringParameters = false;
  crystal->mUse5ParameterXRayFit = false;
  crystal->updateScatteringFactors();
  return crystal;
}

TCrystal* CubicCell(double a) {
  TCrystal* crystal = MakeCrystal(a, a, a, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}});
  crystal->mUseElectronScatteringParameters = false;
  crystal->mUse5ParameterXRayFit = false;
  crystal->updateScatteringFactors();
  return crystal;
}

// A pattern that owns its crystal.
std::unique_ptr<TRecipLattice> Pattern(TCrystal* crystal, DiffractionPatternType type, float gMax = -1.0f) {
  auto lattice = std::make_unique<TRecipLattice>(crystal, type, true);
  if (gMax > 0.0f) {
    lattice->mMaxGVector = gMax;
    lattice->ReCalculate();
  }
  return lattice;
}

QImage RenderLattice(TRecipLattice& lattice, const char* name, int size = 600) {
  EnsureCrystalGuiApplication();
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setBackground(Qt::white);
  lattice.SetObjectRect(0, 0, size - 1, size - 1);
  lattice.Draw(painter);
  painter.end();
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) image.save(QDir(folder).filePath(QString("recip_lattice_%1.png").arg(name)));
  return image;
}

// The reference zone frame turned so that the pattern's x direction lies
// along +x, as the pattern shows it.
struct ZoneFrame {
  std::array<Vec3, 3> axes;
  double turn = 0;  // radians
  Vec3 G(double h, double k, double l) const {
    Vec3 g{h * axes[0].x + k * axes[1].x + l * axes[2].x, h * axes[0].y + k * axes[1].y + l * axes[2].y,
           h * axes[0].z + k * axes[1].z + l * axes[2].z};
    const double c = std::cos(turn), s = std::sin(turn);
    return Vec3{c * g.x - s * g.y, s * g.x + c * g.y, g.z};
  }
};

ZoneFrame FrameOf(const std::string& key, const TVector& xDirection) {
  ZoneFrame frame{Refs().frames.at(key), 0.0};
  const Vec3 x = frame.G(xDirection.x, xDirection.y, xDirection.z);
  frame.turn = -std::atan2(x.y, x.x);
  return frame;
}

bool InZone(const TReflection& r, const TVector& zone) {
  return r.mH * zone.x + r.mK * zone.y + r.mL * zone.z == 0.0;
}

}  // namespace

// ---- the table ----

TEST(RecipLatticeTable, FourAngstromCubicCellHasNineteenCubedRecordsInIndexOrder) {
  auto lattice = Pattern(CubicCell(4.0), SADPattern);
  ASSERT_EQ(lattice->mMaxGVector, 2.0f);
  EXPECT_EQ(lattice->mMaxH, 9);
  EXPECT_EQ(lattice->mMaxK, 9);
  EXPECT_EQ(lattice->mMaxL, 9);
  ASSERT_EQ(lattice->NumReflections(), 6859);
  const TReflection& first = lattice->mReflections[0];
  const TReflection& last = lattice->mReflections[6858];
  EXPECT_EQ(std::make_tuple(first.mH, first.mK, first.mL), std::make_tuple(int16_t(-9), int16_t(-9), int16_t(-9)));
  EXPECT_EQ(std::make_tuple(last.mH, last.mK, last.mL), std::make_tuple(int16_t(9), int16_t(9), int16_t(9)));
  // h runs fastest, l slowest.
  EXPECT_EQ(lattice->mReflections[1].mH, -8);
  EXPECT_EQ(lattice->mReflections[19].mK, -8);
  EXPECT_EQ(lattice->mReflections[361].mL, -8);
  // Inside g-max only; |g| exactly on g-max is inside.
  EXPECT_EQ(lattice->GetReflection(9, 0, 0)->mStructureFactor, 0.0f);
  EXPECT_GT(lattice->GetReflection(8, 0, 0)->mStructureFactor, 0.0f);
}

TEST(RecipLatticeTable, CopyOwnsItsCrystalAndTable) {
  auto first = Pattern(CubicCell(4.0), KinematicalCBEDPattern);
  first->mCameraLength = 123.0f;
  auto* copy = static_cast<TRecipLattice*>(first->Copy());
  EXPECT_NE(copy->mCrystal, first->mCrystal);
  EXPECT_TRUE(copy->mOwnsCrystal);
  EXPECT_EQ(copy->mCameraLength, 123.0f);
  ASSERT_EQ(copy->NumReflections(), first->NumReflections());
  EXPECT_EQ(copy->GetReflection(1, 2, 3)->mStructureFactor, first->GetReflection(1, 2, 3)->mStructureFactor);
  EXPECT_STREQ(copy->mName, "Kinematical CBED Pattern");
  delete copy;  // deletes its own crystal; the first stays whole
  RenderLattice(*first, "after_copy_deleted", 200);
  EXPECT_GT(first->GetReflection(1, 0, 0)->mStructureFactor, 0.0f);
}

TEST(RecipLatticeTable, TableBeyondMemoryOrSixteenBitsIsRefusedBeforeAllocation) {
  CapturingMessageSink sink;
  auto lattice = Pattern(CubicCell(4.0), SADPattern);
  for (float gMax : {1.0e4f, 1.0e6f}) {
    lattice->mMaxGVector = gMax;
    EXPECT_FALSE(lattice->ReCalculate()) << gMax;
    EXPECT_EQ(lattice->mReflections, nullptr);
    EXPECT_EQ(lattice->NumReflections(), 1);
  }
  EXPECT_TRUE(sink.messages().contains("Out of Memory while making the reciprocal lattice"))
      << sink.messages().join('|').toStdString();
  // The painter does not try again, and a sensible g-max builds a table.
  RenderLattice(*lattice, "refused", 100);
  lattice->mMaxGVector = 1.0f;
  EXPECT_TRUE(lattice->ReCalculate());
  EXPECT_EQ(lattice->mMaxH, 5);
}

// The table filled on the engine's part threads equals the one-thread
// table record for record, and the progress grows to the number of
// reflections inside g-max, also when the system gives no part thread or only one (the caller
// then does the rows).
TEST(RecipLatticeTable, PartThreadsTableEqualsOneThreadTable) {
  auto lattice = Pattern(ReferenceCrystal("rutile"), SADPattern, 2.5f);
  const int64_t n = lattice->NumReflections();
  std::vector<TReflection> single(lattice->mReflections, lattice->mReflections + n);
  int64_t inside = 0;
  for (int64_t i = 0; i < n; ++i) inside += lattice->mReflections[i].mG <= 2.5f;
  std::vector<int64_t> done;
  lattice->mTableProgress = [&](int64_t d, int64_t total) {
    done.push_back(d);
    EXPECT_EQ(total, inside);
    return true;
  };
  const struct {
    int threads;
    bool refuse;
    int startsAllowed;
  } cases[] = {{1, false, -1}, {3, false, -1}, {8, false, -1}, {4, true, -1}, {4, false, 1}, {4, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, refused " << c.refuse << ", starts " << c.startsAllowed);
    done.clear();
    RefusePartThreadsForTesting(c.refuse);
    AllowPartThreadStartsForTesting(c.startsAllowed);
    EXPECT_TRUE(lattice->CalculateScatteringFactors(c.threads));
    RefusePartThreadsForTesting(false);
    AllowPartThreadStartsForTesting(-1);
    ASSERT_EQ(lattice->NumReflections(), n);
    for (int64_t i = 0; i < n; ++i) {
      const TReflection &a = single[size_t(i)], &b = lattice->mReflections[i];
      ASSERT_TRUE(a.mH == b.mH && a.mK == b.mK && a.mL == b.mL && a.mG == b.mG && a.mG2 == b.mG2 &&
                  a.mStructureFactor == b.mStructureFactor)
          << "record " << i;
    }
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), inside);
  }
}

// A P 1 cell of many atoms at random sites: a fill of about a million atom
// terms a plane, long enough to be stopped in the middle.
TCrystal* CrowdedCell(double a, int atoms) {
  std::vector<BasisSite> sites;
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  for (int i = 0; i < atoms; ++i) sites.push_back({i % 2 ? "Si" : "O", next(), next(), next()});
  return MakeCrystal(a, a, a, 90, 90, 90, 1, false, sites);
}

// A stop at the first report ends the fill within a few rows, on every
// thread count, and leaves no table: nothing is drawn from it and the next
// request fills again.
TEST(RecipLatticeTable, AStoppedFillLeavesNoTableAndTheNextRequestFillsAgain) {
  auto lattice = Pattern(CrowdedCell(12.0, 60), SADPattern);
  ASSERT_TRUE(lattice->HasTable());
  const int16_t H = lattice->mMaxH;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    int64_t lastDone = -1, sums = 0;
    int calls = 0;
    lattice->mTableProgress = [&](int64_t done, int64_t total) {
      ++calls;
      lastDone = done;
      sums = total;
      return false;
    };
    EXPECT_FALSE(lattice->CalculateScatteringFactors(threads));
    EXPECT_EQ(calls, 1);
    EXPECT_GT(sums, 1000);
    // The first report comes early (its rows are the reporting thread's and
    // what the others did meanwhile, more of it on a loaded machine).
    EXPECT_LT(lastDone, sums / 2);
    EXPECT_TRUE(lattice->TableStopped());
    EXPECT_FALSE(lattice->HasTable());
    EXPECT_EQ(lattice->NumReflections(), 1);
    // The painter draws what there is and does not fill.
    calls = 0;
    RenderLattice(*lattice, "stopped", 100);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(lattice->HasTable());
    lattice->mTableProgress = nullptr;
    EXPECT_TRUE(lattice->ReCalculate());
    EXPECT_FALSE(lattice->TableStopped());
    EXPECT_EQ(lattice->mMaxH, H);
    EXPECT_GT(lattice->GetReflection(1, 0, 0)->mG, 0.0f);
  }
}

// A table of a large cell (25 A to g-max 4: 203^3 records, 300 MB) is
// written by the fill as its rows are done, not cleared on the calling
// thread before the fill's first report: with no part thread to be had the
// caller reports after its first row, when next to none of the table is in
// memory yet; a stop there leaves no table.
TEST(RecipLatticeTable, ALargeTableIsNotWrittenBeforeTheFillsFirstReport) {
  auto lattice = Pattern(CubicCell(25.0), SADPattern, 0.5f);
  lattice->mMaxGVector = 4.0f;
  const long tableKilobytes = long(sizeof(TReflection)) * 203 * 203 * 203 / 1024;
  const long before = StatusKilobytes("VmRSS:");
  ASSERT_GT(before, 0);
  long atFirstReport = -1;
  lattice->mTableProgress = [&](int64_t, int64_t) {
    atFirstReport = StatusKilobytes("VmRSS:");
    return false;
  };
  RefusePartThreadsForTesting(true);
  EXPECT_FALSE(lattice->ReCalculate());
  RefusePartThreadsForTesting(false);
  EXPECT_EQ(lattice->mMaxH, 0) << "no table";
  ASSERT_GT(atFirstReport, 0);
  EXPECT_LT(atFirstReport - before, tableKilobytes / 10) << "kB of a table of " << tableKilobytes << " kB";
}

// The fill's total, its reflections inside g-max counted row by row from
// the roots of |g|^2 in h, is the count of every record of the filled
// table inside g-max: cubic, hexagonal and triclinic cells, a g-max on a
// reflection (rows that touch the sphere) and one between them.
TEST(RecipLatticeTable, TheFillsTotalIsEveryReflectionInsideGMax) {
  const struct {
    const char* name;
    double cell[6];
    float gMax;
  } cases[] = {
      {"cubic, g-max on 300", {4, 4, 4, 90, 90, 90}, 0.75f},
      {"cubic, between shells", {4, 4, 4, 90, 90, 90}, 0.8f},
      {"hexagonal", {3.2, 3.2, 5.2, 90, 90, 120}, 1.3f},
      {"triclinic", {5.1, 6.3, 7.7, 71, 103, 117}, 1.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lattice = Pattern(MakeCrystal(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5], 1, false,
                                       {{"Cu", 0.1, 0.2, 0.3}}),
                           SADPattern, 0.5f);
    lattice->mMaxGVector = c.gMax;
    int64_t total = -1;
    lattice->mTableProgress = [&](int64_t, int64_t all) {
      total = all;
      return true;
    };
    ASSERT_TRUE(lattice->ReCalculate());
    const double gMax2 = double(c.gMax) * double(c.gMax);
    int64_t inside = 0;
    for (int64_t i = 0; i < lattice->NumReflections(); ++i) {
      const TReflection& r = lattice->mReflections[i];
      const double g = std::sqrt(lattice->mCrystal->ReciprocalLengthSquared(r.mH, r.mK, r.mL));
      inside += g * g <= gMax2;
    }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(total, inside);
  }
}

// The progress display of a long fill: opened by the fill when none is
// open, its Stop (gAbort, set here by the first event pass) ends the fill;
// a short fill opens none and a stop left over from an earlier run does not
// end it.
TEST(RecipLatticeTable, ALongFillShowsItsProgressAndTakesTheStop) {
  EnsureCrystalGuiApplication();
  RecordingProgressHooks recording;
  EngineHooks hooks;
  int passes = 0;
  hooks.handleEvents = [&] {
    ++passes;
    if (gProgressDialog) gAbort = true;
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  auto lattice = std::make_unique<TRecipLattice>(CrowdedCell(12.0, 60), SADPattern, true);
  EXPECT_EQ(recording.opened, 1);
  EXPECT_EQ(gProgressDialog, nullptr);
  EXPECT_GT(passes, 0);
  EXPECT_TRUE(lattice->TableStopped());
  EXPECT_FALSE(lattice->HasTable());
  gAbort = true;  // left over
  auto small = Pattern(CubicCell(4.0), SADPattern);
  EXPECT_TRUE(small->HasTable());
  EXPECT_EQ(recording.opened, 1);
  gAbort = false;
  SetEngineHooks(previous);
}

// What the fill's own event passes ask of the pattern waits for the fill:
// a g-max typed meanwhile is filled once the running fill has ended, also
// one whose table is refused for its size (no table then, and the running
// fill does not read a table freed under it); for a new table and for a
// refill of the table there is.
TEST(RecipLatticeTable, AFillAskedForDuringAFillWaitsForIt) {
  CapturingMessageSink sink;
  for (const bool refill : {false, true})
  for (float asked : {1.0f, 1.0e6f}) {
    SCOPED_TRACE(testing::Message() << asked << (refill ? " in a refill" : " in a new table"));
    auto lattice = Pattern(CrowdedCell(12.0, 60), SADPattern);
    int calls = 0;
    lattice->mTableProgress = [&](int64_t, int64_t) {
      if (++calls == 1) {
        lattice->mMaxGVector = asked;
        EXPECT_FALSE(lattice->ReCalculate());
        // A refill keeps the whole table it replaces until it is done.
        EXPECT_EQ(lattice->HasTable(), refill);
      }
      return true;
    };
    const bool filled = refill ? lattice->CalculateScatteringFactors(4) : lattice->ReCalculate();
    EXPECT_EQ(filled, asked == 1.0f);
    EXPECT_EQ(lattice->HasTable(), asked == 1.0f);
    if (filled) {
      EXPECT_EQ(lattice->mMaxH, int(std::trunc(1.0f / lattice->mRecipA + 1.0f)));
      EXPECT_EQ(lattice->GetReflection(lattice->mMaxH, 0, 0)->mStructureFactor, 0.0f);
    } else {
      EXPECT_EQ(lattice->NumReflections(), 1);
    }
  }
  EXPECT_TRUE(sink.messages().join('|').contains("Out of Memory while ")) << sink.messages().join('|').toStdString();
}

// ---- geometry against numpy ----

TEST(RecipLatticeGeometry, LengthsDSpacingsAndAnglesMatchTheInverseMetricTensor) {
  for (const auto& [name, ref] : Refs().geometries) {
    SCOPED_TRACE(name);
    auto lattice = Pattern(MakeCrystal(ref.cell[0], ref.cell[1], ref.cell[2], ref.cell[3], ref.cell[4], ref.cell[5], 1,
                                       false, {{"Cu", 0.1, 0.2, 0.3}}),
                           SADPattern, 1.5f);
    lattice->SetSpotPatternZoneAxis(TVector{1.0, 0.0, 1.0, 0.0});
    const TMatrix M = lattice->DisplayTransformation();
    auto display = [&](const Indices& i) {
      return M * TVector{double(std::get<0>(i)), double(std::get<1>(i)), double(std::get<2>(i)), 0.0};
    };
    for (const auto& [i, g] : ref.g) {
      const TReflection* r = lattice->GetReflection(std::get<0>(i), std::get<1>(i), std::get<2>(i));
      ASSERT_NE(r, nullptr);
      EXPECT_NEAR(r->mG, g, 1e-5 * g);
      EXPECT_NEAR(display(i).length(), g, 1e-5 * g);
      EXPECT_NEAR(lattice->DSpacingText(r->mG).toDouble(), 1.0 / g, 0.005 + 1e-5 / g);
      lattice->mDSpacingReciprocalUnits = true;
      EXPECT_NEAR(lattice->DSpacingText(r->mG).toDouble(), g, 0.005 + 1e-5 * g);
      lattice->mDSpacingReciprocalUnits = false;
    }
    for (const auto& [pair, degrees] : ref.angles) {
      const double a = angle(display(pair.first), display(pair.second)) * 180.0 / M_PI;
      EXPECT_NEAR(a, degrees, 1e-5 * degrees);
    }
  }
  EXPECT_EQ(Pattern(CubicCell(4.0), SADPattern)->DSpacingText(0.0f), QString());
}

// ---- structure factors against gemmi ----

TEST(RecipLatticeStructureFactors, MatchGemmiAndTheSpaceGroupAbsences) {
  for (const auto& [name, ref] : Refs().structures) {
    SCOPED_TRACE(name);
    auto lattice = Pattern(ReferenceCrystal(name), SADPattern, 1.6f);
    double strongest = 0.0;
    for (const auto& [i, value] : ref.reflections) {
      const TReflection* r = lattice->GetReflection(std::get<0>(i), std::get<1>(i), std::get<2>(i));
      ASSERT_NE(r, nullptr);
      strongest = std::max(strongest, double(r->mStructureFactor));
    }
    int compared = 0;
    for (const auto& [i, value] : ref.reflections) {
      const auto [expected, absent] = value;
      const double F = lattice->GetReflection(std::get<0>(i), std::get<1>(i), std::get<2>(i))->mStructureFactor;
      const double measured = F * F / (strongest * strongest);
      if (absent) {
        EXPECT_LT(measured, 1e-4) << std::get<0>(i) << " " << std::get<1>(i) << " " << std::get<2>(i);
      }
      if (expected > 1e-3) {
        EXPECT_NEAR(measured, expected, 0.01 * expected)
            << std::get<0>(i) << " " << std::get<1>(i) << " " << std::get<2>(i);
        ++compared;
      }
    }
    EXPECT_GT(compared, 10);
  }
}

TEST(RecipLatticeStructureFactors, NamedAbsencesAndPresentReflections) {
  struct Case {
    const char* structure;
    Indices hkl;
    bool absent;
  };
  const Case cases[] = {
      {"Si", {2, 0, 0}, true},    {"Si", {2, 2, 2}, true},    {"Si", {1, 1, 1}, false}, {"Si", {2, 2, 0}, false},
      {"NaCl", {1, 0, 0}, true},  {"NaCl", {1, 1, 0}, true},  {"NaCl", {2, 1, 1}, true}, {"NaCl", {1, 1, 1}, false},
      {"NaCl", {2, 0, 0}, false}, {"I4mmm", {1, 0, 0}, true}, {"I4mmm", {1, 1, 1}, true}, {"I4mmm", {1, 0, 1}, false},
      {"I4mmm", {0, 0, 2}, false}, {"Mg", {0, 0, 1}, true},   {"Mg", {0, 0, 3}, true},   {"Mg", {0, 0, 2}, false},
      {"Mg", {0, 0, 4}, false},
  };
  std::map<std::string, std::unique_ptr<TRecipLattice>> lattices;
  for (const Case& c : cases) {
    auto& lattice = lattices[c.structure];
    if (!lattice) lattice = Pattern(ReferenceCrystal(c.structure), SADPattern, 1.6f);
    const auto [h, k, l] = c.hkl;
    const double relative = lattice->GetReflection(h, k, l)->mStructureFactor / lattice->mMaxStructureFactor;
    EXPECT_EQ(relative * relative < 1e-4, c.absent) << c.structure << " " << h << k << l;
  }
}

TEST(RecipLatticeStructureFactors, EqualElementsWithDifferentBKeepTheirOwnDamping) {
  // Two Cu sites, one with a large B: the amplitude is damped per site, so
  // 100 (where the sites are out of phase) is not 0 as it would be with one
  // shared B.
  TCrystal* crystal = MakeCrystal(4.0, 4.0, 4.0, 90, 90, 90, 1, false,
                                  {{"Cu", 0, 0, 0, 1.0, 0.2}, {"Cu", 0.5, 0, 0, 1.0, 6.0}});
  auto lattice = Pattern(crystal, SADPattern);
  const float g2 = lattice->GetReflection(1, 0, 0)->mG2;
  const double f1 = crystal->ScatteringFactor(g2, 1, 29, 0.2f), f2 = crystal->ScatteringFactor(g2, 1, 29, 6.0f);
  EXPECT_NEAR(lattice->GetReflection(1, 0, 0)->mStructureFactor, 47.874 / 64.0 * std::fabs(f1 - f2), 1e-4);
}

// ---- orientation ----

TEST(RecipLatticeOrientation, ZoneAxesXDirectionAndNearestZones) {
  auto cubic = Pattern(CubicCell(4.0), SADPattern);
  cubic->SetSpotPatternZoneAxis(TVector{0, 0, 1, 0});
  EXPECT_EQ(cubic->mXDirection, (TVector{0, -1, 0, 0}));
  const TVector onX = cubic->DisplayTransformation() * TVector{0, -1, 0, 0};
  EXPECT_NEAR(onX.x, 0.25, 1e-12);
  EXPECT_NEAR(onX.y, 0.0, 1e-12);

  cubic->SetSpotPatternZoneAxis(TVector{2, 3, 4, 0});
  TVector zone;
  cubic->GetCurrentZoneAxis(zone);
  EXPECT_NEAR(zone.x, 2.0, 1e-6);
  EXPECT_NEAR(zone.y, 3.0, 1e-6);
  EXPECT_NEAR(zone.z, 4.0, 1e-6);
  zone = TVector{};
  cubic->GetCurrentIntZoneAxis(zone);
  EXPECT_EQ(zone, (TVector{2, 3, 4, 0}));

  // A view along (0.5, 0.5, 0.7071) snaps to [2 2 3].
  TMatrix view(1.0);
  view(0, 2) = 0.5;
  view(1, 2) = 0.5;
  view(2, 2) = 0.7071;
  InvertMatrix(view, cubic->mOrientationMatrix);
  TVector nearest;
  cubic->SetNearestZone(nearest);
  EXPECT_EQ(nearest, (TVector{2, 2, 3, 0}));
}

TEST(RecipLatticeOrientation, TiltAnglesRotationsAndMajorZones) {
  auto cubic = Pattern(CubicCell(4.0), SADPattern);
  cubic->SetSpotPatternZoneAxis(TVector{0, 0, 1, 0});
  TVector tilt = cubic->mXDirection * 0.4;  // |t| = 0.1 1/A along x
  double theta = 0, phi = 0;
  cubic->CalculateThetaPhiFromTiltDirection(tilt, theta, phi);
  EXPECT_NEAR(theta, 0.1437, 5e-5);
  EXPECT_NEAR(phi, 0.0, 1e-6);
  TVector sideways = TVector{1, 0, 0, 0} * 0.4;  // along y of the screen
  cubic->CalculateThetaPhiFromTiltDirection(sideways, theta, phi);
  EXPECT_NEAR(phi, 90.0, 1e-6);

  cubic->mRotationY = 359.0;
  cubic->Rotate(20, 0, false);
  EXPECT_NEAR(cubic->mRotationY, 1.0, 1e-9);
  cubic->mRotationY = -359.0;
  cubic->Rotate(-20, 0, false);
  EXPECT_NEAR(cubic->mRotationY, -1.0, 1e-9);

  auto ring = Pattern(CubicCell(4.0), RingPattern);
  const TMatrix before = ring->mOrientationMatrix;
  ring->Rotate(30, 40, false);
  EXPECT_EQ(ring->mOrientationMatrix, before);

  std::vector<std::string> info;
  const RecipLatticeHooks previous = SetRecipLatticeHooks(
      {nullptr, nullptr, [&](TRecipLattice*, const char* text) { info.push_back(text); }});
  auto major = Pattern(CubicCell(4.0), SADPattern);
  major->SetSpotPatternZoneAxis(TVector{1, 1, 0, 0});
  const TMatrix rotation = major->mCrystal->mDisplayRotation;
  major->RotateToNearestMajorZone();
  EXPECT_EQ(major->mCrystal->mDisplayRotation, rotation);
  EXPECT_TRUE(info.empty());
  SetRecipLatticeHooks(previous);
}

// ---- drawing ----

namespace {

struct SpotCase {
  const char* structure;
  TVector zone;
  const char* frame;
  float convergenceAngle = -1.0f;  // mrad; below 0 the pattern's own
};

// Every drawn spot is in the zone and where numpy puts it; every in-zone
// reflection that should be drawn is.
void CheckSADPattern(const SpotCase& c) {
  SCOPED_TRACE(c.structure);
  auto lattice = Pattern(ReferenceCrystal(c.structure), SADPattern);
  lattice->mIndexDiffractionSpots = lattice->mShowLabelValues = lattice->mShowDSpacings = true;
  lattice->mDrawKikuchiLines = true;
  if (c.convergenceAngle >= 0.0f) lattice->mConvergenceAngle = c.convergenceAngle;
  lattice->SetSpotPatternZoneAxis(c.zone);
  const QImage image = RenderLattice(
      *lattice, (std::string("sad_") + c.structure + (c.convergenceAngle == 0.0f ? "_parallel" : "")).c_str());
  const ZoneFrame frame = FrameOf(c.frame, lattice->mXDirection);
  const double S = lattice->mCameraLength, cx = lattice->mCenter.x(), cy = lattice->mCenter.y();
  int drawn = 0;
  for (int64_t i = 0; i < lattice->NumReflections(); ++i) {
    const TReflection& r = lattice->mReflections[i];
    const bool expected = InZone(r, c.zone) && r.mStructureFactor > lattice->mMinStructureFactor &&
                          r.mG < lattice->mMaxGVector &&
                          lattice->mWavelength * r.mG2 / 2.0f < lattice->mMaxExcitationError;
    EXPECT_EQ(bool(r.mVisible), expected) << r.mH << " " << r.mK << " " << r.mL;
    if (!r.mVisible) continue;
    ++drawn;
    // The spot is painted (a Kikuchi line may cross it).
    if (image.rect().contains(r.mScreenX, r.mScreenY))
      EXPECT_NE(image.pixel(r.mScreenX, r.mScreenY), QColor(Qt::white).rgb()) << r.mH << " " << r.mK << " " << r.mL;
    const Vec3 g = frame.G(r.mH, r.mK, r.mL);
    EXPECT_NEAR(r.mScreenX, cx + S * g.x, 1.0 + 1e-6) << r.mH << " " << r.mK << " " << r.mL;
    EXPECT_NEAR(r.mScreenY, cy - S * g.y, 1.0 + 1e-6) << r.mH << " " << r.mK << " " << r.mL;
    if (r.mG2 > 0.0f) {
      const double angleDrawn = std::atan2(cy - r.mScreenY, r.mScreenX - cx), angleNumpy = std::atan2(g.y, g.x);
      const double difference = std::remainder(angleDrawn - angleNumpy, 2 * M_PI) * 180.0 / M_PI;
      EXPECT_LT(std::fabs(difference), 0.5 + 57.3 / std::hypot(r.mScreenX - cx, r.mScreenY - cy));
    }
  }
  EXPECT_GT(drawn, 8);
  // Kikuchi lines: on the perpendicular bisector of g, none for g^2 >= 0.75.
  EXPECT_FALSE(lattice->mKikuchiLines.isEmpty());
  for (const DiffractionLine& line : lattice->mKikuchiLines) {
    const TReflection& r = *lattice->GetReflection(int(line.mIndex.x), int(line.mIndex.y), int(line.mIndex.z));
    EXPECT_LT(r.mG2, 0.75f);
    const Vec3 g = frame.G(r.mH, r.mK, r.mL);
    const double gx = S * g.x, gy = -S * g.y;  // screen direction of g
    const double ux = line.mEnd.x() - line.mStart.x(), uy = line.mEnd.y() - line.mStart.y();
    const double length = std::hypot(ux, uy), glength = std::hypot(gx, gy);
    EXPECT_LT(std::fabs(ux * gx + uy * gy) / (length * glength), 0.01);  // perpendicular to g
    const double distance =
        std::fabs((line.mStart.x() - cx) * uy - (line.mStart.y() - cy) * ux) / length;  // from the centre
    EXPECT_NEAR(distance, S * r.mG / 2.0, 1.5);
  }
}

}  // namespace

TEST(RecipLatticeDrawing, SADPatternsDrawTheirZoneWhereNumpyPutsIt) {
  const SpotCase cases[] = {
      {"Si", {1, 1, 0, 0}, "Si 1 1 0"},
      {"rutile", {0, 0, 1, 0}, "rutile 0 0 1"},
      {"Mg", {0, 0, 1, 0}, "Mg 0 0 1"},
      // Parallel illumination: the same spots, at their least sizes.
      {"Si", {1, 1, 0, 0}, "Si 1 1 0", 0.0f},
  };
  for (const SpotCase& c : cases) CheckSADPattern(c);
}

TEST(RecipLatticeDrawing, RingRadiiAreTheCameraLengthTimesG) {
  auto lattice = Pattern(ReferenceCrystal("Si"), RingPattern);
  lattice->mIndexDiffractionSpots = true;
  lattice->mCameraLength = 180.0f;
  const QImage image = RenderLattice(*lattice, "ring_si");
  int rings = 0;
  for (int64_t i = 0; i < lattice->NumReflections(); ++i) {
    const TReflection& r = lattice->mReflections[i];
    if (!r.mVisible || r.mG2 == 0.0f) continue;
    ++rings;
    const Vec3 g = FrameOf("Si 1 1 0", TVector{1, 0, 0, 0}).G(r.mH, r.mK, r.mL);
    EXPECT_NEAR(r.mScreenRadius, 180.0 * std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z), 0.5);
  }
  EXPECT_GE(rings, 8);  // 111, 220, 311, 400, 331, 422, 333/511, 440, ... inside 1.5 1/A
  // The strongest ring (220 or 111) is drawn dark on white.
  const TReflection& r111 = *lattice->GetReflection(1, 1, 1);
  const int x = lattice->mCenter.x() + int(std::lround(r111.mG * 180.0f));
  EXPECT_LT(qGray(image.pixel(x, lattice->mCenter.y())), 200);
}

TEST(RecipLatticeDrawing, KinematicalCBEDDrawsZeroOrderDisksOnly) {
  auto lattice = Pattern(ReferenceCrystal("Si"), KinematicalCBEDPattern, 2.0f);
  lattice->mDiskRadius = 0.08f;
  lattice->mMaxExcitationError = 0.2f;
  lattice->mIndexDiffractionSpots = true;
  lattice->SetSpotPatternZoneAxis(TVector{1, 1, 0, 0});
  lattice->mCameraLength = 200.0f;
  RenderLattice(*lattice, "kinematical_cbed_si_110");
  int disks = 0;
  for (int64_t i = 0; i < lattice->NumReflections(); ++i) {
    const TReflection& r = lattice->mReflections[i];
    if (!r.mVisible) continue;
    ++disks;
    EXPECT_TRUE(InZone(r, TVector{1, 1, 0, 0})) << r.mH << " " << r.mK << " " << r.mL;
    EXPECT_EQ(r.mScreenRadius, 16.0f);
  }
  EXPECT_GT(disks, 10);
}

namespace {

// The rectangles the glyphs of every text drawn on the device cover.
std::vector<std::pair<QString, QRect>> TextBoxes(const RecordingPaintDevice& device) {
  std::vector<std::pair<QString, QRect>> boxes;
  for (const RecordingPaintDevice::Item& text : device.OfKind(RecordingPaintDevice::kText))
    boxes.emplace_back(text.text,
                       QFontMetrics(text.font).boundingRect(text.text).translated(text.origin.toPoint()));
  return boxes;
}

}  // namespace

// A crowded pattern leaves out the labels that would lie over others: no two
// labels drawn overlap, in the SAD, ring and kinematical CBED patterns with
// indices, structure factors and d-spacings; a roomy pattern keeps the
// index of every spot.
TEST(RecipLatticeDrawing, LabelsNeverLieOverEachOther) {
  EnsureCrystalGuiApplication();
  const struct {
    DiffractionPatternType type;
    float cameraLength;
    bool allLabels;
    size_t fewestLabels;
    const char* what;
    const char* picture;
  } cases[] = {
      {SADPattern, 120.0f, false, 8, "crowded SAD", "labels_sad"},
      {RingPattern, 120.0f, false, 2, "crowded rings", "labels_rings"},
      {KinematicalCBEDPattern, 120.0f, false, 8, "crowded kinematical CBED", "labels_kinematical_cbed"},
      {SADPattern, 2000.0f, true, 8, "roomy SAD", "labels_sad_roomy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto lattice = Pattern(CubicCell(12.0), c.type, 1.0f);
    lattice->mIndexDiffractionSpots = true;
    lattice->mShowLabelValues = !c.allLabels;
    lattice->mIncludeStructureFactors = !c.allLabels;
    lattice->mShowDSpacings = !c.allLabels;
    lattice->mShowZoneAxis = false;
    lattice->mDiskRadius = 0.02f;
    lattice->SetSpotPatternZoneAxis(TVector{0, 0, 1, 0});
    lattice->mCameraLength = c.cameraLength;
    RecordingPaintDevice device(600, 600);
    QPainter painter(&device);
    lattice->SetObjectRect(0, 0, 599, 599);
    lattice->Draw(painter);
    painter.end();
    RenderLattice(*lattice, c.picture);
    const std::vector<std::pair<QString, QRect>> texts = TextBoxes(device);
    EXPECT_GE(texts.size(), c.fewestLabels);
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j)
        EXPECT_FALSE(texts[i].second.intersects(texts[j].second))
            << texts[i].first.toStdString() << " and " << texts[j].first.toStdString();
    if (!c.allLabels) continue;
    int spots = 0;
    for (int64_t i = 0; i < lattice->NumReflections(); ++i)
      spots += lattice->mReflections[i].mVisible != 0;
    EXPECT_EQ(int(texts.size()), spots);
  }
}

// Both ends of every HOLZ segment satisfy the Bragg condition of its
// reflection, |k + g| = |k|, for the incident direction they stand for.
TEST(RecipLatticeLines, HOLZSegmentEndsMeetTheirBraggCondition) {
  const double K = 1.0 / Refs().wavelength200;
  for (bool tilted : {false, true}) {
    SCOPED_TRACE(tilted ? "tilted" : "untilted");
    auto lattice = Pattern(ReferenceCrystal("Si"), KinematicalCBEDPattern, 4.0f);
    lattice->mDiskRadius = 0.25f;
    lattice->mCameraLength = 900.0f;
    lattice->mIndexHOLZLines = true;
    lattice->SetSpotPatternZoneAxis(TVector{1, 1, 1, 0});
    const ZoneFrame frame = FrameOf("Si 1 1 1", lattice->mXDirection);
    Vec3 t;
    if (tilted) {
      lattice->mTiltDirection = TVector{0.0, 0.05, -0.05, 0.0};
      lattice->CalculateThetaPhiFromTiltDirection(lattice->mTiltDirection, lattice->mTiltTheta, lattice->mTiltPhi);
      t = frame.G(0.0, 0.05, -0.05);
    }
    RenderLattice(*lattice, tilted ? "holz_si_111_tilted" : "holz_si_111", 600);
    ASSERT_GT(lattice->mHOLZLines.size(), 6);
    const double S = lattice->mCameraLength, cx = lattice->mCenter.x(), cy = lattice->mCenter.y();
    for (const DiffractionLine& line : lattice->mHOLZLines) {
      const Vec3 g = frame.G(line.mIndex.x, line.mIndex.y, line.mIndex.z);
      const double g2 = g.x * g.x + g.y * g.y + g.z * g.z, gPerp = std::hypot(g.x, g.y);
      for (const QPointF& end : {line.mStart, line.mEnd}) {
        const double X = (end.x() - cx) / S - t.x, Y = (cy - end.y()) / S - t.y;
        const double kz = -std::sqrt(K * K - X * X - Y * Y);
        const double miss = std::fabs(2.0 * (X * g.x + Y * g.y + kz * g.z) + g2) / (2.0 * gPerp);  // 1/A
        EXPECT_LT(miss * S, 1.0) << line.mIndex.x << " " << line.mIndex.y << " " << line.mIndex.z;
      }
    }
  }
}

TEST(RecipLatticeLines, HOLZLineTangentToTheDiskIsNotDrawn) {
  // Untilted, a zero-order line of g lies |g|/2 from the centre (oriented
  // in double precision, so the zone's reflections have gz = 0 to rounding).
  auto lattice = Pattern(ReferenceCrystal("Si"), KinematicalCBEDPattern, 0.6f);
  lattice->SetZoneAxis(TVector{1, 1, 1, 0});
  const float half220 = lattice->GetReflection(2, -2, 0)->mG / 2.0f;
  auto drawn220 = [&](float radius) {
    lattice->mDiskRadius = radius;
    RenderLattice(*lattice, "holz_tangent", 200);
    int n = 0;
    for (const DiffractionLine& line : lattice->mHOLZLines)
      if (std::fabs(line.mIndex.x) + std::fabs(line.mIndex.y) + std::fabs(line.mIndex.z) == 4.0 &&
          line.mIndex.x * 1 + line.mIndex.y + line.mIndex.z == 0.0)
        ++n;
    return n;
  };
  EXPECT_EQ(drawn220(half220), 0);
  EXPECT_EQ(drawn220(half220 * 1.05f), 6);
}

// ---- the CBED set-up pane's spot pattern ----

TEST(RecipLatticeCBED, SpotPatternScaleSnapsAndBeams) {
  std::unique_ptr<TCrystal> silicon(ReferenceCrystal("Si"));
  CBEDRecord record;
  record.zoneAxis = TVector{1, 1, 0, 0};
  record.snapToSpotDistances = 1;  // nothing drawn yet: the radius stays
  TRect frame{0, 0, 300, 300};
  TRecipLattice lattice(silicon.get(), &record, frame);
  EXPECT_NE(lattice.mCrystal, silicon.get());
  EXPECT_FLOAT_EQ(lattice.mPixelSize, 0.005f);
  EXPECT_FLOAT_EQ(lattice.mCameraLength, 200.0f);
  EXPECT_FLOAT_EQ(lattice.mDiskRadius, 0.125f);
  EXPECT_EQ(lattice.mCBEDImageRect, QRectF(QPointF(50, 50), QPointF(250, 250)));

  // The image area equal to the frame has its corners at +-half the frame
  // over the camera length.
  lattice.mCBEDImageRect = QRectF(0, 0, 300, 300);
  CBEDImageRect corners;
  lattice.GetCBEDImageRect(corners);
  EXPECT_DOUBLE_EQ(corners.topLeft[0], -0.75);
  EXPECT_DOUBLE_EQ(corners.topLeft[1], 0.75);
  EXPECT_DOUBLE_EQ(corners.bottomRight[0], 0.75);
  EXPECT_DOUBLE_EQ(corners.bottomRight[1], -0.75);

  EnsureCrystalGuiApplication();
  QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    lattice.Draw(painter, frame);
  }
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) image.save(QDir(folder).filePath("recip_lattice_cbed_spots_si_110.png"));
  int drawn = 0;
  for (int64_t i = 0; i < lattice.NumReflections(); ++i)
    if (lattice.mReflections[i].mVisible) {
      ++drawn;
      const TReflection& r = lattice.mReflections[i];
      EXPECT_LE(std::fabs(r.mH + r.mK), 1.0);  // zero and first-order zones only
    }
  EXPECT_EQ(gNumCBEDBeamsInImage, drawn);
  // 111 is the shortest drawn in-zone reflection: neighbouring disks touch.
  lattice.SnapDiskToReflection();
  EXPECT_FLOAT_EQ(lattice.mDiskRadius, lattice.GetReflection(1, -1, 1)->mG / 2.0f);

  // A rectangle centred on a drawn reflection is recentred on it; the beams
  // inside the area are listed in scan order.
  const TReflection& r111 = *lattice.GetReflection(1, -1, 1);
  QRectF area(r111.mScreenX - 17, r111.mScreenY - 21, 40, 40);
  lattice.SnapRectToReflections(&area);
  EXPECT_EQ(area, QRectF(r111.mScreenX - 20, r111.mScreenY - 20, 40, 40));
  lattice.SetBeamsInImage(false);
  ASSERT_EQ(gNumCBEDBeamsInImage, 1);
  EXPECT_EQ(gCBEDBeamsInImage[0], (TVector{1, -1, 1, 0}));
  lattice.mCBEDImageRect = QRectF(-1000, -1000, 1, 1);
  lattice.SetBeamsInImage(true);
  EXPECT_EQ(gNumCBEDBeamsInImage, 0);
}

TEST(RecipLatticeCBED, OrientingWithoutAFrameKeepsTheCameraLength) {
  auto lattice = Pattern(ReferenceCrystal("Si"), KinematicalCBEDPattern);
  lattice->mCameraLength = 321.0f;
  lattice->SetZoneAxis(TVector{0, 0, 1, 0});
  EXPECT_EQ(lattice->mCameraLength, 321.0f);
  // 200 is absent in silicon: the x direction is one of the 220 reflections.
  EXPECT_EQ(lattice->mXDirection.z, 0.0);
  EXPECT_EQ(std::fabs(lattice->mXDirection.x) + std::fabs(lattice->mXDirection.y), 4.0);
  EXPECT_NEAR(lattice->mShortestVisibleG, lattice->GetReflection(2, 2, 0)->mG, 1e-6);
}

// ---- small services ----

TEST(RecipLatticeServices, LabelSizeFollowsTheMagnification) {
  auto lattice = Pattern(CubicCell(4.0), SADPattern);
  const std::pair<float, int> cases[] = {{1.0f, 9}, {1.5f, 14}, {2.0f, 18}, {2.1f, 24}, {0.5f, 9}};
  for (const auto& [magnification, size] : cases) {
    lattice->SetMagnification(magnification);
    EXPECT_EQ(lattice->LabelSize(), size) << magnification;
  }
  lattice->SetName(QString(300, 'x'));
  EXPECT_EQ(std::strlen(lattice->mName), 255u);
}

TEST(RecipLatticeServices, FarSpotsHoldTheEdgeOfTheScreenRange) {
  auto lattice = Pattern(CubicCell(4.0), SADPattern);
  lattice->SetSpotPatternZoneAxis(TVector{0, 0, 1, 0});
  lattice->mCameraLength = 1.0e6f;  // 250 000 pixels per 0.25 1/A
  RenderLattice(*lattice, "far_spots", 100);
  const TMatrix M = lattice->DisplayTransformation();
  int far = 0;
  for (int64_t i = 0; i < lattice->NumReflections(); ++i) {
    const TReflection& r = lattice->mReflections[i];
    if (!r.mVisible || r.mG2 == 0.0f) continue;
    const TVector g = M * TVector{double(r.mH), double(r.mK), double(r.mL), 0.0};
    if (std::fabs(g.x) > 1e-3) EXPECT_EQ(r.mScreenX > 50, g.x > 0) << r.mH << " " << r.mK;
    if (std::fabs(g.y) > 1e-3) EXPECT_EQ(r.mScreenY < 50, g.y > 0) << r.mH << " " << r.mK;
    if (std::abs(r.mScreenX) == 32767 || r.mScreenX == -32768) ++far;
  }
  EXPECT_GT(far, 0);
  QPoint wrapped(50 + int16_t(250000 % 65536), 50);
  EXPECT_EQ(lattice->FindReflection(wrapped), nullptr);
}

// The fill hands the interface its events through the engine's hook, on
// every thread count (the caller does the rows when it has no thread).
TEST(RecipLatticeServices, InterfaceEventsRunWhileTheTableFills) {
  EnsureCrystalGuiApplication();
  EngineHooks hooks;
  hooks.handleEvents = [] { QCoreApplication::processEvents(); };
  const EngineHooks previous = SetEngineHooks(hooks);
  auto lattice = Pattern(ReferenceCrystal("rutile"), SADPattern);
  for (int threads : {1, 2}) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    RefusePartThreadsForTesting(threads == 1);
    EXPECT_TRUE(lattice->CalculateScatteringFactors(threads));
    RefusePartThreadsForTesting(false);
    EXPECT_TRUE(ran) << threads;
  }
  SetEngineHooks(previous);
}

TEST(RecipLatticeOrientation, GoniometerTiltBetweenZonesAboutTheXDirection) {
  auto cubic = Pattern(CubicCell(4.0), SADPattern);
  struct Case {
    TVector x, zone1, zone2;
    double tiltX, tiltY;  // 99: left unchanged
  };
  const Case cases[] = {
      {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0}, -45.0, 0.0},   // a tilt about x
      {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}, -45.0, 0.0},
      {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0}, 99.0, 99.0},   // neither case: left as they were
  };
  for (const Case& c : cases) {
    cubic->mXDirection = c.x;
    TVector z1 = c.zone1, z2 = c.zone2;
    double tiltX = 99.0, tiltY = 99.0;
    cubic->CalculateTiltAngles(z1, z2, tiltX, tiltY);
    EXPECT_NEAR(tiltX, c.tiltX, 1e-9);
    EXPECT_NEAR(tiltY, c.tiltY, 1e-9);
  }
}
