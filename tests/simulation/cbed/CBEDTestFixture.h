#pragma once
// The CBED tests' silicon along [001] at 200 kV (or an empty cubic cell, or a
// crystal of the test's own), its CBED simulation with a record, and the
// numpy reference geometry (fixtures/make_cbed_references.py).

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crystal/CBEDRecord.h"
#include "image/TImage.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/TestPaths.h"

// The numpy reference: λ, |g| by indices and the pattern frames.
struct Reference {
  double wavelength = 0.0;
  std::map<std::vector<int>, double> g;
  std::map<std::string, std::vector<double>> frames;
};

inline const Reference& Refs() {
  static const Reference refs = [] {
    Reference r;
    QFile file(SourceTreePath("tests/simulation/fixtures/cbed_reference.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return r;
    QTextStream in(&file);
    while (!in.atEnd()) {
      const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
      if (f.size() == 2 && f[0] == "wavelength") r.wavelength = f[1].toDouble();
      if (f.size() == 5 && f[0] == "g") r.g[{f[1].toInt(), f[2].toInt(), f[3].toInt()}] = f[4].toDouble();
      if (f.size() == 8 && f[0] == "frame") {
        std::vector<double>& rows = r.frames[f[1].toStdString()];
        for (int i = 2; i < 8; ++i) rows.push_back(f[i].toDouble());
      }
    }
    return r;
  }();
  return refs;
}

// Silicon (diamond, a = 5.431 A) or an empty cubic cell, along [001] at
// 200 kV; the CBED simulation is a copy of the document-less simulation,
// with its own record; shown images are kept.
struct CBEDFixture {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation base;
  std::unique_ptr<TCBEDSimulation> cbed;
  std::vector<std::unique_ptr<TImage>> shown;
  SimulationOutputHooks previousOutputs;

  explicit CBEDFixture(bool empty = false, TVector zone = TVector{0, 0, 1, 0}, double B = 0.5,
                       TCrystal* own = nullptr) {
    EnsureCrystalResources();
    if (own)
      crystal.reset(own);
    else if (empty)
      crystal.reset(MakeCrystal(4.0, 4.0, 4.0, 90, 90, 90, 1, false, {}));
    else
      crystal.reset(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0, 1.0, B}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    specimen->CreateSpecimenUnitCell(zone);
    specimen->CreateAtomSites();
    microscope.SetVoltage(300.0f);
    base.fSpecimen = specimen.get();
    base.fMicroscope = &microscope;
    specimen->mSimulation = &base;
    base.fZoneAxis = zone;
    base.fGMax = 1.5f;
    specimen->SetCalculationSize(&base.fGMax, &base.fNx, &base.fNy, &base.fNz);
    base.SetFilePath(dir.filePath("si.at"));
    cbed = std::make_unique<TCBEDSimulation>(&base);
    cbed->fCBEDRecord = new CBEDRecord;
    CBEDRecord& r = record();
    r.useBlochWave = 0;
    r.zoneAxis = TVector{0, 0, 1, 0};
    r.voltage = 200.0f;
    r.gMaxCalculation = 1.5f;
    r.thickness = 400.0f;
    setFrame("x400");
    setWindow(0.32f, 12, 1.2);

    SimulationOutputHooks outputs;
    outputs.showImage = [this](TSimulation&, TImage* image) { shown.emplace_back(image); };
    previousOutputs = SetSimulationOutputHooks(outputs);
  }
  ~CBEDFixture() {
    SetSimulationOutputHooks(previousOutputs);
    TSimulation::useConcurrentCalculation = true;
    cbed.reset();
    specimen->mSimulation = nullptr;
    base.fSpecimen = nullptr;
    base.fMicroscope = nullptr;
  }

  CBEDRecord& record() { return *cbed->fCBEDRecord; }

  // The pattern frame of the reference with the given x axis.
  void setFrame(const std::string& name) {
    const std::vector<double>& p = Refs().frames.at(name);
    TMatrix m(1.0);
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 3; ++column) m(row, column) = p[size_t(3 * row + column)];
    m(2, 2) = 0.0;  // a projection onto the pattern plane
    record().hklToPattern = m;
  }

  // A disk radius (1/A) over `pixels` directions, and a square image of
  // half-width `half` (1/A) about 000.
  void setWindow(float radius, int64_t pixels, double half) {
    CBEDRecord& r = record();
    r.diskRadius = radius;
    r.diskRadiusPixels = pixels;
    r.imageCorners.topLeft[0] = r.imageCorners.bottomLeft[0] = -half;
    r.imageCorners.topRight[0] = r.imageCorners.bottomRight[0] = half;
    r.imageCorners.topLeft[1] = r.imageCorners.topRight[1] = half;
    r.imageCorners.bottomLeft[1] = r.imageCorners.bottomRight[1] = -half;
  }

  // The pattern-plane unit vector of (h, k, l).
  void direction(int h, int k, int l, double& x, double& y) const {
    const TMatrix& m = cbed->fCBEDRecord->hklToPattern;
    x = m(0, 0) * h + m(0, 1) * k + m(0, 2) * l;
    y = m(1, 0) * h + m(1, 1) * k + m(1, 2) * l;
    const double n = std::hypot(x, y);
    x /= n, y /= n;
  }

  const TArray* pattern() const { return shown.empty() ? nullptr : shown.back()->GetArray(); }
};
