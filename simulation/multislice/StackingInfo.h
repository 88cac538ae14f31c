#pragma once
// The layers and the stacking sequence of a layered simulation.
//
// A layer is one phase grating: the first potential stored in a ".pout"
// file, with the slice thickness it is given in the layered specimen and a
// colour for the dialogs and drawings. The sequence names, slice by slice
// in the order the wave passes them, the layer used as that slice (layer
// numbers counted from 1). The layered structure file (".lay") stores both;
// its reader builds a TStackingInfo, which the document hands to its
// TLayeredSimulation.

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>

class TLayerRecord {
public:
  TLayerRecord() = default;
  TLayerRecord(const QString& path, float thickness, const QColor& color)
      : path(path), thickness(thickness), color(color) {}

  QString path;            // full path of the layer's ".pout" file
  float thickness = 0.0f;  // slice thickness of the layer (Å)
  QColor color;            // random at creation
  // Kept for the layered file's layer records; not read.
  int16_t reserved = -1;
  double reservedValue = 0.0;
};

class TStackingInfo {
public:
  TStackingInfo() = default;
  // A deep copy: new layer records with the same path, thickness and colour.
  explicit TStackingInfo(const TStackingInfo* other);
  ~TStackingInfo();
  TStackingInfo(const TStackingInfo&) = delete;
  TStackingInfo& operator=(const TStackingInfo&) = delete;

  // Appends a layer; the list takes it.
  void AddLayer(TLayerRecord* layer) { layers.append(layer); }
  int NumberOfLayers() const { return int(layers.size()); }
  // Deletes layer `index` (from 0) and its entries of the sequence; entries
  // naming higher layers are lowered by one, so each keeps its layer.
  void RemoveLayer(int index);
  // The layer that slice s passes through (null for a sequence entry that
  // names no defined layer).
  const TLayerRecord* LayerOfSlice(int s) const;
  // Sum of the thicknesses of the layers the sequence names (Å); entries
  // naming no layer add nothing.
  float SequenceThickness() const;

  QList<int32_t> sequence;       // layer numbers from 1, one per slice
  QList<TLayerRecord*> layers;   // owned
};
