#pragma once
// The lattice image of make_peak_lattice_image.py: Gaussian spots on an
// oblique lattice with noise, its lattice, spot width, noise and the spots
// on the image.
#include <QFile>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

#include "tests/support/TestPaths.h"

struct PeakLatticeImage {
  int width = 0, height = 0;
  double origin[2] = {}, u[2] = {}, v[2] = {};
  double spotWidth = 0.0, noise = 0.0;
  struct Spot {
    double x, y, amplitude;
  };
  std::vector<Spot> spots;
  std::vector<float> pixels;

  // The spots at least margin pixels inside every edge.
  int SpotsInside(double margin) const {
    int n = 0;
    for (const Spot& s : spots)
      if (s.x >= margin && s.y >= margin && s.x <= width - 1 - margin && s.y <= height - 1 - margin) ++n;
    return n;
  }
};

inline PeakLatticeImage LoadPeakLatticeImage() {
  PeakLatticeImage image;
  QFile file(SourceTreePath("tests/script/peak_lattice_image.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return image;
  std::map<QString, std::vector<double>> rows;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
    std::vector<double>& values = rows[parts.first()];
    for (int i = 1; i < parts.size(); ++i) values.push_back(parts[i].toDouble());
  }
  image.width = int(rows["size"][0]);
  image.height = int(rows["size"][1]);
  const std::vector<double>& l = rows["lattice"];
  image.origin[0] = l[0], image.origin[1] = l[1], image.u[0] = l[2], image.u[1] = l[3], image.v[0] = l[4],
  image.v[1] = l[5];
  image.spotWidth = rows["width"][0];
  image.noise = rows["noise"][0];
  const std::vector<double>& s = rows["spots"];
  for (size_t i = 0; i + 2 < s.size(); i += 3) image.spots.push_back({s[i], s[i + 1], s[i + 2]});
  for (double p : rows["pixels"]) image.pixels.push_back(float(p));
  return image;
}
