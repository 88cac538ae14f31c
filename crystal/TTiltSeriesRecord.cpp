#include "crystal/TTiltSeriesRecord.h"

#include <cstring>

TTiltSeriesRecord::TTiltSeriesRecord() = default;

TTiltSeriesRecord::TTiltSeriesRecord(const TTiltSeriesRecord* other, TSimulation* simulation) {
  if (other) {
    *this = *other;
    std::memcpy(baseName, other->baseName, sizeof baseName - 1);
    baseName[sizeof baseName - 1] = '\0';
  }
  this->simulation = simulation;
}
