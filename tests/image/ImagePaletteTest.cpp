#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "ImageTestSupport.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void expectEntry(const PaletteColor& e, int r, int g, int b, const char* what) {
  EXPECT_EQ(e.red, r) << what;
  EXPECT_EQ(e.green, g) << what;
  EXPECT_EQ(e.blue, b) << what;
}

// Red, green, blue of a hue in [0, 1] at full saturation and value, from the
// textbook six-sector formula (as Python's colorsys.hsv_to_rgb computes it).
void hsvToRgb(double h, double& r, double& g, double& b) {
  const double sector = h * 6.0;
  int i = int(std::floor(sector));
  const double f = sector - i;
  const double q = 1.0 - f, t = f;
  switch (((i % 6) + 6) % 6) {
    case 0: r = 1, g = t, b = 0; break;
    case 1: r = q, g = 1, b = 0; break;
    case 2: r = 0, g = 1, b = t; break;
    case 3: r = 0, g = q, b = 1; break;
    case 4: r = t, g = 0, b = 1; break;
    default: r = 1, g = 0, b = q; break;
  }
}

class PaletteListener : public TListener {
public:
  bool ListenToMessage(TMessage& message) override {
    if (message.id == MessageId("ImPl")) ++paletteMessages;
    return true;
  }
  int paletteMessages = 0;
};

} // namespace

TEST(Palette, GreyAndBlackBodyEntries) {
  const PaletteEntries grey = GrayScaleEntries();
  expectEntry(grey[255], 65535, 65535, 65535, "grey 255");
  expectEntry(grey[1], 257, 257, 257, "grey 1");
  EXPECT_EQ(PaletteEntryToColor(grey[255]), 0xFFFFFFFFu);
  EXPECT_EQ(PaletteEntryToColor(grey[1]), 0xFF010101u);

  const PaletteEntries body = BlackBodyEntries();
  expectEntry(body[84], 65535, 0, 0, "black body 84");
  expectEntry(body[85], 65535, 0, 0, "black body 85");
  expectEntry(body[169], 65535, 65535, 0, "black body 169");
  expectEntry(body[255], 65535, 65535, 65535, "black body 255");
  expectEntry(body[0], 0, 0, 0, "black body 0");
}

TEST(Palette, RainbowAndDifferenceFollowTheHueCircle) {
  const PaletteEntries rainbow = RainbowEntries();
  const PaletteEntries difference = DifferenceEntries();
  for (int i = 0; i < 256; ++i) {
    double r, g, b;
    hsvToRgb(i / 255.0, r, g, b);
    // QColor holds the hue in hundredths of a degree, which moves a component
    // by up to about 6 steps of the 16-bit scale.
    EXPECT_NEAR(rainbow[i].red, r * 65535, 8.0) << i;
    EXPECT_NEAR(rainbow[i].green, g * 65535, 8.0) << i;
    EXPECT_NEAR(rainbow[i].blue, b * 65535, 8.0) << i;
    hsvToRgb(i * 0.65 / 255.0, r, g, b);
    EXPECT_NEAR(difference[255 - i].red, r * 65535, 8.0) << i;
    EXPECT_NEAR(difference[255 - i].green, g * 65535, 8.0) << i;
    EXPECT_NEAR(difference[255 - i].blue, b * 65535, 8.0) << i;
  }
  expectEntry(rainbow[0], 65535, 0, 0, "rainbow 0 is red");
  EXPECT_EQ(difference[0].blue, 65535);  // index 0 is blue
}

TEST(Palette, ColourListEntriesUseTimes255) {
  QList<unsigned int> colours = {qRgb(16, 32, 48), qRgb(1, 2, 3)};
  TPalette palette(&colours);
  EXPECT_EQ(palette.count, 2);
  expectEntry(palette.entries[0], 4080, 8160, 12240, "list colour");
}

TEST(Palette, ColourTableImagesByRange) {
  struct Case {
    const char* name;
    float scale;  // the largest value of the table
    double factor;
  };
  const Case cases[] = {{"unit range", 1.0f, 65535.0}, {"8-bit", 255.0f, 255.0}, {"16-bit", 4095.0f, 1.0}};
  for (const Case& c : cases) {
    auto table = RealImage(2, 3, {0, c.scale, c.scale / 2, 0, 0, c.scale / 4});
    TImage image(4, 4, nullptr, 90.0f, FloatData);
    ASSERT_TRUE(image.SetColorTable(table.get())) << c.name;
    EXPECT_EQ(image.mPaletteType, kCustomPalette);
    EXPECT_EQ(image.GetPalette()->count, 2);
    const PaletteColor& e = image.GetPalette()->entries[1];
    EXPECT_EQ(e.red, std::lround(c.scale * c.factor)) << c.name;
    EXPECT_EQ(e.blue, std::lround(c.scale / 4 * c.factor)) << c.name;
  }
}

TEST(Palette, ColourTableWiderThan256ColumnsIsRefused) {
  auto table = RealImage(300, 3, {1, 1, 1});
  TImage image(4, 4, nullptr, 90.0f, FloatData);
  SetRainbowPalette(&image);
  CapturingMessageSink sink;
  EXPECT_FALSE(image.SetColorTable(table.get()));
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(image.mPaletteType, kRainbowPalette);
  expectEntry(image.GetPalette()->entries[0], 65535, 0, 0, "palette kept");
}

TEST(Palette, PaletteChangesReachListenersAndTheWholeStack) {
  auto* stack = new TImageStack();
  PaletteListener listener;
  for (int i = 0; i < 3; ++i) stack->AddImage(new TImage(4, 4, nullptr, 90.0f, FloatData));
  stack->GetImage(1)->AddListener(&listener);
  SetRainbowPalette(stack->GetImage(1));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(stack->GetImage(short(i))->mPaletteType, kRainbowPalette) << i;
    expectEntry(stack->GetImage(short(i))->GetPalette()->entries[0], 65535, 0, 0, "stack image");
  }
  EXPECT_EQ(listener.paletteMessages, 1);
  delete stack;
}

TEST(Palette, InvertingTwiceRestoresAndRenderingReloads) {
  EnsureGuiApplication();
  auto image = RealImage(2, 1, {0, 1});
  image->mDisplayed = true;
  SetBlackBodyPalette(image.get());
  image->Update(true);
  QImage* picture = image->GetQImage();
  ASSERT_NE(picture, nullptr);
  const QRgb original = picture->color(255);
  InvertPalette(image.get());
  EXPECT_EQ(picture->color(255), original ^ 0xFFFFFFu);
  InvertPalette(image.get());
  EXPECT_EQ(picture->color(255), original);
  InvertPalette(image.get());
  image->Update(true);
  EXPECT_EQ(image->GetQImage()->color(255), original);
}

TEST(Palette, EntryArraysOutsideTheRangeCopyNothing) {
  PaletteEntries grey = GrayScaleEntries();
  TPalette none(grey.data(), 0);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.colours->size(), 256);
  EXPECT_EQ(none.colours->at(10), 0u);
  TPalette full(grey.data(), 256);
  EXPECT_EQ(full.colours->at(10), 0xFF0A0A0Au);
}
