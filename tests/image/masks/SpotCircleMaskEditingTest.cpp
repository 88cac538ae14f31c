#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/numeric/TArray.h"
#include "image/ImageMasks.h"
#include "image/TCircleMask.h"
#include "image/TSpotMask.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/masks/MaskTestSupport.h"

// Editing the masks: hit tests, presses with and without Alt, drags, the
// option-window request, copies, the last message and the info texts.

namespace {

std::vector<std::string> gEvents;

// An option window that records what the mask asks of it.
class RecordingView : public TMaskOptionView {
public:
  ~RecordingView() override { gEvents.push_back("window deleted"); }
  void Update() override { ++updates; }
  void MoveTopLeft(const QPoint& p) override { place = p; }
  void ShowView() override { ++shows; }
  QPoint place{-1, -1};
  int updates = 0, shows = 0;
};

TMaskOptionView* MakeRecordingView(TMask*) { return new RecordingView; }

class EventLogger : public TListener {
public:
  bool ListenToMessage(TMessage& m) override {
    if (m.id == kMaskChangedMessage) gEvents.push_back("cMsk");
    return true;
  }
  using TListener::ListenToMessage;
};

// A spot mask that counts its Alt edits.
class CountingSpotMask : public TSpotMask {
public:
  using TSpotMask::TSpotMask;
  void EditMask(QMouseEvent*) override { ++edits; }
  int edits = 0;
};

TImage* gShownImage = nullptr;
TImage* ShownImage(TObjectSurface*) { return gShownImage; }

std::vector<std::string> gPostedInfo;
void RecordInfo(TObject* object) {
  char text[256] = {};
  object->GetObjectInfoText(text);
  gPostedInfo.push_back(text);
}

class MaskEditing : public ::testing::Test {
protected:
  void SetUp() override {
    gEvents.clear();
    gPostedInfo.clear();
    image = MaskTestImage(512, 512, true);
    gShownImage = image.get();
    SetMaskSurfaceImageQuery(&ShownImage);
  }
  void TearDown() override {
    SetMaskSurfaceImageQuery(nullptr);
    SetMaskOptionWindowMaker(nullptr);
    SetObjectInfoWriter(nullptr);
    gShownImage = nullptr;
  }
  // Moves the pointer to a screen point with the recorded part.
  static void DragTo(TMask& mask, QPointF p) {
    QMouseEvent move = MouseEventAt(QEvent::MouseMove, p);
    EXPECT_TRUE(mask.mouseMoveEvent(&move, 0));
  }
  std::unique_ptr<TImage> image;
  TestMaskSurface surface;
};

}  // namespace

TEST_F(MaskEditing, SpotHitTestsRecordTheTouchedPart) {
  struct Case {
    QPoint p;
    bool oneSided, hit;
    int code;
  };
  // Disc at (272, 240), twin at (240, 272), radius 20: handles 20 pixels out.
  const Case cases[] = {
      {{272, 240}, false, true, 9},   // the disc's centre
      {{241, 273}, false, true, 5},   // the twin's centre
      {{252, 241}, false, true, 10},  // the disc's left handle
      {{286, 226}, false, true, 10},  // the disc's rim between handles
      {{226, 286}, false, true, 11},  // the twin's rim
      {{277, 245}, false, true, 9},   // inside the disc
      {{289, 257}, false, true, 9},   // beyond the rim, within radius + 6
      {{302, 240}, false, false, 0},  // beside the disc
      {{241, 273}, true, false, 0},   // where a one-sided mask has no twin
  };
  for (const Case& c : cases) {
    TSpotMask mask(&surface, image.get());
    mask.radius = 20.0f;
    mask.oneSided = c.oneSided;
    QPoint p = c.p;
    EXPECT_EQ(mask.InMask(p), c.hit) << c.p.x() << "," << c.p.y();
    EXPECT_EQ(mask.partCode, c.code) << c.p.x() << "," << c.p.y();
    EXPECT_EQ(mask.InObject(p), c.hit);
  }
}

TEST_F(MaskEditing, CircleHitTestsRecordTheTouchedCircle) {
  struct Case {
    QPoint p;
    int code;  // 0: no hit
  };
  // Centre (256, 256), radii 32 and 64.
  const Case cases[] = {{{288, 256}, 10}, {{321, 257}, 11}, {{279, 279}, 10}, {{301, 301}, 11},
                        {{286, 286}, 0},  {{256, 256}, 0},  {{256, 226}, 10}, {{256, 196}, 11}};
  for (const Case& c : cases) {
    TCircleMask mask(&surface, image.get());
    mask.partCode = 7;
    QPoint p = c.p;
    EXPECT_EQ(mask.InMask(p), c.code != 0) << c.p.x() << "," << c.p.y();
    EXPECT_EQ(mask.partCode, c.code) << c.p.x() << "," << c.p.y();
  }
}

TEST_F(MaskEditing, PressSelectsAndAltPressEditsAndSendsChange) {
  struct Case {
    const char* what;
    bool selectedBefore;
    QPointF p;
    Qt::KeyboardModifiers modifiers;
    bool answer, selectedAfter;
    int messages, edits;
  };
  const Case cases[] = {
      {"plain press on an unselected mask", false, {272, 240}, Qt::NoModifier, false, true, 0, 0},
      {"Alt press on an unselected mask", false, {272.4, 239.6}, Qt::AltModifier, true, true, 1, 1},
      {"Shift-Alt press on a selected mask", true, {272, 240}, Qt::AltModifier | Qt::ShiftModifier, true, true, 1, 1},
      {"press beside a selected mask", true, {400, 400}, Qt::NoModifier, false, false, 0, 0},
      {"Alt press beside an unselected mask", false, {400, 400}, Qt::AltModifier, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    CountingSpotMask mask(&surface, image.get());
    MaskMessageCounter counter;
    mask.AddListener(&counter);
    mask.Select(c.selectedBefore);
    QMouseEvent press = MouseEventAt(QEvent::MouseButtonPress, c.p, c.modifiers);
    EXPECT_EQ(mask.mousePressEvent(&press, 0), c.answer) << c.what;
    EXPECT_EQ(mask.IsSelected(), c.selectedAfter) << c.what;
    EXPECT_EQ(counter.count, c.messages) << c.what;
    EXPECT_EQ(mask.edits, c.edits) << c.what;
    mask.RemoveAllListeners();
  }
}

TEST_F(MaskEditing, SpotDragsMoveThePairAndSetTheRadius) {
  struct Case {
    const char* what;
    float magnification;
    QPointF origin;
    int part;
    QPointF imagePoint;  // where the pointer goes, in image pixels
    double dx, dy;
    float radius;
  };
  const Case cases[] = {
      {"twin to (250, 260)", 1.0f, {}, 5, {250, 260}, 6, -4, 8},
      {"twin to (250, 260) at magnification 2", 2.0f, {10, 5}, 5, {250, 260}, 6, -4, 8},
      {"disc to (300, 200)", 1.0f, {}, 9, {300, 200}, 44, -56, 8},
      {"radius handle onto the centre", 1.0f, {}, 10, {272, 240}, 16, -16, 1},
      {"twin's radius handle at magnification 2", 2.0f, {10, 5}, 11, {240, 287}, 16, -16, 15},
      {"no recorded part", 1.0f, {}, 0, {100, 100}, 16, -16, 8},
  };
  for (const Case& c : cases) {
    TestMaskSurface zoomed(c.magnification, c.origin);
    TSpotMask mask(&zoomed, image.get());
    mask.partCode = uint16_t(c.part);
    DragTo(mask, c.imagePoint * c.magnification + c.origin);
    EXPECT_DOUBLE_EQ(mask.offset.x, c.dx) << c.what;
    EXPECT_DOUBLE_EQ(mask.offset.y, c.dy) << c.what;
    EXPECT_FLOAT_EQ(mask.radius, c.radius) << c.what;
  }
}

TEST_F(MaskEditing, CircleDragsSetTheRadii) {
  TestMaskSurface zoomed(2.0f, {4, 6});
  TCircleMask mask(&zoomed, image.get());
  const QPointF centre(256 * 2 + 4, 256 * 2 + 6);
  mask.partCode = 11;
  DragTo(mask, centre + QPointF(200, 0));
  EXPECT_FLOAT_EQ(mask.outerRadius, 100.0f);
  mask.partCode = 10;
  DragTo(mask, centre + QPointF(0, 50));
  EXPECT_FLOAT_EQ(mask.innerRadius, 25.0f);
  DragTo(mask, centre + QPointF(3, 0));  // 1.5 image pixels
  EXPECT_EQ(mask.innerRadius, 0.0f);
  DragTo(mask, centre + QPointF(4, 0));  // 2 image pixels
  EXPECT_FLOAT_EQ(mask.innerRadius, 2.0f);
}

// A radius drag refreshes an open option window and the info text; moving
// the disc does neither.
TEST_F(MaskEditing, RadiusDragsUpdateTheOptionWindowAndInfo) {
  SetMaskOptionWindowMaker(&MakeRecordingView);
  SetObjectInfoWriter(&RecordInfo);
  TSpotMask spot(&surface, image.get());
  TCircleMask circle(&surface, image.get());
  ASSERT_EQ(gPostedInfo.size(), 2u);  // each shows its text when made
  for (TMask* mask : {static_cast<TMask*>(&spot), static_cast<TMask*>(&circle)}) {
    mask->EditMaskParameters(nullptr);
    auto* view = static_cast<RecordingView*>(mask->propertyWindow);
    ASSERT_NE(view, nullptr);
    mask->partCode = 11;
    DragTo(*mask, {300, 300});
    EXPECT_EQ(view->updates, 1);
  }
  EXPECT_EQ(gPostedInfo.size(), 4u);
  spot.partCode = 9;
  DragTo(spot, {310, 200});
  EXPECT_EQ(static_cast<RecordingView*>(spot.propertyWindow)->updates, 1);
  EXPECT_EQ(gPostedInfo.size(), 4u);
}

TEST_F(MaskEditing, OptionWindowRequestsPlaceAndShowTheWindow) {
  TSpotMask mask(&surface, image.get());
  mask.EditMaskParameters(nullptr);
  EXPECT_EQ(mask.propertyWindow, nullptr);  // no widget library: nothing opens
  SetMaskOptionWindowMaker(&MakeRecordingView);
  mask.EditMaskParameters(nullptr);
  auto* view = static_cast<RecordingView*>(mask.propertyWindow);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->place, QPoint(200, 200));
  EXPECT_EQ(view->shows, 1);
  mask.EditMaskParameters(nullptr);
  EXPECT_EQ(mask.propertyWindow, view);
  EXPECT_EQ(view->place, QPoint(200, 200));
  EXPECT_EQ(view->shows, 2);
  QPoint there(40, 50);
  mask.EditMaskParameters(&there);
  EXPECT_EQ(view->place, there);
  QMouseEvent click = MouseEventAt(QEvent::MouseButtonDblClick, {272.5, 239.4});
  EXPECT_TRUE(mask.mouseDoubleClickEvent(&click, 0));
  EXPECT_EQ(view->place, QPoint(273, 239));
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(272, 240), QPoint(900, 700));
  EXPECT_TRUE(mask.contextMenuEvent(&menu));
  EXPECT_EQ(view->place, QPoint(900, 700));
  EXPECT_EQ(view->shows, 5);
}

// The option window goes first, then the last cMsk reaches the listeners.
TEST_F(MaskEditing, DestructionDeletesTheWindowThenSendsChange) {
  SetMaskOptionWindowMaker(&MakeRecordingView);
  EventLogger logger;
  {
    TCircleMask mask(&surface, image.get());
    mask.AddListener(&logger);
    mask.EditMaskParameters(nullptr);
  }
  EXPECT_EQ(gEvents, (std::vector<std::string>{"window deleted", "cMsk"}));
  gEvents.clear();
  {
    TSpotMask mask(&surface, image.get());
    mask.AddListener(&logger);
  }
  EXPECT_EQ(gEvents, (std::vector<std::string>{"cMsk"}));
}

// A mask deleted while still in its owner's list is out of the list when
// its last message arrives, so recombining finds no mask.
TEST_F(MaskEditing, LastChangeMessageNoLongerFindsTheMask) {
  class Recombiner : public TListener {
  public:
    bool ListenToMessage(TMessage& m) override {
      if (m.id != kMaskChangedMessage) return false;
      std::unique_ptr<TArray> combined(CombineMasks(list, image, &found));
      return true;
    }
    using TListener::ListenToMessage;
    TDisplayObjectList* list = nullptr;
    TImage* image = nullptr;
    int found = -1;
  };
  TDisplayObjectList list;
  auto* mask = new TSpotMask(&surface, image.get());
  list.AddObject(mask);
  Recombiner recombiner;
  recombiner.list = &list;
  recombiner.image = image.get();
  mask->AddListener(&recombiner);
  delete mask;
  EXPECT_EQ(recombiner.found, 0);
  EXPECT_EQ(list.count, 0);
}

TEST_F(MaskEditing, CopiesKeepTheParametersButNoWindowListenersOrPart) {
  SetMaskOptionWindowMaker(&MakeRecordingView);
  MaskMessageCounter counter;
  TSpotMask spot(&surface, image.get());
  spot.offset.x = -30;
  spot.radius = 5.5f;
  spot.oneSided = true;
  TCircleMask circle(&surface, image.get());
  circle.innerRadius = 12;
  circle.outerRadius = 40;
  for (TMask* mask : {static_cast<TMask*>(&spot), static_cast<TMask*>(&circle)}) {
    mask->opaque = 1;
    mask->SetEdgeWidth(4);
    mask->partCode = 10;
    mask->AddListener(&counter);
    mask->EditMaskParameters(nullptr);
    std::unique_ptr<TObject> object(mask->Copy());
    auto* copy = dynamic_cast<TMask*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->propertyWindow, nullptr);
    EXPECT_EQ(copy->CountListeners(), 0);
    EXPECT_FALSE(copy->IsSelected());
    EXPECT_EQ(copy->partCode, 0);
    EXPECT_EQ(copy->kind, mask->kind);
    EXPECT_EQ(copy->GetType(), FourCharCode("mask"));
    EXPECT_EQ(copy->opaque, 1u);
    EXPECT_EQ(copy->edgeWidth, 4);
    EXPECT_TRUE(copy->useSoftEdge);
    EXPECT_EQ(copy->center[0], 256.0f);
    std::unique_ptr<TArray> a(mask->GetMask(image.get())), b(copy->GetMask(image.get()));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(std::equal(a->data, a->data + a->Count(), b->data)) << "kind " << mask->kind;
  }
  auto* spotCopy = static_cast<TSpotMask*>(static_cast<TObject*>(spot.Copy()));
  EXPECT_EQ(spotCopy->offset.x, -30.0);
  EXPECT_EQ(spotCopy->radius, 5.5f);
  EXPECT_TRUE(spotCopy->oneSided);
  delete spotCopy;
  EXPECT_EQ(counter.count, 0);  // the copies told nobody of their end
  EXPECT_NE(spot.propertyWindow, nullptr);
  spot.RemoveAllListeners();
  circle.RemoveAllListeners();
}

TEST_F(MaskEditing, InfoTextsFollowTheImageCalibration) {
  struct Case {
    const char* what;
    bool circle;
    int unit;
    float pixelSize;
    double dx, dy;
    const char* text;
  };
  const Case cases[] = {
      {"spot in pixels", false, 0, 1.0f, 16, -16, "Spot Mask: \nU = 22.63 Px \nGa = 45.00 Deg"},
      {"spot in Angstrom", false, 1, 0.5f, -16, -16, "Spot Mask: \nU = 11.31 A \nGa = 135.00 Deg"},
      {"spot in 1/A", false, 4, 0.001f, 0, 16, "Spot Mask: \nU = 0.0160 1/A \nGa = -90.00 Deg"},
      {"spot at the centre", false, 2, 1.0f, 0, 0, "Spot Mask: \nU = 0 nm \nGa = 0.00 Deg"},
      {"circle in pixels", true, 0, 1.0f, 0, 0, "Circular Mask: \nR1 = 32.00 Px \nR2 = 64.00 Px"},
      {"circle in Angstrom", true, 1, 0.5f, 0, 0, "Circular Mask: \nR1 = 16.00 A \nR2 = 32.00 A"},
      {"circle in 1/nm", true, 5, 2.0f, 0, 0, "Circular Mask: \nR1 = 64.00 1/nm \nR2 = 128.0 1/nm"},
      {"circle in 1/Px", true, 3, 1.0f, 0, 0, "Circular Mask: \nR1 = 32.00 1/Px \nR2 = 64.00 1/Px"},
      {"spot in eV", false, 6, 1.0f, 16, -16, "unchanged"},
  };
  for (const Case& c : cases) {
    image->mCalibrationUnit = c.unit;
    image->mCalibrationX = c.pixelSize;
    std::unique_ptr<TMask> mask;
    if (c.circle) {
      mask = std::make_unique<TCircleMask>(&surface, image.get());
    } else {
      auto spot = std::make_unique<TSpotMask>(&surface, image.get());
      spot->offset.x = c.dx;
      spot->offset.y = c.dy;
      mask = std::move(spot);
    }
    char text[256] = "unchanged";
    mask->GetObjectInfoText(text);
    EXPECT_STREQ(text, c.text) << c.what;
  }
  // Without an image the lengths are in pixels.
  gShownImage = nullptr;
  TSpotMask loose(static_cast<TObjectSurface*>(nullptr), image.get());
  char text[256] = {};
  loose.GetObjectInfoText(text);
  EXPECT_STREQ(text, "Spot Mask: \nU = 22.63 Px \nGa = 45.00 Deg");
}

TEST_F(MaskEditing, MagnificationAndSoftEdgeRules) {
  TestMaskSurface zoomed(2.5f);
  TSpotMask onSurface(&zoomed, image.get());
  TSpotMask loose(static_cast<TObjectSurface*>(nullptr), image.get());
  EXPECT_FLOAT_EQ(onSurface.GetMagnification(), 2.5f);
  EXPECT_FLOAT_EQ(loose.GetMagnification(), 1.0f);
  EXPECT_TRUE(loose.IsSelected());
  EXPECT_EQ(loose.kind, uint32_t(kSpotMaskKind));
  EXPECT_FALSE(loose.HasSoftEdge());
  loose.SetEdgeWidth(0);
  EXPECT_FALSE(loose.useSoftEdge);
  loose.SetEdgeWidth(1);
  EXPECT_TRUE(loose.HasSoftEdge());
  loose.useSoftEdge = false;
  EXPECT_EQ(loose.EffectiveEdgeWidth(), 0);
  loose.useSoftEdge = true;
  loose.edgeWidth = 0;
  EXPECT_FALSE(loose.HasSoftEdge());
}

// The outlines in red about their screen centres and, while selected, the
// green handles; a deselected mask draws no handles.
TEST_F(MaskEditing, DrawsOutlinesAndHandlesOnTheSurface) {
  TestMaskSurface zoomed(1.5f, {10, 10});
  TSpotMask spot(&zoomed, image.get());
  spot.offset.x = 40;
  spot.offset.y = -25;
  spot.radius = 10;
  TCircleMask circle(&zoomed, image.get());
  circle.Select(false);
  QImage picture(820, 820, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter painter(&picture);
    spot.Draw(painter);
    circle.Draw(painter);
  }
  SaveRendering(picture, QStringLiteral("spot_and_circle_masks"));
  const QColor red(Qt::red), green(Qt::green);
  // The disc at (296, 231) in image pixels: screen (454, 356.5), radius 15.
  EXPECT_EQ(picture.pixelColor(454 + 15, 360), green);  // its right handle
  EXPECT_EQ(picture.pixelColor(454, 357 - 15 - 4), green);
  // The twin at (216, 281): screen (334, 431.5); its left handle.
  EXPECT_EQ(picture.pixelColor(334 - 15, 432), green);
  // The circle about screen (394, 394), radii 48 and 96, unselected.
  EXPECT_EQ(picture.pixelColor(394, 394 + 96), red);
  EXPECT_EQ(picture.pixelColor(394 - 48, 394), red);
  EXPECT_EQ(picture.pixelColor(394 + 96 + 3, 394 + 3), QColor(Qt::white));
}
