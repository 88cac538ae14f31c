#include "app/NewImageDialog.h"
#include "app/Startup.h"
#include "app/StructureDocumentFileDialogs.h"
#include "image/calculator/CalculatorNewImage.h"
#include "image/calculator/TImageCalculator.h"
#include "image/window/ImageWindows.h"
#include "simulation/windows/documents/SimulationWindows.h"

int main(int argc, char** argv) {
  // Images open in image windows (TImage::Display and the file readers).
  InstallImageWindows();
  // Save As and New of structure documents ask through the file dialogs.
  InstallStructureDocumentFileDialogs();
  // Processing > Image Calculator; its New asks the New Image dialog on the
  // record File > New Image uses.
  InstallImageCalculator();
  // Commands > Draw 2D CTF.
  InstallSimulationWindows();
  SetNewCalculatorImageSource([](QWidget* parent) { return RunNewImageDialog(&gCreateNewImageRec, parent); });
  return RunQuorin(argc, argv);
}
