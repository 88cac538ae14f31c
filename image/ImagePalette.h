#pragma once
// Palettes of the 8-bit display picture of an image: the palette record, the
// built-in palettes (grey, black body, rainbow, the two difference-image
// palettes), palettes from a colour-table image or a list of colours, and the
// inversion of the displayed colours. A palette change through a stack image
// is repeated for every image of its stack.

#include <QList>
#include <array>
#include <cstdint>

#include "core/drawing/Colors.h"

class TImage;

using PaletteEntries = std::array<PaletteColor, 256>;

class TPalette {
public:
  TPalette() = default;
  // Entries from 8-bit colours (component x 255); at most 256 colours are taken.
  explicit TPalette(QList<unsigned int>* colours);
  explicit TPalette(TPalette* other);
  // n entries when 1 <= n <= 256; otherwise every colour stays 0.
  TPalette(PaletteColor* entries, short n);
  ~TPalette();
  TPalette(const TPalette&) = delete;
  TPalette& operator=(const TPalette&) = delete;

  QList<unsigned int>* colours = nullptr;
  PaletteColor entries[256];
  int16_t count = 0;
};

// The 8-bit opaque colour (0xAARRGGBB) of a 16-bit palette entry.
unsigned int PaletteEntryToColor(const PaletteColor& entry);

// Entries of the built-in palettes.
PaletteEntries GrayScaleEntries();
PaletteEntries BlackBodyEntries();
PaletteEntries RainbowEntries();
PaletteEntries DifferenceEntries();

void SetGrayScalePalette(TImage* image);
void SetBlackBodyPalette(TImage* image);
void SetRainbowPalette(TImage* image);
void SetDifferenceImagePalette(TImage* image);
void SetDifferenceImageWithBlackZeroPalette(TImage* image);
// Inverts the colours of the displayed picture; the palette itself stays.
void InvertPalette(TImage* image);
