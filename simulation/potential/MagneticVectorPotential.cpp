// The magnetic vector potential of the specimen's magnetic atoms: the
// parameter table, the element volumes and the 2-D and 3-D maps.

#include "simulation/potential/MagneticVectorPotential.h"

#include "core/numeric/OutOfMemory.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "crystal/Atoms.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "simulation/specimen/TSpecimen.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kExponents[5] = {3.0, 3.5, 4.0, 4.5, 5.0};
// The element volumes reach this far (Å) from the atom's centre.
constexpr double kElementReach = 3.0;

MagneticParameterTable gTable;
bool gTableLoaded = false;

MagneticParameterTable& programTable() {
  if (!gTableLoaded) {
    gTableLoaded = true;
    loadMagneticVectorPotentialParameters(gTable.records, &gTable.count);
  }
  return gTable;
}

// One table line into the record: the symbol and twelve numbers.
bool parseRecord(const QString& line, MagneticParameters& record) {
  const QStringList fields = line.simplified().split(' ', Qt::SkipEmptyParts);
  if (fields.size() < 13 || fields[0].size() > 7) return false;
  double values[12];
  for (int i = 0; i < 12; ++i) {
    bool ok = false;
    values[i] = fields[i + 1].toDouble(&ok);
    if (!ok) return false;
  }
  record = MagneticParameters{};
  const QByteArray symbol = fields[0].toLatin1();
  std::copy(symbol.begin(), symbol.end(), record.symbol);
  for (int k = 0; k < 5; ++k) {
    record.a[k] = values[2 * k];
    record.b[k] = values[2 * k + 1];
  }
  record.A = values[10];
  record.B = values[11];
  return true;
}

// Index i folded into 0 .. n - 1, however far outside it lies (element
// volumes may be wider than a small cell).
int wrap(long i, int n) {
  const long r = i % n;
  return int(r < 0 ? r + n : r);
}

float* realValue(float* data, bool complex, int64_t index) { return data + (complex ? 2 * index : index); }

// A real element volume of the given size and voxel sizes (Å); null when
// it has no voxels.
std::unique_ptr<TImage3D> elementVolume(int nx, int ny, int nz, double dx, double dy, double dz) {
  if (nx <= 0 || ny <= 0 || nz <= 0) return nullptr;
  auto volume = std::make_unique<TImage3D>(nx, ny, nz, RealArraySpace, 90.0f);
  volume->samplingX = float(dx);
  volume->samplingY = float(dy);
  volume->samplingZ = float(dz);
  volume->sizeX = float(nx * dx);
  volume->sizeY = float(ny * dy);
  volume->sizeZ = float(nz * dz);
  volume->calibrationUnit = kAngstrom;
  return volume;
}

// Atoms of the cell grouped by magnetic element: the element's table index
// and the atoms of it, in the order of the elements' first atoms.
struct MagneticElement {
  int index;
  std::vector<const TAtom*> atoms;
};

std::vector<MagneticElement> magneticElements(const TSpecimen& specimen) {
  std::vector<MagneticElement> elements;
  for (int i = 0; i < specimen.mNumAtoms; ++i) {
    const TAtom* atom = &specimen.mAtoms[i];
    const int index = hasMagneticPotential(atom);
    if (index < 0) continue;
    auto same = std::find_if(elements.begin(), elements.end(), [&](const MagneticElement& e) { return e.index == index; });
    if (same == elements.end()) elements.push_back({index, {atom}});
    else same->atoms.push_back(atom);
  }
  return elements;
}

bool checkGrid(int nx, int ny) {
  if (nx <= 0) {
    PutMessage("Error: Width of calculation is zero");
    return false;
  }
  if (ny <= 0) {
    PutMessage("Error: Height of calculation is zero");
    return false;
  }
  return true;
}

void clear(float* data, int64_t floats) { std::fill(data, data + floats, 0.0f); }

}  // namespace

bool loadMagneticVectorPotentialParameters(MagneticParameters* table, int* count, const QString& path) {
  *count = 0;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage("Unable to open file " + path);
    return false;
  }
  const QString text = QString::fromLatin1(file.readAll());
  file.close();
  const QStringList lines = text.split('\n');
  for (qsizetype i = 1; i < lines.size() && *count < kMaxMagneticElements; ++i) {
    if (lines[i].trimmed().isEmpty()) continue;
    if (!parseRecord(lines[i], table[*count])) return false;
    ++*count;
  }
  return true;
}

const MagneticParameterTable& magneticVectorPotentialParameters() { return programTable(); }

bool UseMagneticParameterFile(const QString& path) {
  gTableLoaded = true;
  gTable = MagneticParameterTable{};
  return loadMagneticVectorPotentialParameters(gTable.records, &gTable.count, path);
}

int MagneticElementIndex(const QString& symbol) {
  const MagneticParameterTable& table = programTable();
  for (int i = 0; i < table.count; ++i)
    if (symbol.compare(QLatin1String(table.records[i].symbol), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int hasMagneticPotential(const TAtom* atom) {
  if (atom == nullptr || atom->atomicNumber < 1 || atom->atomicNumber > kNumElementSymbols) return -1;
  const char* symbol = chemsymb[atom->atomicNumber - 1];
  return symbol ? MagneticElementIndex(QLatin1String(symbol)) : -1;
}

double MagneticRadialFunction(const MagneticParameters& record, double r) {
  double f = 0.0;
  for (int k = 0; k < 5; ++k) f += record.a[k] / (std::pow(r, kExponents[k]) + record.b[k]);
  return f;
}

void magneticVectorPotential(int index, TVector moment, TImage3D* volume) {
  const MagneticParameterTable& table = programTable();
  if (volume == nullptr || index < 0 || index >= table.count) return;
  const MagneticParameters& record = table.records[index];
  const int nx = volume->width, ny = volume->height, nz = volume->depth;
  const double dx = volume->samplingX, dy = volume->samplingY, dz = volume->samplingZ;
  float* voxels = volume->array->data;
  clear(voxels, int64_t(nx) * ny * nz);
  if (nx < 2 || ny < 2 || nz < 2) return;

  // f on r_i = i dx, i = 0 .. nx/2. A term without a constant diverges at
  // the centre, where the lever m x r is zero anyway.
  std::vector<double> radial(size_t(nx / 2 + 1));
  for (size_t i = 0; i < radial.size(); ++i) {
    const double f = MagneticRadialFunction(record, double(i) * dx);
    radial[i] = std::isfinite(f) ? f : 0.0;
  }
  const double rMax = std::min({nx / 2 * dx, ny / 2 * dy, nz / 2 * dz});
  for (int j = 0; j < nz; ++j) {
    const double z = (j - nz / 2) * dz;
    for (int k = 0; k < ny; ++k) {
      const double y = (k - ny / 2) * dy;
      for (int l = 0; l < nx; ++l) {
        const double x = (l - nx / 2) * dx;
        const double r = std::sqrt(x * x + y * y + z * z);
        if (r >= rMax) continue;
        const double s = r / dx;
        const int i = std::min(int(s), nx / 2 - 1);
        const double t = s - i;
        const double f = (1.0 - t) * radial[size_t(i)] + t * radial[size_t(i + 1)];
        voxels[l + int64_t(nx) * (k + int64_t(ny) * j)] = float((moment.x * y - moment.y * x) * f);
      }
    }
  }
}

bool TSpecimen::CalculateMagneticVectorPotential(TVector moment, TArray* map) {
  if (map == nullptr) return false;
  clear(map->data, map->FloatCount());
  if (mNumAtoms <= 0) return true;
  const int nx = map->width, ny = map->height;
  if (!checkGrid(nx, ny)) return false;
  const double dx = mA / nx, dy = mB / ny, d = (dx + dy) / 2.0;
  const int hx = int(kElementReach / dx), hy = int(kElementReach / dy), hz = int(kElementReach / d);
  for (const MagneticElement& element : magneticElements(*this)) {
    std::unique_ptr<TImage3D> volume = elementVolume(2 * hx, 2 * hy, 2 * hz, dx, dy, d);
    if (!volume) break;
    magneticVectorPotential(element.index, moment, volume.get());
    std::unique_ptr<TImage> averaged(volume->GetZAverage());
    const float* values = averaged->GetArray()->data;
    for (const TAtom* atom : element.atoms) {
      const double X = atom->x * nx, Y = atom->y * ny;
      for (int q = 0; q < 2 * hy; ++q) {
        const int row = wrap(std::lround(q - hy + Y), ny);
        for (int c = 0; c < 2 * hx; ++c) {
          const int column = wrap(std::lround(c - hx + X), nx);
          *realValue(map->data, map->isComplex, int64_t(row) * nx + column) += values[int64_t(q) * 2 * hx + c];
        }
      }
    }
  }
  return true;
}

bool TSpecimen::CalculateMagneticVectorPotential(TVector moment, TArray3D* map) {
  if (map == nullptr) return false;
  clear(map->data, map->FloatCount());
  if (mNumAtoms <= 0) return true;
  const int nx = map->nx, ny = map->ny, nz = map->nz;
  if (!checkGrid(nx, ny) || nz <= 0) return false;
  // The element volume is sampled on the map's own spacing along the beam,
  // so that its planes fall on the map's planes.
  const double dx = mA / nx, dy = mB / ny, dz = mC / nz;
  const int wx = int(2 * kElementReach / dx), wy = int(2 * kElementReach / dy), wz = int(2 * kElementReach / dz);
  for (const MagneticElement& element : magneticElements(*this)) {
    std::unique_ptr<TImage3D> volume = elementVolume(wx, wy, wz, dx, dy, dz);
    if (!volume) break;
    magneticVectorPotential(element.index, moment, volume.get());
    const float* values = volume->array->data;
    for (const TAtom* atom : element.atoms) {
      const double X = atom->x * nx, Y = atom->y * ny, Z = atom->z * nz;
      for (int j = 0; j < wz; ++j) {
        const int plane = wrap(std::lround(j - wz / 2 + Z), nz);
        for (int q = 0; q < wy; ++q) {
          const int row = wrap(std::lround(q - wy / 2 + Y), ny);
          for (int c = 0; c < wx; ++c) {
            const int column = wrap(std::lround(c - wx / 2 + X), nx);
            const int64_t to = column + int64_t(nx) * (row + int64_t(ny) * plane);
            *realValue(map->data, map->isComplex, to) += values[c + int64_t(wx) * (q + int64_t(wy) * j)];
          }
        }
      }
    }
  }
  return true;
}

namespace {

void calibrate(TImage* image, float sx, float sy, float gamma) {
  image->mGamma = gamma;
  image->mCalibrationX = sx;
  image->mCalibrationY = sy;
  image->mPhysicalWidth = float(image->mWidth) * sx;
  image->mPhysicalHeight = float(image->mHeight) * sy;
  image->mCalibrationUnit = kAngstrom;
  image->UpdateCalibrationUnitString();
  image->AdjustSampling();
  image->FlipVertical();
  image->mModified = false;
}

}  // namespace

void ShowMagneticVectorPotentialMaps(TSpecimen* specimen, int nx, int ny, int nz) {
  if (specimen == nullptr) return;
  if (programTable().count == 0) {
    Report("No magnetic vector potential parameters are available");
    return;
  }
  const double angle = std::numbers::pi / 4.0;
  const TVector moment{std::cos(angle), std::sin(angle), 0.0, 0.0};
  const float sx = float(specimen->mA / std::max(nx, 1)), sy = float(specimen->mB / std::max(ny, 1));
  const float gamma = specimen->GetSpecimenGamma();
  try {
    TArray map(nx, ny, RealArraySpace);
    if (!specimen->CalculateMagneticVectorPotential(moment, &map)) return;
    auto* image = new TImage(nx, ny, FloatData, map.data, gamma);
    image->SetName("Magnetic vector potential Az");
    calibrate(image, sx, sy, gamma);
    ShowImportedImage(image);

    if (nz <= 0) return;
    TArray3D volume(nx, ny, nz, RealArraySpace);
    if (!specimen->CalculateMagneticVectorPotential(moment, &volume)) return;
    auto stack = std::make_unique<TImageStack>();
    for (int z = 0; z < nz; ++z) {
      auto* plane = new TImage(nx, ny, FloatData, volume.data + int64_t(z) * nx * ny, gamma);
      calibrate(plane, sx, sy, gamma);
      stack->AddImage(plane);
    }
    stack->mWidth = nx;
    stack->mHeight = ny;
    stack->mDataType = FloatData;
    stack->mZCalibration = float(specimen->mC / nz);
    stack->mZCalibrationUnit = kAngstrom;
    stack->SetName("Magnetic vector potential Az 3D");
    ShowImportedImage(stack.release()->GetImage(0));
  } catch (...) {
    PutOutOfMemory(QStringLiteral("making the magnetic vector potential maps"));
  }
}
