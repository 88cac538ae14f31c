#include "simulation/multislice/StackingInfo.h"

TStackingInfo::TStackingInfo(const TStackingInfo* other) {
  if (!other) return;
  sequence = other->sequence;
  for (const TLayerRecord* layer : other->layers) layers.append(new TLayerRecord(*layer));
}

TStackingInfo::~TStackingInfo() { qDeleteAll(layers); }

const TLayerRecord* TStackingInfo::LayerOfSlice(int s) const {
  if (s < 0 || s >= sequence.size()) return nullptr;
  const int layer = sequence[s];
  if (layer < 1 || layer > layers.size()) return nullptr;
  return layers[layer - 1];
}

float TStackingInfo::SequenceThickness() const {
  float total = 0.0f;
  for (int s = 0; s < sequence.size(); ++s)
    if (const TLayerRecord* layer = LayerOfSlice(s)) total += layer->thickness;
  return total;
}

void TStackingInfo::RemoveLayer(int index) {
  if (index < 0 || index >= layers.size()) return;
  delete layers.takeAt(index);
  const int32_t removed = index + 1;
  QList<int32_t> kept;
  for (const int32_t layer : sequence) {
    if (layer == removed) continue;
    kept.append(layer > removed ? layer - 1 : layer);
  }
  sequence = kept;
}
