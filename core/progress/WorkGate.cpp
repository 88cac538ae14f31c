#include "core/progress/WorkGate.h"

#include <QCoreApplication>
#include <QLatin1String>

#include "core/messaging/FourCharCode.h"
#include "core/progress/RunningCalculations.h"

namespace {

template <std::size_t N>
bool Contains(const unsigned int (&codes)[N], unsigned int code) {
  for (unsigned int c : codes)
    if (c == code) return true;
  return false;
}

// The calculations of a structure document: each starts a work and changes
// what a run of the document uses (a second run inside the first).
constexpr unsigned int kCalculationCodes[] = {
    FourCharCode("calc"), FourCharCode("clpp"), FourCharCode("clxw"), FourCharCode("clim"), FourCharCode("ipwf"),
    FourCharCode("ichi"), FourCharCode("phni"), FourCharCode("cwpo"), FourCharCode("tilt"), FourCharCode("ring"),
    FourCharCode("sadp"), FourCharCode("indp"), FourCharCode("kcbd"), FourCharCode("cbed"), FourCharCode("stem"),
    FourCharCode("magn"), FourCharCode("mont"), FourCharCode("opdp"), FourCharCode("dppl"), FourCharCode("dfpg"),
    FourCharCode("stpg")};

// What a run of the document uses: the parameter dialogs of the structure
// document (crystal, specimen, microscope, simulation, slicing, scattering
// factors, bounds, live microscope control), its atoms and cell, the
// specimen's slicing and unit-cell view.
constexpr unsigned int kRunInputCodes[] = {
    FourCharCode("parm"), FourCharCode("eCry"), FourCharCode("eSpc"), FourCharCode("eMic"), FourCharCode("epar"),
    FourCharCode("edpr"), FourCharCode("MsBn"), FourCharCode("slmt"), FourCharCode("Live"), FourCharCode("bsis"),
    FourCharCode("smop"), FourCharCode("crds"), FourCharCode("chP1"), FourCharCode("mono"), FourCharCode("slic"),
    FourCharCode("ucel")};

// The commands of the image windows and the application that start a work
// of their own, or open the window or dialog that runs one: Align Stack,
// template matching, the reconstructions, the refinements, the drift
// correction, the focus search, and the commands on every image of a stack
// (its average, its region, its files and movie).
constexpr unsigned int kWorkCodes[] = {
    FourCharCode("AlnS"), FourCharCode("algn"), FourCharCode("tmpl"), FourCharCode("al2I"), FourCharCode("RcnP"),
    FourCharCode("BprT"), FourCharCode("memx"), FourCharCode("mxed"), FourCharCode("abER"), FourCharCode("ApPk"),
    FourCharCode("saxt"), FourCharCode("tieR"), FourCharCode("shsk"), FourCharCode("rfst"), FourCharCode("rfpr"),
    FourCharCode("STMd"), FourCharCode("FcSr"), FourCharCode("SckA"), FourCharCode("SMRC"), FourCharCode("SStR"),
    FourCharCode("SStT"), FourCharCode("SStM"), FourCharCode("ExSt")};

struct NamedRule {
  const char* text;
  unsigned rule;
};

// The commands given by their text: the crystal view's context menu and the
// push buttons of every window and dialog. A text that is not here starts a
// work.
constexpr NamedRule kNamedCommands[] = {
    // The crystal view's context menu: views and what is drawn go; the
    // searches of bonds, polyhedra and sites and the reciprocal lattice's
    // structure factors are works; the view direction (the specimen's zone),
    // the cell counts (an edited cell becomes the cell) and the imported
    // positions change the atoms a run uses.
    {"Model View", kGoesDuringWork},
    {"Ball & Stick", kGoesDuringWork},
    {"Wireframe", kStartsAWork},
    {"Space Filling", kGoesDuringWork},
    {"View Options", kGoesDuringWork},
    {"View Real Lattice", kGoesDuringWork},
    {"View Reciprocal Lattice", kStartsAWork},
    {"View Real and Reciprocal Lattice", kStartsAWork},
    {"Reciprocal Lattice Options...", kStartsAWork},
    {"Show Bonds", kStartsAWork},
    {"Edit Bonds...", kStartsAWork},
    {"Show Polyhedra", kStartsAWork},
    {"Edit Polyhedra", kStartsAWork},
    {"Show Site Properties Inspector", kStartsAWork},
    {"Set View Direction...", kChangesWhatARunUses},
    {"Number of Unit Cells To View...", kChangesWhatARunUses},
    {"Draw Origin", kGoesDuringWork},
    {"Draw Labels", kGoesDuringWork},
    {"Draw Zone Axis", kGoesDuringWork},
    {"Draw Unit Cell Outline", kGoesDuringWork},
    {"Show Specimen in new window", kGoesDuringWork},
    {"Show Cross-Section in new window", kGoesDuringWork},
    {"Show Crystal in new window", kGoesDuringWork},
    {"Remove Annotations", kGoesDuringWork},
    {"Export Structure...", kGoesDuringWork},
    {"Imnport atom positions from PDB file...", kChangesWhatARunUses},
    // The reciprocal lattice's menu: its settings recompute the structure
    // factors; a copy in a new window goes.
    {"Edit Pattern Settings", kStartsAWork},
    {"Show Diffraction Object in new Window", kGoesDuringWork},
    // The diffraction pattern's options recompute its reflections and make
    // its image or table from the run's results.
    {"Set Options...", kChangesWhatARunUses | kStartsAWork},
    // A surface plane's colour and transparency are what is drawn.
    {"Set Plane Color...", kGoesDuringWork},
    {"Set Plane Transparency...", kGoesDuringWork},
    // The buttons of the column, peak and tomography propagation windows:
    // the propagations, the fits, the searches and the filters are works;
    // the points set by hand, the plots and the files of the values go.
    {"Propagate Wave", kStartsAWork},
    {"Back Propagate Wave", kStartsAWork},
    {"Fit Circles", kStartsAWork},
    {"Find Common Point", kStartsAWork},
    {"Fit To Common Point", kStartsAWork},
    {"Fit To Comm Pt", kStartsAWork},
    {"Fit Cosines", kStartsAWork},
    {"Fit Comm. Pt to cosines", kStartsAWork},
    {"Fit  cos Peaks to Comm. Pt", kStartsAWork},
    {"Fit Center Circle", kStartsAWork},
    {"Find Focus Variation", kStartsAWork},
    {"Find Peaks...", kStartsAWork},
    {"Find Peaks At Lattice Points", kStartsAWork},
    {"Extract Average Peak Motif", kStartsAWork},
    {"Find Maxima", kStartsAWork},
    {"Threshold", kStartsAWork},
    {"Apply G-Square Wilson Filter", kStartsAWork},
    {"Zero Modulus if  -\u03c0 < Phase(\u03a8-1)  < 0", kStartsAWork},
    {"Create Big Bang Object", kStartsAWork},
    {"Create Model From Peak Positions", kStartsAWork},
    {"Click to Set", kGoesDuringWork},
    {"Set To Estimate", kGoesDuringWork},
    {"Set to 1,0", kGoesDuringWork},
    {"Create Focus Plot", kGoesDuringWork},
    {"Plot Focus Separations", kGoesDuringWork},
    {"Create Histogram of Circle Radii", kGoesDuringWork},
    {"Create Peak Histogram", kGoesDuringWork},
    {"Display 3D Peak Motif", kGoesDuringWork},
    {"Save Fitted Data...", kGoesDuringWork},
    {"Save Back Propagated Wave...", kGoesDuringWork},
    // A dialog's own end and the buttons of a running work's own window (the
    // refinements' progress, the STEM scan's detectors) go: they start
    // nothing, or they steer or show the work under way.
    {"OK", kGoesDuringWork},
    {"Cancel", kGoesDuringWork},
    {"Close", kGoesDuringWork},
    {"Dismiss", kGoesDuringWork},
    {"Done", kGoesDuringWork},
    {"Minimize Bond Energy", kGoesDuringWork},
    {"Save Settings to File...", kGoesDuringWork},
    {"Save Structure", kGoesDuringWork},
    {"<", kGoesDuringWork},
    {">", kGoesDuringWork},
    {"Save Current Image...", kGoesDuringWork},
    {"Save Current Image Stack as MRC file...", kGoesDuringWork},
    // The Display panel's commands on the chosen output: the panel's own
    // rule refuses them while the run of the simulation they show goes.
    {"Fourier Transform", kGoesDuringWork},
    {"Display", kGoesDuringWork},
    {"->FIle", kGoesDuringWork},
    // The image-control panel's colour table and levels: how an image shows.
    {"Invert", kGoesDuringWork},
    {"Reset", kGoesDuringWork},
    {"Apply B/W Values", kGoesDuringWork},
};

}  // namespace

bool IsACalculationCommand(unsigned int code) { return Contains(kCalculationCodes, code); }

unsigned GateRuleOfCommand(unsigned int code) {
  if (IsACalculationCommand(code)) return kChangesWhatARunUses | kStartsAWork;
  if (Contains(kRunInputCodes, code)) return kChangesWhatARunUses;
  if (Contains(kWorkCodes, code)) return kStartsAWork;
  return kGoesDuringWork;
}

std::optional<unsigned> GateRuleOfNamedCommand(const QString& text) {
  for (const NamedRule& named : kNamedCommands)
    if (text == QString::fromUtf8(named.text)) return named.rule;
  return std::nullopt;
}

bool OffAtTheGate(unsigned rule, bool aRunUsesIt) {
  return ((rule & kChangesWhatARunUses) && aRunUsesIt) || ((rule & kStartsAWork) && !RunningWork().isEmpty());
}

bool RefusedAtTheGate(const QString& command, unsigned rule, bool aRunUsesIt) {
  if ((rule & kChangesWhatARunUses) && aRunUsesIt) {
    ReportWaitForWork(command);
    return true;
  }
  return (rule & kStartsAWork) && RefuseSecondWork(command);
}

bool NamedCommandRefused(const QString& command, bool aRunUsesIt) {
  return RefusedAtTheGate(command, GateRuleOfNamedCommand(command).value_or(kStartsAWork), aRunUsesIt);
}

bool NamedCommandOff(const QString& command, bool aRunUsesIt) {
  return OffAtTheGate(GateRuleOfNamedCommand(command).value_or(kStartsAWork), aRunUsesIt);
}

bool OffWhileWorking(unsigned int code) { return OffAtTheGate(GateRuleOfCommand(code), CalculationRunning()); }

bool CommandRefused(unsigned int code, const QString& name) {
  return RefusedAtTheGate(name, GateRuleOfCommand(code), CalculationRunning());
}
