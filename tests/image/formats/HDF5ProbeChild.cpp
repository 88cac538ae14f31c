// The probe mode of the program without the program: "hdf5_probe_child
// --hdf5-probe <file>" examines the file as the application's child does.
#include <cstring>

#include "image/hdf5/HDFProbe.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], kHDFProbeArgument) != 0) return 2;
  return RunHDFProbe(QString::fromLocal8Bit(argv[2]));
}
