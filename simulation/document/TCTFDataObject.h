#pragma once
// The transfer-function plot settings a structure document keeps: whether the
// frequency axis is scaled automatically or limited to a fixed g max, and a
// snapshot of the microscope values such a plot needs (in the units the
// dialogs show). The document makes it from its microscope and destroys it
// with itself; SetOptions edits the scaling choice in TCTFScaleDialog.
// Beside the document that keeps it; the dialog and SetOptions are widgets
// (simulation/ui/transfer/TCTFScaleDialog.cpp).

class TMicroscope;

struct TCTFDataObject {
  // Automatic scaling, g max 1 1/Å, and the microscope's values.
  explicit TCTFDataObject(const TMicroscope& microscope);

  // Runs the scaling dialog (no parent) modally on this record.
  void SetOptions();

  bool scaleCTF = true;     // false: the axis ends at gMax
  float gMax = 1.0f;        // 1/Å
  float focus = 0.0f;       // Å
  float cs = 0.0f;          // mm
  float cs5 = 0.0f;         // mm
  float delta = 0.0f;       // Å
  float divergence = 0.0f;  // mrad
  float voltage = 0.0f;     // kV
  float wavelength = 0.0f;  // Å
};
