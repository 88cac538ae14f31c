#include "crystal/TTiltSeriesRecord.h"

TTiltSeriesRecord::TTiltSeriesRecord() = default;

TTiltSeriesRecord::TTiltSeriesRecord(const TTiltSeriesRecord* other, TSimulation* simulation) {
  if (other) *this = *other;
  this->simulation = simulation;
}
