#pragma once
// Captures the images a calculation shows in new windows while it lives,
// in the order shown; they belong to the capture.

#include <QFile>
#include <QString>

#include <cstring>
#include <memory>
#include <vector>

#include "image/ImageWindowHooks.h"
#include "image/TImage.h"

class ShownImages {
public:
  ShownImages() {
    RegisterImageWindowMaker(kDisplayRaster, [this](TImage* image) -> TObjectWindow* {
      images.emplace_back(image);
      return nullptr;
    });
  }
  ~ShownImages() { RegisterImageWindowMaker(kDisplayRaster, {}); }
  ShownImages(const ShownImages&) = delete;
  ShownImages& operator=(const ShownImages&) = delete;

  // The last image of that name, or null.
  TImage* named(const QString& name) const {
    for (auto it = images.rbegin(); it != images.rend(); ++it)
      if ((*it)->GetName() == name) return it->get();
    return nullptr;
  }
  std::vector<std::unique_ptr<TImage>> images;
};

// Raw little-endian float32 pixels.
inline std::vector<float> ReadFloatFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  std::vector<float> v(size_t(bytes.size()) / sizeof(float));
  std::memcpy(v.data(), bytes.constData(), v.size() * sizeof(float));
  return v;
}

inline bool WriteFloatFile(const QString& path, const std::vector<float>& v) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.write(reinterpret_cast<const char*>(v.data()), qint64(v.size() * sizeof(float))) ==
         qint64(v.size() * sizeof(float));
}
