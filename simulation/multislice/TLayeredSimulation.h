#pragma once
// A layered simulation: the specimen is a stack of layers instead of one
// crystal along one zone. Each layer is a phase grating taken from the first
// potential of an existing ".pout" file, with its own slice thickness; the
// stacking sequence (TStackingInfo) names the layer of every slice in the
// order the wave passes them. All layers share one lattice (a, b, gamma) and
// one g-max, checked when a layer is defined.
//
// The multislice run (LayeredMultislice.cpp) has no unit cell to cycle
// through: every sequence entry is one slice, a layer's grating is read and
// built once each time the layer changes along the sequence, and the
// propagator is rebuilt only when the slice thickness changes. The
// potentials are never calculated here; the calculation commands start from
// the exit waves.
//
// The dialogs (define layers, stacking, file chooser, the "Slice
// Thickness:" prompt) come through SetLayeredSimulationHooks; DefineLayer
// (path, thickness) is the headless core the chooser and the prompt wrap.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "simulation/multislice/StackingInfo.h"
#include "simulation/multislice/TSimulation.h"

class TArray;
class TLayeredSimulation;

// The slices of a layered specimen as a scan reads them: the first
// potential of every layer the sequence names (complex, on the layers'
// grid, in the order the sequence first meets them), its slice thickness,
// and the sequence as indices into those potentials.
struct LayerSliceSequence {
  std::vector<std::unique_ptr<TArray>> potentials;
  std::vector<float> thicknesses;
  std::vector<int> slices;
};

struct LayeredSimulationHooks {
  // The define-layers dialog over the structure display window (it adds
  // layers through DefineLayer); true when accepted.
  std::function<bool(TLayeredSimulation* simulation)> defineLayers;
  // The stacking dialog editing the sequence in place; true when accepted.
  std::function<bool(TStackingInfo* stacking)> stacking;
  // The open-file dialog "Choose a Potential File" ("Structure Files
  // (*.pout)") starting in the folder; an empty text when cancelled.
  std::function<QString(const QString& startFolder)> choosePotentialFile;
  // The "Slice Thickness:" prompt, offered the value given; false when
  // cancelled.
  std::function<bool(float* thickness)> sliceThickness;
};

// Installs the hooks and returns the previous ones.
LayeredSimulationHooks SetLayeredSimulationHooks(LayeredSimulationHooks hooks);

class TLayeredSimulation : public TSimulation {
public:
  // The simulation of a layered document: the stacking information of the
  // document's record (the record keeps the pointer without deleting it),
  // the thickness of the whole stack as its single output thickness.
  // Defined with the document
  // (simulation/document/LayeredSimulationFromDocument.cpp).
  explicit TLayeredSimulation(TQuorixDataObject* document);
  // A copy with its own stacking information (empty when the source has
  // none), its own specimen and microscope.
  explicit TLayeredSimulation(TLayeredSimulation* other);
  // A simulation without a document over a specimen and microscope it owns
  // (taken over), with an empty stacking; for headless use.
  TLayeredSimulation(TSpecimen* specimen, TMicroscope* microscope);
  ~TLayeredSimulation() override;

  TSimulation* Copy() override;
  // The layers and sequence the document's layered file writes.
  TStackingInfo* GetStackingInfo() override { return fStackingInfo; }

  // ---- layers and sequence (LayeredSimulation.cpp) ----
  // The layer dialog (hook); a cancelled dialog puts the document's
  // modified flag back.
  void DefinePhasegratings();
  // The stacking dialog; a changed sequence (any entry, or the total
  // thickness) resets fStatus to 3 and marks the document modified.
  void StackPhasegratings();
  // Asks for a ".pout" file and the slice thickness, then DefineLayer.
  bool DefineLayer();
  // Adds the first potential of the file as a layer of the thickness. The
  // first layer gives the specimen its cell (a, b, gamma from the file, the
  // default layered cell) and the simulation its g-max and grid; a later
  // layer whose a, b (more than 0.1 Å), gamma (more than 0.1°) or g-max
  // (more than 0.1 1/Å) differ is refused with a message and the specimen
  // keeps its values. False when refused or the file cannot be read.
  bool DefineLayer(const QString& path, float thickness);
  bool choosePhasegratingFile(QString& path);
  // After the sequence or a layer's thickness changed: a new total
  // thickness becomes the single output thickness; a changed sequence or
  // total resets fStatus to 3 and marks the document modified.
  void SequenceEdited(const QList<int32_t>& oldSequence, float oldTotal);
  // Takes a, b, gamma, g-max and the grid of a layer file into the specimen
  // and the simulation; false only when the file cannot be opened.
  bool GetLayeredLatticeParameters(const QString& path);
  int GetNumberOfDefinedPotentials() const;
  // Rebuilds fStackingSequenceText (every entry, "," between them) and
  // returns the short text of at most the first 15 entries, each followed
  // by "," unless it is the last of the sequence.
  const char* GetStackingSequence();
  // Sum of the thicknesses of the layers the sequence names (Å).
  float GetSpecimenThickness() const;
  void SetNumSlices() override;
  // A layer file's header: a, b, gamma and g-max of the current header go to
  // the specimen and the simulation; the first layer also sets the grid. A
  // size that differs from the grid of the layers defined is refused (3).
  int ReadHeaderInfo(QFile* file) override;
  // The first potential of layer `layer` (from 0): its real part in real
  // space, or its transform.
  TArray* ImageLoadPotential(int layer, DataSpaceRepresentation space) override;

  // ---- commands (LayeredSimulation.cpp) ----
  void DoCommand(unsigned long long code, bool* handled) override;
  bool GetCommandStatus(unsigned long long code, bool* enabled, bool* checked) override;

  // ---- multislice through the sequence (LayeredMultislice.cpp) ----
  // Reads the first potential of the file into fPotential.
  bool LoadPotential(const QString& path);
  using TSimulation::LoadPotential;
  bool CalculateExitWaveFunctions(bool verbose) override;
  bool CalculateNewExitWaveFunction() override;
  std::vector<float> StoredAmplitudeIncrements() const override;
  // Intensities of every tilt of the convergence disc added into one
  // pattern (serial; every tilt reruns the whole sequence).
  bool CalculateIntegratedDiffractionPattern() override;
  // The sequence's layers read once each (on a copy of this simulation, so
  // its own arrays and files are untouched). False, after a message, for an
  // empty sequence, an entry naming no layer or a layer file that cannot be
  // read.
  bool ReadLayerSliceSequence(LayerSliceSequence& sequence);

  // ---- live microscope control (LiveMicroscopeControl.cpp) ----
  bool InitializeLiveMicroscopeControl(const LivePictureInfo& picture) override;
  void UpdateLiveTiltImage(DisplayObjectType type) override;
  void UpdateLiveThicknessImage(DisplayObjectType type) override;

  // The document's parameters-changed flag (nothing without a document),
  // through DocumentOfSimulation.h; the layer and stacking dialogs set it
  // when they change something.
  void markDocumentModified(bool modified);
  bool documentModified() const;

  QString fStackingSequenceText;
  TStackingInfo* fStackingInfo = nullptr;  // owned

  // The default of the "Slice Thickness:" prompt, shared by all layered
  // simulations: the value last entered.
  static float sDefaultSliceThickness;

private:
  // The whole sequence from the plane wave into fWaveFunction (real space);
  // a layer's grating is rebuilt when the layer changes, the propagator when
  // the thickness differs from the last one by more than the tolerance.
  // False when a layer file fails or on a stop.
  bool propagateSequence(float propagatorTolerance, bool verbose, const std::function<bool(int entry, float t)>& after);
};
