#include "ImageTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <vector>

void EnsureGuiApplication() {
  if (QGuiApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_image";
  static char* argv[] = {name, nullptr};
  // Deleted by the tests' main, before the static objects go: destroyed
  // among them it would take Qt's input devices down after their registry.
  new QGuiApplication(argc, argv);
}

std::unique_ptr<TImage> RealImage(int w, int h, std::initializer_list<float> values) {
  std::vector<float> data(values);
  data.resize(size_t(w) * h, 0.0f);
  return std::make_unique<TImage>(w, h, data.data(), 90.0f, FloatData);
}

std::unique_ptr<TImage> ComplexImage(int w, int h, std::initializer_list<float> pairs) {
  std::vector<float> data(pairs);
  data.resize(size_t(2) * w * h, 0.0f);
  return std::make_unique<TImage>(w, h, data.data(), 90.0f, ComplexFloatData);
}

float Pixel(const TImage& image, int x, int y) {
  const TArray& a = *image.mArray;
  return a.data[(int64_t(y) * a.width + x) * (a.isComplex ? 2 : 1)];
}

void SaveRendering(const QImage& picture, const QString& name) {
  const QString dir = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  picture.save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
}
