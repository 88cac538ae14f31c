#include "tests/image/masks/MaskTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cstring>

#include "image/TMask.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/support/TestPaths.h"

std::vector<float> LoadMaskReference(const std::string& name, int w, int h, bool fourier) {
  const QString file = QStringLiteral("tests/image/masks/%1_%2x%3_%4.f32")
                           .arg(QString::fromStdString(name))
                           .arg(w)
                           .arg(h)
                           .arg(fourier ? "fourier" : "real");
  QFile f(SourceTreePath(file));
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "missing reference " << file.toStdString();
    return {};
  }
  const QByteArray bytes = f.readAll();
  if (bytes.size() != qsizetype(sizeof(float)) * w * h) {
    ADD_FAILURE() << "reference " << file.toStdString() << " has " << bytes.size() << " bytes";
    return {};
  }
  std::vector<float> values(size_t(w) * h);
  std::memcpy(values.data(), bytes.constData(), size_t(bytes.size()));
  return values;
}

std::vector<MaskReferencePoint> LoadMaskPoints(const std::string& name) {
  QFile f(SourceTreePath(QStringLiteral("tests/image/masks/%1_points.txt").arg(QString::fromStdString(name))));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    ADD_FAILURE() << "missing points of " << name;
    return {};
  }
  std::vector<MaskReferencePoint> points;
  QTextStream in(&f);
  while (!in.atEnd()) {
    MaskReferencePoint p{};
    in >> p.x >> p.y >> p.real >> p.fourier;
    if (in.status() != QTextStream::Ok) break;
    points.push_back(p);
  }
  return points;
}

std::unique_ptr<TImage> MaskTestImage(int w, int h, bool fourier) {
  EnsureGuiApplication();
  std::vector<float> values(size_t(w) * h);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float((i * 37) % 11 + 1);
  auto image = std::make_unique<TImage>(w, h, values.data(), 90.0f, FloatData);
  if (fourier) image->FFT();
  return image;
}

int64_t DisplayedElement(int x, int y, int w, int h, bool fourier) {
  if (fourier) {
    x = ((x - w / 2) % w + w) % w;
    y = ((y - h / 2) % h + h) % h;
  }
  return int64_t(y) * w + x;
}

QMouseEvent MouseEventAt(QEvent::Type type, QPointF p, Qt::KeyboardModifiers modifiers) {
  return QMouseEvent(type, p, p, p, Qt::LeftButton, Qt::LeftButton, modifiers);
}

bool MaskMessageCounter::ListenToMessage(TMessage& message) {
  if (message.id == kMaskChangedMessage) ++count;
  return true;
}
