#include "image/ImagePalette.h"

#include <QColor>
#include <QImage>
#include <cmath>
#include <functional>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/TImageStack.h"

// ---- the palette record ---------------------------------------------------------------

unsigned int PaletteEntryToColor(const PaletteColor& e) {
  auto c8 = [](unsigned short c) { return unsigned(float(c * 255.0 / 65535.0)); };
  return 0xFF000000u + (c8(e.red) << 16) + (c8(e.green) << 8) + c8(e.blue);
}

TPalette::TPalette(QList<unsigned int>* list) {
  colours = new QList<unsigned int>();
  if (list == nullptr) return;
  const int n = int(std::min<qsizetype>(list->size(), 256));
  for (int i = 0; i < n; ++i) {
    const unsigned int c = (*list)[i];
    colours->append(c);
    entries[i].red = (unsigned short)(qRed(c) * 255);
    entries[i].green = (unsigned short)(qGreen(c) * 255);
    entries[i].blue = (unsigned short)(qBlue(c) * 255);
  }
  count = int16_t(n);
}

TPalette::TPalette(TPalette* other) {
  colours = new QList<unsigned int>();
  if (other == nullptr) return;
  count = other->count;
  for (int i = 0; i < count && i < 256; ++i) entries[i] = other->entries[i];
  if (other->colours != nullptr)
    for (int i = 0; i < count && i < other->colours->size(); ++i) colours->append((*other->colours)[i]);
}

TPalette::TPalette(PaletteColor* source, short n) {
  colours = new QList<unsigned int>(256, 0u);
  if (n >= 1 && n <= 256 && source != nullptr) {
    for (int i = 0; i < n; ++i) {
      entries[i] = source[i];
      (*colours)[i] = PaletteEntryToColor(source[i]);
    }
  }
  count = int16_t(std::min<int>(n, 256));
}

TPalette::~TPalette() { delete colours; }

// ---- built-in entries -------------------------------------------------------------------

namespace {

PaletteColor entry(long r, long g, long b) {
  PaletteColor c;
  c.red = (unsigned short)r;
  c.green = (unsigned short)g;
  c.blue = (unsigned short)b;
  return c;
}

PaletteColor hueEntry(double hue) {
  QColor colour;
  colour.setHsvF(float(hue), 1.0f, 1.0f, 1.0f);
  float r = 0, g = 0, b = 0;
  colour.getRgbF(&r, &g, &b);
  return entry(long(r * 65535), long(g * 65535), long(b * 65535));
}

bool isStackImage(TImage* image) { return image->GetType() == FourCharCode("stkI") && image->mImageStack != nullptr; }

// Applies an installation to the image and, for a stack image, to every image of its stack.
void forImageAndStack(TImage* image, const std::function<void(TImage*)>& apply) {
  if (image == nullptr) return;
  if (!isStackImage(image)) {
    apply(image);
    return;
  }
  TImageStack* stack = image->mImageStack;
  apply(image);
  // A file-backed stack holds only its one cached image, which is this one;
  // fetching the others would reload it from the file.
  if (stack->mFileBacked) return;
  for (int i = 0; i < stack->NumberOfImages(); ++i) {
    TImage* other = stack->GetImage(short(i));
    if (other != nullptr && other != image) apply(other);
  }
}

void installBuiltIn(TImage* image, PaletteEntries entries, int kind) {
  forImageAndStack(image, [&](TImage* target) {
    target->SetPalette(entries.data(), 256);
    target->mPaletteType = kind;
  });
}

} // namespace

PaletteEntries GrayScaleEntries() {
  PaletteEntries e;
  for (int i = 0; i < 256; ++i) e[i] = entry(257L * i, 257L * i, 257L * i);
  return e;
}

PaletteEntries BlackBodyEntries() {
  PaletteEntries e;
  for (long i = 0; i < 256; ++i) {
    if (i <= 84) e[i] = entry(i * 65535 / 84, 0, 0);
    else if (i <= 169) e[i] = entry(65535, (i - 85) * 65535 / 84, 0);
    else e[i] = entry(65535, 65535, (i - 170) * 65535 / 85);
  }
  return e;
}

PaletteEntries RainbowEntries() {
  PaletteEntries e;
  for (int i = 0; i < 256; ++i) e[i] = hueEntry(double(i) / 255.0);
  return e;
}

PaletteEntries DifferenceEntries() {
  PaletteEntries e;
  for (int i = 0; i < 256; ++i) e[255 - i] = hueEntry(double(i) * 0.65 / 255.0);
  return e;
}

void SetGrayScalePalette(TImage* image) { installBuiltIn(image, GrayScaleEntries(), kGrayScalePalette); }
void SetBlackBodyPalette(TImage* image) { installBuiltIn(image, BlackBodyEntries(), kBlackBodyPalette); }
void SetRainbowPalette(TImage* image) { installBuiltIn(image, RainbowEntries(), kRainbowPalette); }
void SetDifferenceImagePalette(TImage* image) { installBuiltIn(image, DifferenceEntries(), kCustomPalette); }

void SetDifferenceImageWithBlackZeroPalette(TImage* image) {
  PaletteEntries e = DifferenceEntries();
  e[0] = entry(0, 0, 0);
  installBuiltIn(image, e, kCustomPalette);
}

void InvertPalette(TImage* image) {
  forImageAndStack(image, [](TImage* target) {
    QImage* picture = target->GetQImage();
    if (picture == nullptr) return;
    for (int i = 0; i < picture->colorCount(); ++i) picture->setColor(i, picture->color(i) ^ 0xFFFFFFu);
  });
}

// ---- installation on an image ------------------------------------------------------------

void TImage::loadPaletteColours() {
  if (mQImage == nullptr || mPalette == nullptr || mPalette->colours == nullptr) return;
  const QList<unsigned int>& colours = *mPalette->colours;
  if (mQImage->colorCount() > 0) {
    for (int i = 0; i < mQImage->colorCount() && i < colours.size(); ++i) mQImage->setColor(i, colours[i]);
  } else {
    mQImage->setColorTable(QList<QRgb>(colours.begin(), colours.end()));
  }
}

void TImage::SetPalette(PaletteColor* entries, short n) {
  delete mPalette;
  mPalette = new TPalette(entries, n);
  loadPaletteColours();
  TMessage message(this, MessageId("ImPl"), this);
  BroadCastMessage(message);
  repaint();
}

void TImage::SetPalette(TPalette* palette) {
  delete mPalette;
  mPalette = new TPalette(palette);
  loadPaletteColours();
  repaint();
}

void TImage::SetColorTable(QList<unsigned int>* list) {
  if (list == nullptr) return;
  if (mPalette != nullptr && mPalette->colours != nullptr && mPalette->colours->size() == list->size()) {
    *mPalette->colours = *list;
  } else {
    delete mPalette;
    mPalette = new TPalette(list);
  }
  loadPaletteColours();
  TMessage message(this, MessageId("ImPl"), this);
  BroadCastMessage(message);
  repaint();
}

bool TImage::SetColorTable(TImage* table) {
  if (table == nullptr || table->mArray == nullptr) return false;
  const TArray& a = *table->mArray;
  const int n = a.width;
  if (n > 256 || n < 1 || a.height < 3) {
    PutMessage(QStringLiteral("A colour table needs 1 to 256 columns and 3 rows (red, green, blue); this one has %1 x %2")
                   .arg(a.width)
                   .arg(a.height));
    return false;
  }
  const int stride = a.isComplex ? 2 : 1;
  auto value = [&](int row, int column) { return a.data[(int64_t(row) * n + column) * stride]; };
  float maximum = -1e30f;
  for (int row = 0; row < a.height; ++row)
    for (int column = 0; column < n; ++column) maximum = std::max(maximum, value(row, column));
  double scale = 65535.0;
  if (maximum > 256.0f && maximum < 65536.0f) scale = 1.0;
  else if (maximum > 1.0f && maximum < 256.0f) scale = 255.0;
  PaletteEntries e{};
  for (int i = 0; i < n; ++i)
    e[i] = entry(inear(value(0, i) * scale), inear(value(1, i) * scale), inear(value(2, i) * scale));
  forImageAndStack(this, [&](TImage* target) {
    target->SetPalette(e.data(), short(n));
    target->mPaletteType = kCustomPalette;
  });
  repaint();
  return true;
}

void TImage::ResetIndexedPalette() {
  PaletteEntries e = GrayScaleEntries();
  SetPalette(e.data(), 256);
  mPaletteType = kCustomPalette;
}
