#include "app/NewImageDialog.h"
#include "app/Startup.h"
#include "image/calculator/CalculatorNewImage.h"
#include "image/calculator/TImageCalculator.h"
#include "image/window/ImageWindows.h"

int main(int argc, char** argv) {
  // Images open in image windows (TImage::Display and the file readers).
  InstallImageWindows();
  // Processing > Image Calculator; its New asks the New Image dialog on the
  // record File > New Image uses.
  InstallImageCalculator();
  SetNewCalculatorImageSource([](QWidget* parent) { return RunNewImageDialog(&gCreateNewImageRec, parent); });
  return RunQuorin(argc, argv);
}
