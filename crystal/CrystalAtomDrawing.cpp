// Screen atoms of a crystal view painted with QPainter: discs or shaded
// balls by drawing state, labels, bonds as shaded cylinders from atom
// surface to atom surface (half in each atom's colour), unit-cell edges and
// the polyhedra of the atoms. The screen atoms are sorted back to front, so
// painting them in array order gives the depth order; an atom's bonds are
// painted just before the atom.

#include <QCoreApplication>
#include <QBrush>
#include <QElapsedTimer>
#include <QFont>
#include <QPen>
#include <QTransform>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ShadedPrimitives.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CoordinationShape.h"
#include "crystal/PointGrid.h"
#include "crystal/TCrystalObject.h"

namespace {

FPoint3D LightPoint() { return FPoint3D(-1.3, 0.7, 4.0); }

QColor ToQColor(TRGBColor color) {
  QColor q;
  ConvertRGBColorToQColor(&color, &q);
  return q;
}

// The ball rectangle of a screen atom: left = x - r, top = y - r, width and
// height 2r (x and y truncated).
QRect BallRect(const SAtom& atom) {
  const int x = int(atom.screenX), y = int(atom.screenY), r = atom.screenRadius;
  const int left = x - r, top = y - r;
  return QRect(QPoint(left, top), QPoint(left + 2 * r - 1, top + 2 * r - 1));
}

void BlackPen(QPainter& painter) {
  static const QPen black(Qt::black);
  painter.setPen(black);
}

void DrawShape(TCoordinationShape* shape, const SAtom& atom, QPainter& painter) {
  shape->setCenter(float(atom.atom.x), float(atom.atom.y), float(atom.atom.z));
  shape->Draw(painter);
}

}  // namespace

std::vector<uint8_t> TCrystalObject::BallPaintings(QPainter& painter, std::span<SAtom> shown,
                                                   const std::function<bool(int)>& painted) {
  std::vector<uint8_t> paintings;
  if (!mShadeAtoms || mShowPolyhedra || mDrawLabels) return paintings;
  HiddenBallFinder finder(painter);
  if (!finder.Finds()) return paintings;
  paintings.assign(shown.size(), kBallPainted);
  // The state and visibility DrawAtom takes: a crystal's own screen atom's,
  // another object's unit-cell atom's.
  const bool ownState = mType == FourCharCode("crys");
  // Atoms of one element come in runs of one colour.
  AtomColor lastColor{};
  bool lastOpaque = false, lastKnown = false;
  // The unit-cell atoms are read in the view's order, all over memory: each
  // is asked for a few atoms ahead.
  constexpr int kAhead = 16;
  for (int i = int(shown.size()) - 1; i >= 0; --i) {
    if (i >= kAhead) {
      const int ahead = shown[i - kAhead].atomIndex;
      if (ahead >= 0 && ahead < mNumAtoms) {
        __builtin_prefetch(&mAtoms[ahead].occupancy);
        __builtin_prefetch(&mAtoms[ahead].drawingState);
      }
    }
    if (!painted(i)) {
      paintings[size_t(i)] = kBallNotPainted;
      continue;
    }
    const SAtom& atom = shown[i];
    if (atom.atom.occupancy == 0.0 || atom.atom.opacity == 0.0f) continue;
    const TAtom* cellAtom = atom.atomIndex >= 0 && atom.atomIndex < mNumAtoms ? &mAtoms[atom.atomIndex] : nullptr;
    const int state = ownState || !cellAtom ? atom.drawingState : cellAtom->drawingState;
    const float visibility = ownState || !cellAtom ? atom.atom.opacity : cellAtom->opacity;
    if (state != kDrawNormal || visibility != 1.0f) continue;
    if (!lastKnown || std::memcmp(&lastColor, &atom.atom.color, sizeof(AtomColor)) != 0) {
      lastColor = atom.atom.color;
      lastOpaque = ToQColor(AtomColorToRGB(lastColor)).alpha() == 255;
      lastKnown = true;
    }
    if (lastOpaque && finder.Hidden(BallRect(atom))) paintings[size_t(i)] = kBallPaintedOver;
  }
  return paintings;
}

bool TCrystalObject::DrawsMoreThanBalls(bool withBonds) {
  return (withBonds && mBondList.GetNumberOfBonds() > 0) || mShowPolyhedra || mDrawLabels;
}

void TCrystalObject::PaintScreenBalls(QPainter& painter, std::span<SAtom> shown, bool withBonds, bool light,
                                      int first, int end) {
  // The light form leaves out what is drawn per atom beyond its ball.
  const bool polyhedra = mShowPolyhedra, labels = mDrawLabels;
  if (light) mShowPolyhedra = mDrawLabels = false;
  std::optional<BondDrawingScope> bondCubes;
  if (withBonds && mBondList.GetNumberOfBonds() > 0 && !mBondCubes) bondCubes.emplace(*this);
  auto painted = [&](int i) {
    const int index = shown[i].atomIndex;
    if (index < 0 || index >= mNumAtoms) return false;
    if (mAtoms[index].drawingState == kDrawHidden && !mShowPolyhedra) return false;
    return mAtoms[index].occupancy > 0.0;
  };
  // Without bonds only balls are painted: those the nearer ones paint over
  // are left out, and the black pen each would have left is set before the
  // next atom painted and at the end.
  const bool whole = first <= 0 && end >= int(shown.size());
  const std::vector<uint8_t> paintings =
      withBonds || !whole ? std::vector<uint8_t>() : BallPaintings(painter, shown, painted);
  bool blackPenOwed = false;
  for (int i = std::max(first, 0); i < std::min(end, int(shown.size())); ++i) {
    SAtom& atom = shown[i];
    const uint8_t painting = paintings.empty() ? (painted(i) ? kBallPainted : kBallNotPainted) : paintings[size_t(i)];
    if (painting == kBallNotPainted) continue;
    if (!withBonds) {
      if (painting == kBallPaintedOver) {
        blackPenOwed = true;
        continue;
      }
      if (blackPenOwed) BlackPen(painter);
      blackPenOwed = false;
      DrawAtom(painter, &atom);
      continue;
    }
    if (mBondList.GetNumberOfBonds() > 0) DoDrawBond(painter, atom.atom.atomicNumber, i);
    if (mModelView != 1) {
      DrawAtom(painter, &atom);
    } else if (mShowPolyhedra) {
      TCoordinationShape* shape = atom.atom.coordinationShape;
      if (shape && shape->mShow) DrawShape(shape, atom, painter);
    }
  }
  if (blackPenOwed) BlackPen(painter);
  mShowPolyhedra = polyhedra;
  mDrawLabels = labels;
}

// What a view draws: its picture, the state it was drawn from, and the
// state of the last light drawing with the time since it changed.
struct DrawnPicture {
  QImage image;
  uint64_t key = 0;
  bool drawn = false;
  uint64_t lightKey = 0;
  QElapsedTimer sinceLightChanged;
  // The full picture being drawn in parts between events: of the state
  // partKey, the atoms from next on still to draw, over the screen atoms
  // it began with, with the painter's settings and the bonds' cubes.
  bool drawing = false;
  QImage part;
  uint64_t partKey = 0;
  int next = 0;
  const SAtom* partAtoms = nullptr;
  size_t partCount = 0;
  bool withBonds = false;
  QPainter::RenderHints hints;
  QTransform transform;
  QPen pen;
  QBrush brush;
  QFont font;
  std::shared_ptr<const crystal_grid::PointGrid> cubes;
};

namespace {

KeptPictureRule gKeptPicture;

// A running hash of the words of the values given.
class StateHash {
public:
  template <class T>
  void Add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t at = 0; at < sizeof(T); at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, bytes + at, std::min<size_t>(8, sizeof(T) - at));
      mHash = (mHash ^ word) * 0x100000001b3ull;
      mHash ^= mHash >> 29;
    }
  }
  uint64_t Value() const { return mHash; }

private:
  uint64_t mHash = 0xcbf29ce484222325ull;
};

}  // namespace

KeptPictureRule SetKeptPictureRuleForTesting(KeptPictureRule rule) { return std::exchange(gKeptPicture, rule); }

// Everything the painting of the screen atoms reads, and the device and
// transform it paints with.
static uint64_t PictureKey(TCrystalObject& c, QPainter& painter, std::span<SAtom> shown) {
  StateHash h;
  QPaintDevice* device = painter.device();
  h.Add(device->width());
  h.Add(device->height());
  h.Add(device->devicePixelRatioF());
  const QTransform t = painter.worldTransform();
  for (const double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()}) h.Add(v);
  h.Add(int(painter.renderHints()));
  h.Add(painter.pen().color().rgba());
  h.Add(painter.pen().widthF());
  h.Add(c.mShowBonds), h.Add(c.mModelView), h.Add(c.mShowPolyhedra), h.Add(c.mShadeAtoms), h.Add(c.mDrawLabels);
  h.Add(c.mAtomSizeFactor), h.Add(c.mScale), h.Add(TCrystalObject::mBondThickness), h.Add(c.mSelectedAtom);
  h.Add(c.GetType()), h.Add(c.mDisplayWidth), h.Add(c.mDisplayHeight), h.Add(c.mViewMatrix), h.Add(c.mDisplayRotation);
  h.Add(c.mScreenCenter), h.Add(c.GetMagnification()), h.Add(c.OwnPictureState());
  for (int r = 0; r < c.mBondList.GetNumberOfBonds(); ++r)
    if (const TBondData* rule = c.mBondList.GetBond(r)) {
      h.Add(rule->mDraw), h.Add(rule->mAtomicNumber1), h.Add(rule->mAtomicNumber2);
      h.Add(rule->mMinLength), h.Add(rule->mMaxLength), h.Add(rule->mThickness);
    }
  h.Add(c.mNumAtoms);
  for (int i = 0; i < c.mNumAtoms; ++i) {
    const TAtom& atom = c.mAtoms[i];
    h.Add(atom.drawingState), h.Add(atom.occupancy), h.Add(atom.opacity);
  }
  h.Add(shown.size());
  for (const SAtom& s : shown) {
    h.Add(s.screenX), h.Add(s.screenY), h.Add(s.screenRadius), h.Add(s.viewX), h.Add(s.viewY), h.Add(s.viewZ);
    h.Add(s.drawingState), h.Add(s.atomIndex);
    const TAtom& atom = s.atom;
    h.Add(atom.x), h.Add(atom.y), h.Add(atom.z), h.Add(atom.color), h.Add(atom.radius), h.Add(atom.occupancy);
    h.Add(atom.opacity), h.Add(atom.atomicNumber), h.Add(atom.symbol), h.Add(atom.tag);
    h.Add(atom.coordinationShape);
    if (const TCoordinationShape* shape = atom.coordinationShape) {
      h.Add(shape->mShow), h.Add(shape->mColor), h.Add(shape->mOpacity);
    }
  }
  return h.Value();
}

namespace {

// An empty picture of the painter's device, the painter's settings kept.
QImage BlankPicture(QPainter& painter) {
  QPaintDevice* device = painter.device();
  const qreal ratio = device->devicePixelRatioF();
  QImage image(int(std::ceil(device->width() * ratio)), int(std::ceil(device->height() * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  return image;
}

// Whether the painter paints the widget's own pixels on the screen, where
// the kept picture belongs: a widget rendered into a printer, a PDF or an
// image of another scale (QWidget::render) has the widget as its device
// too, but its pixels are the target's.
bool PaintsTheScreen(QPainter& painter) {
  QPaintDevice* device = painter.device();
  if (!device || device->devType() != QInternal::Widget) return false;
  const QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  // What the painting adds to the world transform: a move within the
  // window, scaled by the screen's pixel ratio.
  const QTransform added = painter.worldTransform().inverted() * painter.deviceTransform();
  const qreal ratio = device->devicePixelRatioF();
  return added.type() <= QTransform::TxScale && std::abs(added.m11() - ratio) < 1e-6 &&
         std::abs(added.m22() - ratio) < 1e-6;
}

// How long one part of a picture drawn between events may take.
constexpr int kPartMilliseconds = 40;

}  // namespace

void TCrystalObject::Draw2DScreenBalls(QPainter& painter) {
  const std::span<SAtom> shown = ScreenAtoms();
  if (shown.empty()) return;
  const bool withBonds = mShowBonds || mModelView == 1;
  if (withBonds) CreateBonds();
  TakeDisplaySizeFromRect();
  QPaintDevice* device = painter.device();
  if (!DrawsMoreThanBalls(withBonds) || int64_t(shown.size()) < gKeptPicture.fromAtoms || !device ||
      device->width() <= 0 || device->height() <= 0) {
    mDrawnPicture.reset();
    PaintScreenBalls(painter, shown, withBonds, false, 0, int(shown.size()));
    return;
  }
  // The widget printed or rendered elsewhere: drawn for that device, the
  // screen's picture kept for the screen.
  if (device->devType() == QInternal::Widget && !PaintsTheScreen(painter) && !gKeptPicture.lightOnEveryDevice) {
    PaintScreenBalls(painter, shown, withBonds, false, 0, int(shown.size()));
    return;
  }
  if (!mDrawnPicture) mDrawnPicture = std::make_shared<DrawnPicture>();
  DrawnPicture& picture = *mDrawnPicture;
  const uint64_t key = PictureKey(*this, painter, shown);
  if (!picture.drawn || picture.key != key) {
    const bool onWidget = device->devType() == QInternal::Widget || gKeptPicture.lightOnEveryDevice;
    if (!onWidget) {
      // An image or a printer: the full picture now.
      picture.drawing = false;
      picture.image = BlankPicture(painter);
      QPainter layer(&picture.image);
      layer.setRenderHints(painter.renderHints());
      layer.setWorldTransform(painter.worldTransform());
      layer.setPen(painter.pen());
      layer.setBrush(painter.brush());
      layer.setFont(painter.font());
      PaintScreenBalls(layer, shown, withBonds, false, 0, int(shown.size()));
      layer.end();
      picture.key = key;
      picture.drawn = true;
    } else {
      if (picture.lightKey != key || !picture.sinceLightChanged.isValid()) {
        picture.lightKey = key;
        picture.sinceLightChanged.start();
      }
      const int64_t rested = picture.sinceLightChanged.elapsed();
      const bool resting = rested >= gKeptPicture.restMilliseconds && QGuiApplication::mouseButtons() == Qt::NoButton;
      // Rested: the full picture is drawn in parts between events, and
      // shown once whole.
      if (resting && !(picture.drawing && picture.partKey == key)) StartPictureParts(painter, shown, key, withBonds);
      // Meanwhile the light form, at whole pixels (where the balls painted
      // over are left out).
      const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::Antialiasing, false);
      PaintScreenBalls(painter, shown, false, true, 0, int(shown.size()));
      painter.setRenderHint(QPainter::Antialiasing, antialiased);
      if (!resting) LookAgainAfter(int(std::max<int64_t>(gKeptPicture.restMilliseconds - rested, 0)));
      return;
    }
  }
  painter.save();
  painter.resetTransform();
  painter.drawImage(QPointF(0, 0), picture.image);
  painter.restore();
  BlackPen(painter);
}

void TCrystalObject::StartPictureParts(QPainter& painter, std::span<SAtom> shown, uint64_t key, bool withBonds) {
  DrawnPicture& picture = *mDrawnPicture;
  picture.drawing = true;
  picture.part = BlankPicture(painter);
  picture.partKey = key;
  picture.next = 0;
  picture.partAtoms = shown.data();
  picture.partCount = shown.size();
  picture.withBonds = withBonds;
  picture.hints = painter.renderHints();
  picture.transform = painter.worldTransform();
  picture.pen = painter.pen();
  picture.brush = painter.brush();
  picture.font = painter.font();
  picture.cubes.reset();
  if (withBonds && mBondList.GetNumberOfBonds() > 0) {
    BondDrawingScope scope(*this);
    picture.cubes = mBondCubes;
  }
  ScheduleNextPicturePart();
}

void TCrystalObject::LookAgainAfter(int milliseconds) {
  const std::weak_ptr<DrawnPicture> kept = mDrawnPicture;
  QTimer::singleShot(milliseconds + 20, QCoreApplication::instance(), [this, kept] {
    if (!kept.expired()) UpdateDisplay();
  });
}

void TCrystalObject::ScheduleNextPicturePart() {
  const std::weak_ptr<DrawnPicture> kept = mDrawnPicture;
  QTimer::singleShot(0, QCoreApplication::instance(), [this, kept] {
    if (!kept.expired()) DrawNextPicturePart();
  });
}

void TCrystalObject::DrawNextPicturePart() {
  DrawnPicture& picture = *mDrawnPicture;
  if (!picture.drawing) return;
  const std::span<SAtom> shown = ScreenAtoms();
  // The atoms it began with replaced, or a turn begun: the next painting
  // starts again.
  if (shown.data() != picture.partAtoms || shown.size() != picture.partCount ||
      QGuiApplication::mouseButtons() != Qt::NoButton) {
    picture.drawing = false;
    picture.part = QImage();
    LookAgainAfter(gKeptPicture.restMilliseconds);
    return;
  }
  QPainter layer(&picture.part);
  layer.setRenderHints(picture.hints);
  layer.setWorldTransform(picture.transform);
  layer.setPen(picture.pen);
  layer.setBrush(picture.brush);
  layer.setFont(picture.font);
  mBondCubes = picture.cubes;
  QElapsedTimer part;
  part.start();
  constexpr int kAtomsPerStep = 512;
  while (picture.next < int(shown.size()) && part.elapsed() < kPartMilliseconds) {
    const int end = std::min(int(shown.size()), picture.next + kAtomsPerStep);
    PaintScreenBalls(layer, shown, picture.withBonds, false, picture.next, end);
    picture.next = end;
  }
  mBondCubes.reset();
  layer.end();
  if (picture.next < int(shown.size())) {
    ScheduleNextPicturePart();
    return;
  }
  picture.image = std::move(picture.part);
  picture.part = QImage();
  picture.key = picture.partKey;
  picture.drawn = true;
  picture.drawing = false;
  picture.cubes.reset();
  UpdateDisplay();
}

bool TCrystalObject::PictureBeingDrawn() const { return mDrawnPicture && mDrawnPicture->drawing; }

void TCrystalObject::DrawAtom(QPainter& painter, int x, int y, int r, TRGBColor* color) {
  const QRect rect(QPoint(x - r, y - r), QPoint(x + r, y + r));
  if (mShadeAtoms)
    shadeOval(painter, rect, color, nullptr);
  else
    paintOval(painter, &rect, color);
}

void TCrystalObject::DrawAtom(QPainter& painter, SAtom* atom) {
  if (!atom || atom->atom.occupancy == 0.0 || atom->atom.opacity == 0.0f) return;
  const QRect rect = BallRect(*atom);
  // A crystal shows the screen atom's own state; other crystal objects (a
  // specimen) the state of the unit-cell atom it shows.
  const bool ownState = mType == FourCharCode("crys");
  const TAtom* cellAtom = atom->atomIndex >= 0 && atom->atomIndex < mNumAtoms ? &mAtoms[atom->atomIndex] : nullptr;
  int state = ownState || !cellAtom ? atom->drawingState : cellAtom->drawingState;
  const float visibility = ownState || !cellAtom ? atom->atom.opacity : cellAtom->opacity;
  if (visibility != 1.0f) state = kDrawOutlineOnly;

  TRGBColor color = AtomColorToRGB(atom->atom.color);
  const QColor atomColor = ToQColor(color);
  FPoint3D light = LightPoint();
  auto ball = [&](QColor fill) {
    if (mShadeAtoms) {
      shadeOval(painter, rect, fill, &light);
    } else {
      paintOval(painter, rect, fill);
    }
  };
  bool drawShape = true, drawLabel = true;
  switch (state) {
    case kDrawNormal:
      // A shaded ball fills with its own gradient and no pen.
      if (!mShadeAtoms) painter.setPen(atomColor);
      ball(atomColor);
      BlackPen(painter);
      if (!mShadeAtoms) frameOval(painter, rect);
      break;
    case kDrawPicked:
    case kDrawPicked2:
      ball(atomColor.darker(200));
      if (atom == mSelectedAtom) frameOval(painter, &rect, &RGBred, 2.0f);
      BlackPen(painter);
      break;
    case kDrawMarked:
      ball(atomColor.darker(200));
      BlackPen(painter);
      frameOval(painter, rect);
      break;
    case kDrawOutlineOnly:
      frameOval(painter, &rect, &color, 1.0f);
      break;
    case kDrawHidden:
      drawLabel = false;
      break;
    default:
      drawShape = false;
      break;
  }
  if (drawShape && mShowPolyhedra) {
    TCoordinationShape* shape = atom->atom.coordinationShape;
    if (shape && shape->mShow) DrawShape(shape, *atom, painter);
  }
  if (drawLabel && mDrawLabels) {
    char label[256];
    std::snprintf(label, sizeof(label), "%s%s", atom->atom.symbol ? atom->atom.symbol : "", atom->atom.tag);
    const int size = std::max(1, int(mScale * mAtomSizeFactor * 0.75f));
    const float x = float(int(atom->screenX)), y = float(int(atom->screenY));
    drawText(painter, x + 2, y + 2, label, &RGBblack, size);
    drawText(painter, x, y, label, &RGBwhite, size);
    BlackPen(painter);
  }
  if (visibility != 1.0f && cellAtom) atom->drawingState = cellAtom->drawingState;
}

void TCrystalObject::DrawAtomOutline(QPainter& painter, SAtom* atom) {
  if (!atom || atom->atom.occupancy == 0.0) return;
  const QRect rect = BallRect(*atom);
  TRGBColor color = AtomColorToRGB(atom->atom.color);
  TRGBColor dark{0.75f * color.red, 0.75f * color.green, 0.75f * color.blue, color.alpha};
  auto shape = [&] {
    TCoordinationShape* s = atom->atom.coordinationShape;
    if (mShowPolyhedra && s) DrawShape(s, *atom, painter);
  };
  switch (atom->drawingState) {
    case kDrawPicked:
    case kDrawPicked2:
      paintOval(painter, &rect, &dark);
      frameOval(painter, &rect, &RGBblack, 3.0f);
      shape();
      BlackPen(painter);
      break;
    case kDrawMarked:
      paintOval(painter, &rect, &dark);
      frameOval(painter, &rect, &RGBblack, 0.0f);
      shape();
      break;
    case kDrawNormal:
      frameOval(painter, &rect, &color, 0.0f);
      BlackPen(painter);
      shape();
      break;
    default:
      break;
  }
}

namespace {

// The reach of a crystal's bond drawing: a little beyond its longest rule.
double BondReach(TBondList& rules) {
  float longest = 0.0f;
  for (int r = 0; r < rules.GetNumberOfBonds(); ++r)
    if (const TBondData* rule = rules.GetBond(r)) longest = std::max(longest, rule->mMaxLength);
  return 1.025 * longest;
}

}  // namespace

BondDrawingScope::BondDrawingScope(TCrystalObject& crystal) : mCrystal(crystal) {
  mCrystal.mBondCubes.reset();
  const std::span<SAtom> shown = mCrystal.ScreenAtoms();
  const double reach = BondReach(mCrystal.mBondList);
  // A few atoms are quicker to look through than to put in cubes.
  if (shown.size() < 256 || !(reach > 0.0)) return;
  std::vector<TVector> points(shown.size());
  for (size_t i = 0; i < shown.size(); ++i) points[i] = TVector{shown[i].viewX, shown[i].viewY, shown[i].viewZ, 0.0};
  double low[3], high[3];
  auto cubes = std::make_shared<crystal_grid::PointGrid>();
  // Slightly wider than the reach, so that the cubes round an atom hold
  // every atom within it.
  if (crystal_grid::BoundsOf(points, low, high) && cubes->Build(points, reach * 1.001 + 1e-6, low, high))
    mCrystal.mBondCubes = std::move(cubes);
}

BondDrawingScope::~BondDrawingScope() { mCrystal.mBondCubes.reset(); }

void TCrystalObject::DoDrawBond(QPainter& painter, int atomicNumber, int index) {
  const std::span<SAtom> shown = ScreenAtoms();
  if (index < 0 || index >= int(shown.size())) return;
  const int numRules = mBondList.GetNumberOfBonds();
  const float thickness = mBondThickness * mAtomSizeFactor;
  float longest = 0.0f;
  bool named = false;
  for (int r = 0; r < numRules; ++r) {
    const TBondData* rule = mBondList.GetBond(r);
    if (!rule) continue;
    longest = std::max(longest, rule->mMaxLength);
    named = named || rule->mAtomicNumber1 == atomicNumber || rule->mAtomicNumber2 == atomicNumber;
  }
  if (!named) return;
  const double reach = 1.025 * longest;
  const bool wireframe = mModelView == 1;
  SAtom& a = shown[index];
  const double radiusA = wireframe ? 0.0 : mAtomSizeFactor * 0.95 * a.atom.radius;
  TRGBColor colorA = AtomColorToRGB(a.atom.color);
  const float width = std::max(1.0f, mScale * thickness);
  auto drawTo = [&](int j) {
    SAtom& b = shown[j];
    if (b.drawingState == kDrawHidden || !(b.atom.occupancy > 0.0)) return;
    const double vx = a.viewX - b.viewX, vy = a.viewY - b.viewY, vz = a.viewZ - b.viewZ;
    const double d2 = vx * vx + vy * vy + vz * vz;
    if (d2 > reach * reach) return;
    const double d = std::sqrt(d2);
    const int zb = b.atom.atomicNumber;
    for (int r = 0; r < numRules; ++r) {
      const TBondData* rule = mBondList.GetBond(r);
      if (!rule || !rule->mDraw) continue;
      const bool pair = (rule->mAtomicNumber1 == atomicNumber && rule->mAtomicNumber2 == zb) ||
                        (rule->mAtomicNumber2 == atomicNumber && rule->mAtomicNumber1 == zb);
      if (!pair || d < 0.995 * rule->mMinLength || d > 1.005 * rule->mMaxLength || d == 0.0) continue;
      const double radiusB = wireframe ? 0.0 : mAtomSizeFactor * 0.95 * b.atom.radius;
      const double dx = a.screenX - b.screenX, dy = a.screenY - b.screenY;
      const int startX = int(b.screenX + radiusB * dx / d), startY = int(b.screenY + radiusB * dy / d);
      const int endX = int(a.screenX - radiusA * dx / d), endY = int(a.screenY - radiusA * dy / d);
      const int midX = inear(0.5 * (startX + endX)), midY = inear(0.5 * (startY + endY));
      TRGBColor colorB = AtomColorToRGB(b.atom.color);
      shadeCylinder(painter, startX, startY, midX, midY, width, &colorB);
      shadeCylinder(painter, endX, endY, midX, midY, width, &colorA);
    }
  };
  // The atoms before this one in their order: from the cubes round it
  // while a painting keeps them (and they are the atoms shown now), else
  // every one.
  if (mBondCubes && mBondCubes->Size() == shown.size()) {
    mBondCubes->ForEachNearInOrder(TVector{a.viewX, a.viewY, a.viewZ, 0.0}, [&](int j, const TVector&) {
      if (j >= index) return false;
      drawTo(j);
      return true;
    });
  } else {
    for (int j = 0; j < index; ++j) drawTo(j);
  }
  BlackPen(painter);
}

void TCrystalObject::DoDrawUnitCellOutline(QPainter& painter, int index) {
  const std::span<SAtom> shown = ScreenAtoms();
  if (index < 0 || index >= int(shown.size())) return;
  const bool wireframe = mModelView == 1;
  SAtom& a = shown[index];
  const double radiusA = wireframe ? 0.0 : mAtomSizeFactor * a.atom.radius;
  TRGBColor cyan{0.0f, 1.0f, 1.0f, 1.0f};
  for (int j = 0; j < index; ++j) {
    SAtom& b = shown[j];
    if (!(b.atom.occupancy > 0.0)) continue;
    double bx = b.atom.x, by = b.atom.y, bz = b.atom.z;
    if (!IsInteger(&bx) || !IsInteger(&by) || !IsInteger(&bz)) continue;
    const double steps = std::fabs(a.atom.x - b.atom.x) + std::fabs(a.atom.y - b.atom.y) + std::fabs(a.atom.z - b.atom.z);
    if (std::fabs(steps - 1.0) > 0.0001) continue;
    const double vx = a.viewX - b.viewX, vy = a.viewY - b.viewY, vz = a.viewZ - b.viewZ;
    const double d = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (d == 0.0) continue;
    const double radiusB = wireframe ? 0.0 : mAtomSizeFactor * b.atom.radius;
    const double dx = a.screenX - b.screenX, dy = a.screenY - b.screenY;
    ::drawLine(painter, float(b.screenX + radiusB * dx / d), float(b.screenY + radiusB * dy / d),
               float(a.screenX - radiusA * dx / d), float(a.screenY - radiusA * dy / d), 3.0f, &cyan);
  }
  BlackPen(painter);
}
