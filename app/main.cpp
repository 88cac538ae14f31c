#include "app/Startup.h"
#include "image/window/ImageWindows.h"

int main(int argc, char** argv) {
  // Images open in image windows (TImage::Display and the file readers).
  InstallImageWindows();
  return RunQuorin(argc, argv);
}
