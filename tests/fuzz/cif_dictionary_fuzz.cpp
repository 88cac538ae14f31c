// Reads arbitrary bytes as a CIF file against a small DDL2 dictionary
// (tests/crystal/cif/fixtures/dictionary/mini.dic, itself read against the
// DDL2 core of Debian's libcifpp-data) with validation on, so that the
// dictionary layer's checks, key merging, esd columns and relations meet
// every kind of value.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crystal/cif/CifFile.h"

namespace {

// The dictionaries, read once; each input's blocks are removed after it.
CifFile& Dictionaries() {
  static CifFile* cif = [] {
    auto* file = new CifFile;
    if (file->ReadFile(QUORIN_FUZZ_DDL, nullptr, 1) != 1 || file->_datablocks.Count() != 1) std::abort();
    if (file->ReadFile(QUORIN_FUZZ_MINI_DICTIONARY, file->_datablocks[0]._name.Text(), 1) != 1) std::abort();
    return file;
  }();
  return *cif;
}

std::string InputPath() {
  static std::string path = [] {
    char name[] = "/tmp/quorin-cif-dictionary-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    if (!made) std::abort();
    static std::string file = std::string(made) + "/input.cif";
    std::atexit([] {
      std::remove(file.c_str());
      rmdir(file.substr(0, file.rfind('/')).c_str());
    });
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CifFile& cif = Dictionaries();
  const std::string path = InputPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    cif.ReadFile(path.c_str(), cif._datablocks[1]._name.Text(), 1);
  } catch (const char*) {
    // The range hook's text: a subscript out of range, reported and caught.
  }
  if (cif._datablocks.Count() > 2) cif._datablocks.DeleteAt(2, cif._datablocks.Count() - 2);
  cif._globals.DeleteElement();
  return 0;
}
