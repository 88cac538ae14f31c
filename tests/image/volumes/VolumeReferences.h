#pragma once
// The numpy references of the volume tests (make_volume_references.py):
// named lists of numbers, complex values as re, im pairs in voxel order.

#include <QFile>
#include <QString>
#include <QStringList>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"

inline const std::vector<double>& VolumeReference(const std::string& name) {
  static const std::map<std::string, std::vector<double>> table = [] {
    std::map<std::string, std::vector<double>> t;
    QFile file(SourceTreePath("tests/image/volumes/volume_references.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return t;
    while (!file.atEnd()) {
      const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(' ', Qt::SkipEmptyParts);
      if (fields.isEmpty()) continue;
      std::vector<double>& values = t[fields[0].toStdString()];
      for (int i = 1; i < fields.size(); ++i) {
        const QString& f = fields[i];
        if (f == QLatin1String("inf") || f == QLatin1String("-inf"))
          values.push_back(f.startsWith('-') ? -HUGE_VAL : HUGE_VAL);
        else
          values.push_back(f.toDouble());
      }
    }
    return t;
  }();
  static const std::vector<double> none;
  const auto found = table.find(name);
  return found == table.end() ? none : found->second;
}

// The reference as floats, for filling arrays.
inline std::vector<float> VolumeReferenceFloats(const std::string& name) {
  const std::vector<double>& d = VolumeReference(name);
  return std::vector<float>(d.begin(), d.end());
}
