#pragma once
// The rules by which the geometric phase analysis window enables and
// relabels its buttons: from a four-character code (which step has just
// run) and the window's state they give the changes to make. Controls the
// rule does not name are left as they are. The window applies the changes
// in one place; keeping the rules here lets them be checked as a table.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

enum class GPAControl {
  calculatePhase,
  refineGVector,
  createMoire,
  calculateDisplacements,
  calculateStrain,
  calculateLattice,
  createMap,
  setAsPhaseImage,
  addPhase,
  unwrapXY,
  unwrapYX,
  g1Set,
  g2Set,
  g1Tool,
  g2Tool,
  count
};

// The window as the rules see it.
struct GPAControlState {
  QString shownName;         // name of the image shown
  bool phaseImage1 = false;  // "Phase Image 1" exists (looked up ignoring case)
  bool phaseImage2 = false;
  bool g1Checked = true;     // radio button "G1" checked (else g2 counts as active)
  bool g1Circle = false;     // the circles, only while they are in the view
  bool g2Circle = false;
  bool selection = false;    // the view has a selection
};

struct GPAControlChange {
  std::optional<bool> enabled;
  std::optional<QString> text;
};

struct GPAControlChanges {
  std::array<GPAControlChange, size_t(GPAControl::count)> controls;
  // After the changes the window runs the handler of radio button 1 or 2
  // (0: none).
  int radioHandler = 0;

  const GPAControlChange& operator[](GPAControl c) const { return controls[size_t(c)]; }
  void set(GPAControl c, bool on) { controls[size_t(c)].enabled = on; }
  void set(GPAControl c, bool on, const QString& text) {
    controls[size_t(c)].enabled = on;
    controls[size_t(c)].text = text;
  }
  void label(GPAControl c, const QString& text) { controls[size_t(c)].text = text; }
};

// The changes of UpdateControls for the code ('G1Sl', 'G2Sl', 'G1Vc', 'G2Vc',
// 'GPDs', 'GPPs', 'GPim'; any other code takes the general rule).
GPAControlChanges GeometricPhaseControlChanges(uint32_t code, const GPAControlState& state);

// The phase buttons set from the name of the entry just shown, after
// showing an entry (selected false) or choosing one in the selector (true).
GPAControlChanges GeometricPhaseButtonsByName(const QString& name, bool selected);
