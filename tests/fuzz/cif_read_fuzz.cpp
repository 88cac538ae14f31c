// Reads arbitrary bytes as a CIF file without a dictionary and walks every
// value read. The bytes go through a file, as ReadFile reads files; the
// file's folder holds nothing else, so include_ finds only the file itself.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crystal/cif/CifFile.h"

namespace {

std::string FuzzFolder() {
  static std::string folder = [] {
    char name[] = "/tmp/quorin-cif-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    if (!made) std::abort();
    std::string path(made);
    static std::string file = path + "/input.cif";
    std::atexit([] {
      std::remove(file.c_str());
      const std::string dir = file.substr(0, file.rfind('/'));
      rmdir(dir.c_str());
    });
    return path;
  }();
  return folder;
}

// Touches every byte of every text, so that a text that ends in the wrong
// place shows.
size_t WalkBlock(CifDataBlock& block) {
  size_t sum = block._name.Length();
  for (unsigned c = 0; c < block._categories.Count(); ++c) {
    CifCategory& category = block._categories.Data()[c];
    sum += unsigned(category.CountRows());
    for (unsigned i = 0; i < category._items.Count(); ++i) {
      CifDataItem& item = category._items.Data()[i];
      for (unsigned r = 0; r < item._itemValues.Count(); ++r) {
        const CifString& text = item._itemValues.Data()[r]._text;
        for (unsigned k = 0; k < text.Length(); ++k) sum += static_cast<unsigned char>(text.Text()[k]);
      }
    }
  }
  for (unsigned e = 0; e < block._errors.Count(); ++e) sum += block._errors.Data()[e].Length();
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzFolder() + "/input.cif";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    CifFile cif;
    cif.ReadFile(path.c_str(), nullptr, 0);
    volatile size_t sum = WalkBlock(cif._globals);
    for (unsigned b = 0; b < cif._datablocks.Count(); ++b) sum = sum + WalkBlock(cif._datablocks.Data()[b]);
  } catch (const char*) {
    // The range hook's text: a subscript out of range, reported and caught.
  }
  return 0;
}
