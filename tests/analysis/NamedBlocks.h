#pragma once
// Reference data written by the generators under tests/analysis/data/ as
// blocks of "name width height" followed by width·height values, row by row.

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"

struct NamedBlock {
  int width = 0, height = 0;
  std::vector<float> values;
};

// The blocks of a file under the source tree, by name.
inline std::map<std::string, NamedBlock> ReadNamedBlocks(const char* path) {
  std::map<std::string, NamedBlock> read;
  std::ifstream in(SourceTreePath(QString::fromUtf8(path)).toStdString());
  std::string name;
  NamedBlock block;
  while (in >> name >> block.width >> block.height) {
    block.values.resize(size_t(block.width) * size_t(block.height));
    for (float& v : block.values) in >> v;
    read[name] = block;
  }
  return read;
}
