#include "app/Startup.h"
#include "app/WindowInstalls.h"

int main(int argc, char** argv) {
  InstallWindowLibraries();
  return RunQuorin(argc, argv);
}
