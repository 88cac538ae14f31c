#include "app/Startup.h"
#include "image/calculator/TImageCalculator.h"
#include "image/window/ImageWindows.h"

int main(int argc, char** argv) {
  // Images open in image windows (TImage::Display and the file readers).
  InstallImageWindows();
  // Processing > Image Calculator.
  InstallImageCalculator();
  return RunQuorin(argc, argv);
}
