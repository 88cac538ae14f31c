// Reads arbitrary bytes as the body of a cache of parsed CIF files: the
// first line is a current stamp of a small file with the input's checksum,
// the rest the input. The cache reader must take it or refuse it, never
// read past it.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crystal/cif/CifFile.h"

namespace {

struct CacheFuzzSetup {
  std::string file;
  std::string cache;
  std::string stamp;
};

const CacheFuzzSetup& Setup() {
  static CacheFuzzSetup setup = [] {
    char name[] = "/tmp/quorin-cif-cache-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    if (!made) std::abort();
    CacheFuzzSetup s;
    const std::string folder(made);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    s.file = folder + "/input.cif";
    FILE* f = std::fopen(s.file.c_str(), "wb");
    if (!f) std::abort();
    std::fputs("data_a\n_a.b 1\nloop_\n_c.d\n_c.e\nx 'y z'\n", f);
    std::fclose(f);
    CifFile cif;
    if (cif.ReadFile(s.file.c_str(), nullptr, 0) != 1) std::abort();
    CifString cacheFile, cacheFolder;
    GetPermanentFileName(CifString(s.file.c_str()), CifString(""), &cacheFile, &cacheFolder);
    s.cache = cacheFile.Text();
    FILE* c = std::fopen(s.cache.c_str(), "rb");
    if (!c) std::abort();
    int ch;
    while ((ch = std::fgetc(c)) != EOF && ch != '\n') s.stamp += char(ch);
    // The line without its checksum, which each input gets its own.
    s.stamp.resize(s.stamp.rfind(' ') + 1);
    std::fclose(c);
    return s;
  }();
  return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CacheFuzzSetup& s = Setup();
  FILE* c = std::fopen(s.cache.c_str(), "wb");
  if (!c) return 0;
  const std::string sum = CifCacheBodySum(reinterpret_cast<const char*>(data), size) + "\n";
  std::fwrite(s.stamp.data(), 1, s.stamp.size(), c);
  std::fwrite(sum.data(), 1, sum.size(), c);
  if (size) std::fwrite(data, 1, size, c);
  std::fclose(c);
  CifFile cif;
  if (cif.ReadCache(s.file.c_str(), -1, 0)) {
    size_t sum = 0;
    for (unsigned b = 0; b < cif._datablocks.Count(); ++b)
      for (unsigned k = 0; k < cif._datablocks[b]._categories.Count(); ++k) {
        CifCategory& category = cif._datablocks[b]._categories[k];
        for (unsigned i = 0; i < category._items.Count(); ++i)
          for (unsigned r = 0; r < category._items[i]._itemValues.Count(); ++r)
            sum += category._items[i]._itemValues[r]._text.Length();
      }
    if (sum == size_t(-1)) std::abort();
  }
  return 0;
}
