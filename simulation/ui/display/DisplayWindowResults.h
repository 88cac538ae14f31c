#pragma once
// The layout rules of calculated results in the structure display window.

// A result of nx by ny pixels shown at a target height in a window of the
// width: as high as the target unless that is wider than the window less
// 40 pixels, then as wide as that.
struct ResultDisplaySize {
  int width = 0;
  int height = 0;
  float magnification = 1.0f;
};
ResultDisplaySize ResultDisplaySizeFor(float targetHeight, int windowWidth, int nx, int ny);

// The height of each of the stacks of a focal series, one row per thickness
// with a row's room to spare: 0.8 of the window over thicknesses + 1, at
// most 300 pixels.
int ResultStackRowHeight(int windowHeight, int thicknesses);
