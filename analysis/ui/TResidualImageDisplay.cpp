#include "analysis/ui/TResidualImageDisplay.h"

#include "analysis/ImageMatching.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

TResidualImageDisplay* gResidualImageDisplay = nullptr;

namespace residual_display {

// The angle of the shear: above 90° the supplement.
float ShearAngle(float angle) { return angle > 90.0f ? 180.0f - angle : angle; }

float Radians(float degrees) { return float(degrees * kPi / 180.0); }

// The bounding box of an image of nx × ny sheared to the angle.
void Sheared(int64_t nx, int64_t ny, float angle, int64_t& w, int64_t& h) {
  if (angle == 90.0f) {
    w = nx, h = ny;
    return;
  }
  const float a = Radians(ShearAngle(angle));
  w = inear(float(nx) + float(ny) * std::cos(a));
  h = inear(float(ny) * std::sin(a));
}

QList<QRgb> DifferenceColours() {
  PaletteEntries entries = DifferenceEntries();
  QList<QRgb> colours;
  for (int i = 0; i < 256; ++i) colours.append(i == 0 ? qRgb(0, 0, 0) : PaletteEntryToColor(entries[size_t(i)]));
  return colours;
}

class Handle final : public ResidualImageDisplayHandle {
public:
  explicit Handle(TResidualImageDisplay* window) : mWindow(window) {}
  ~Handle() override { delete mWindow; }
  bool AddImageToDisplay(TImage* image) override { return mWindow->AddImageToDisplay(image); }
  void Show() override {
    mWindow->setAttribute(Qt::WA_DeleteOnClose);
    mWindow->show();
    mWindow = nullptr;
  }
  void MakeExitWaveDisplay() override {
    if (gResidualImageDisplay != nullptr && gResidualImageDisplay != mWindow) delete gResidualImageDisplay;
    gResidualImageDisplay = mWindow;
  }

private:
  TResidualImageDisplay* mWindow;
};

}  // namespace residual_display

namespace rd = residual_display;

TResidualImageDisplay::TResidualImageDisplay(int width, int height, float angle, int columns, int rows)
    : TWindow(nullptr), tileAngle(angle), tileColumns(int16_t(std::max(1, columns))), tileRows(int16_t(std::max(1, rows))) {
  SetWindowTitle("Difference Image Map");
  setMouseTracking(true);
  rd::Sheared(width, height, angle, tileWidth, tileHeight);
  windowWidth = tileColumns * (tileWidth + 1) + 1;
  windowHeight = tileRows * (tileHeight + 1) + 1;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect available = screen->availableGeometry();
    const int64_t usableWidth = available.width() - 140, usableHeight = available.height() - 80;
    if (usableWidth > 0 && usableHeight > 0 && (windowWidth > usableWidth || windowHeight > usableHeight)) {
      const float s = std::min(float(usableWidth) / float(windowWidth), float(usableHeight) / float(windowHeight));
      windowWidth = int64_t(float(windowWidth) * s);
      windowHeight = int64_t(float(windowHeight) * s);
      tileWidth = (windowWidth - (tileColumns + 1)) / tileColumns;
      tileHeight = (windowHeight - (tileRows + 1)) / tileRows;
    }
  }
  tileRect = TRect(0, 0, int(tileWidth), int(tileHeight));
  setGeometry(140, 80, int(windowWidth), int(windowHeight));
}

TResidualImageDisplay::~TResidualImageDisplay() {
  if (gResidualImageDisplay == this) gResidualImageDisplay = nullptr;
}

int TResidualImageDisplay::DifferenceLevel(float v) {
  if (std::isnan(v)) return 128;
  const float m = std::fabs(v);
  if (m < 1.0f) return 0;
  if (m < 1.2f) return 128;
  const float e = std::exp(std::min(m, 80.0f));
  const float level = v > 0.0f ? 128.0f + e : 128.0f - e;
  return inear(std::clamp(level, 1.0f, 255.0f));
}

QImage TResidualImageDisplay::render(TImage& image) const {
  const int nx = image.Width(), ny = image.Height();
  int64_t w = 0, h = 0;
  rd::Sheared(nx, ny, tileAngle, w, h);
  QImage bitmap(int(std::max<int64_t>(w, 1)), int(std::max<int64_t>(h, 1)), QImage::Format_Indexed8);
  bitmap.setColorTable(rd::DifferenceColours());
  bitmap.fill(0);
  image.GenerateLUT();
  const TArray& a = *image.GetArray();
  const bool complex = a.IsComplex();
  const float angle = rd::Radians(rd::ShearAngle(tileAngle));
  for (int k = 0; k < ny; ++k) {
    int row = k, start = 0;
    if (tileAngle != 90.0f) {
      const int source = image.mGamma < 90.0f ? k : ny - 1 - k;
      row = inear(float(source) * std::sin(angle));
      start = inear(float(source) * std::cos(angle));
    }
    if (row < 0 || row >= bitmap.height()) continue;
    uchar* line = bitmap.scanLine(row);
    for (int x = 0; x < nx; ++x) {
      const int column = start + x;
      if (column < 0 || column >= bitmap.width()) continue;
      const int64_t i = int64_t(k) * nx + x;
      const float v = complex ? std::hypot(a.data[2 * i], a.data[2 * i + 1]) : a.data[i];
      line[column] = uchar(image.mLUT[DifferenceLevel(v)] & 0xFF);
    }
  }
  return bitmap;
}

bool TResidualImageDisplay::AddImageToDisplay(TImage* image) {
  const int column = tileCount % tileColumns, row = tileCount / tileColumns;
  if (image->mCalibrationX > 0.0f && image->mCalibrationY > 0.0f) image->AdjustSampling();
  Tile tile;
  tile.bitmap = render(*image);
  tile.rect = TRect(tileRect.left + column * int(tileWidth + 1), tileRect.top + row * int(tileHeight + 1),
                    tileRect.right + column * int(tileWidth + 1), tileRect.bottom + row * int(tileHeight + 1));
  tile.image.reset(image);
  mTiles.push_back(std::move(tile));
  ++tileCount;
  update();
  return true;
}

TImage* TResidualImageDisplay::TileImage(int n) const { return mTiles.at(size_t(n)).image.get(); }
const QImage& TResidualImageDisplay::TileBitmap(int n) const { return mTiles.at(size_t(n)).bitmap; }
TRect TResidualImageDisplay::TileRect(int n) const { return mTiles.at(size_t(n)).rect; }

int TResidualImageDisplay::TileAt(QPoint p, int* px, int* py) const {
  for (size_t n = 0; n < mTiles.size(); ++n) {
    const TRect& r = mTiles[n].rect;
    if (p.x() < r.left || p.x() > r.right || p.y() < r.top || p.y() > r.bottom) continue;
    const TImage& image = *mTiles[n].image;
    const int nx = image.Width(), ny = image.Height();
    int x, y;
    if (image.mGamma == 90.0f || tileAngle == 90.0f) {
      x = inear(float(p.x() - r.left) * float(nx) / float(r.right - r.left + 1));
      y = inear(float(p.y() - r.top) * float(ny) / float(r.bottom - r.top + 1));
    } else {
      const float g = rd::Radians(image.mGamma);
      const float o = image.mGamma > 90.0f ? float(r.bottom - r.top + 1) / std::tan(g) : 0.0f;
      x = inear(float(p.x() - r.left) + o);
      y = p.y() - r.top;
    }
    if (px) *px = std::clamp(x, 0, std::max(0, nx - 1));
    if (py) *py = std::clamp(y, 0, std::max(0, ny - 1));
    return int(n);
  }
  return -1;
}

void TResidualImageDisplay::DrawObjects(QPainter& painter) {
  painter.fillRect(rect(), Qt::white);
  for (const Tile& tile : mTiles) {
    const QRect target(tile.rect.left, tile.rect.top, tile.rect.right - tile.rect.left + 1,
                       tile.rect.bottom - tile.rect.top + 1);
    painter.drawImage(target, tile.bitmap);
  }
}

void TResidualImageDisplay::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) return;
  const QPoint p(inear(float(event->position().x())), inear(float(event->position().y())));
  int x = 0, y = 0;
  const int n = TileAt(p, &x, &y);
  if (n < 0) return;
  const TImage& image = *mTiles[size_t(n)].image;
  const TArray& a = *image.GetArray();
  const int64_t i = int64_t(y) * image.Width() + x;
  const float v = a.IsComplex() ? std::hypot(a.data[2 * i], a.data[2 * i + 1]) : a.data[i];
  WriteInfo(QStringLiteral("x: %1  y: %2  value: %3").arg(x).arg(y).arg(double(v), 0, 'g', 6).toUtf8().constData());
}

void TResidualImageDisplay::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p(inear(float(event->position().x())), inear(float(event->position().y())));
  int front = -1;
  for (size_t n = 0; n < mTiles.size(); ++n) {
    const TRect& r = mTiles[n].rect;
    if (p.x() >= r.left && p.x() <= r.right && p.y() >= r.top && p.y() <= r.bottom) front = int(n);
  }
  if (front < 0) return;
  auto* copy = new TImage(*mTiles[size_t(front)].image);
  SetDifferenceImagePalette(copy);
  copy->Display(nullptr, nullptr);
  if (copy->GetWindow() == nullptr) delete copy;  // no image windows here
}

void InstallResidualImageDisplay() {
  SetResidualImageDisplayMaker([](int width, int height, float angle, int columns, int rows) {
    return std::unique_ptr<ResidualImageDisplayHandle>(
        std::make_unique<rd::Handle>(new TResidualImageDisplay(width, height, angle, columns, rows)));
  });
}
