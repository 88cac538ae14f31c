// The button rules of the geometric phase analysis window: per code and
// window state, which controls change and to what. "-" in a row means the
// rule leaves the control alone; "on"/"off" its enabled state, with the
// caption after a colon where the rule sets one.

#include "analysis/gpa/GeometricPhaseControls.h"
#include "core/messaging/FourCharCode.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using C = GPAControl;

const std::map<std::string, C> kNames = {
    {"calculatePhase", C::calculatePhase}, {"refineGVector", C::refineGVector},
    {"createMoire", C::createMoire},       {"calculateDisplacements", C::calculateDisplacements},
    {"calculateStrain", C::calculateStrain}, {"calculateLattice", C::calculateLattice},
    {"createMap", C::createMap},           {"setAsPhaseImage", C::setAsPhaseImage},
    {"addPhase", C::addPhase},             {"unwrapXY", C::unwrapXY},
    {"unwrapYX", C::unwrapYX},             {"g1Set", C::g1Set},
    {"g2Set", C::g2Set},                   {"g1Tool", C::g1Tool},
    {"g2Tool", C::g2Tool}};

std::string Describe(const GPAControlChange& c) {
  std::string s = !c.enabled ? "-" : *c.enabled ? "on" : "off";
  if (c.text) s += ":" + c.text->toStdString();
  return s;
}

struct Row {
  const char* what;
  const char code[5];
  GPAControlState state;
  std::map<std::string, std::string> expected;  // controls not listed: "-"
  int radioHandler = 0;
};

GPAControlState State(const char* name, bool p1, bool p2, bool g1Checked, bool c1, bool c2, bool sel = false) {
  return {QString::fromUtf8(name), p1, p2, g1Checked, c1, c2, sel};
}

void Check(const Row& row, const GPAControlChanges& changes) {
  for (const auto& [name, control] : kNames) {
    const auto it = row.expected.find(name);
    EXPECT_EQ(Describe(changes[control]), it == row.expected.end() ? "-" : it->second) << row.what << ": " << name;
  }
  EXPECT_EQ(changes.radioHandler, row.radioHandler) << row.what;
}

} // namespace

TEST(GeometricPhaseControls, UpdateControlsByCodeAndState) {
  const Row rows[] = {
      {"G1Sl without phase image 1", "G1Sl", State("PowerSpectrum", false, false, true, true, false), {}},
      {"G2Sl looks at phase image 1", "G2Sl", State("PowerSpectrum", true, false, false, true, true),
       {{"calculatePhase", "-:Calculate Phase Image 2"}, {"createMoire", "-:Calculate Moire Image 2"}}},
      {"G1Vc with both circles", "G1Vc", State("PowerSpectrum", false, false, true, true, true),
       {{"calculatePhase", "on:Calculate Phase Image 1"}, {"g1Set", "on"}, {"g2Set", "on"}}},
      {"G2Vc with a g2 circle only", "G2Vc", State("PowerSpectrum", false, false, false, false, true),
       {{"calculatePhase", "on:Calculate Phase Image 2"}, {"g1Set", "off"}, {"g2Set", "on"}}},
      {"GPDs", "GPDs", State("ux", true, true, true, true, true), {{"createMap", "on"}}},
      {"GPPs after the first phase image", "GPPs", State("Phase Image 1", true, false, true, true, false),
       {{"calculateDisplacements", "off"}, {"calculateStrain", "off"}, {"calculateLattice", "off"},
        {"createMoire", "on:Calculate Moire Image 1"}, {"addPhase", "on"}, {"unwrapXY", "on"}, {"unwrapYX", "on"}}},
      {"GPPs with both phase images, g2 active", "GPPs", State("phase image 2", true, true, false, true, true),
       {{"calculatePhase", "off:Calculate Phase Image"}, {"calculateDisplacements", "on"}, {"calculateStrain", "on"},
        {"calculateLattice", "on"}, {"createMoire", "on:Calculate Moire Image 2"}, {"addPhase", "on"},
        {"unwrapXY", "on"}, {"unwrapYX", "on"}}},
      {"GPim on the power spectrum", "GPim", State("PowerSpectrum", false, false, true, false, false),
       {{"g1Tool", "on"}, {"g2Tool", "on"}, {"unwrapXY", "off"}, {"unwrapYX", "off"}, {"addPhase", "off"},
        {"setAsPhaseImage", "off"}}},
      {"GPim on phase image 2 runs the g2 radio handler", "GPim", State("Phase Image 2", true, true, true, true, true),
       {{"g1Tool", "off"}, {"g2Tool", "off"}, {"createMoire", "-:Calculate Moire Image 2"},
        {"setAsPhaseImage", "on:Set As Phase Image 2"}, {"addPhase", "on"}, {"unwrapXY", "on"}, {"unwrapYX", "on"}},
       2},
      {"GPim compares exact case", "GPim", State("phase image 1", true, false, true, true, false),
       {{"g1Tool", "off"}, {"g2Tool", "off"}, {"unwrapXY", "off"}, {"unwrapYX", "off"}, {"addPhase", "off"},
        {"setAsPhaseImage", "off"}}},
      {"GPim on a moire image", "GPim", State("Moire Image-G1", true, false, true, true, false),
       {{"g1Tool", "off"}, {"g2Tool", "off"}, {"addPhase", "on"}, {"unwrapXY", "on"}, {"unwrapYX", "on"}}},
      // The general rule.
      {"power spectrum, only phase image 1, g1 active", "GPSl", State("PowerSpectrum", true, false, true, true, false),
       {{"g1Tool", "on"}, {"g2Tool", "on"}, {"g1Set", "on"}, {"g2Set", "off"}, {"unwrapXY", "off"},
        {"unwrapYX", "off"}, {"setAsPhaseImage", "off:Set As Phase Image"}, {"addPhase", "off"},
        {"calculatePhase", "on:Calculate Phase Image 1"}, {"createMoire", "on"}, {"refineGVector", "off"},
        {"calculateDisplacements", "off"}, {"calculateStrain", "off"}, {"calculateLattice", "off"}}},
      {"phase image 1 with a selection", "GPSl", State("Phase Image 1", true, true, true, true, true, true),
       {{"g1Tool", "off"}, {"g2Tool", "off"}, {"g1Set", "off"}, {"g2Set", "off"}, {"addPhase", "on"},
        {"unwrapXY", "on"}, {"unwrapYX", "on"}, {"refineGVector", "on"}, {"calculatePhase", "off:Calculate Phase Image"},
        {"createMoire", "on"}, {"calculateDisplacements", "on"}, {"calculateStrain", "on"},
        {"calculateLattice", "on"}}},
      {"unwrapped phase image 2, g2 active", "GPxy", State("Unwrapped Phase Image 2", true, true, false, true, true),
       {{"g1Tool", "off"}, {"g2Tool", "off"}, {"g1Set", "off"}, {"g2Set", "off"}, {"unwrapXY", "on"},
        {"unwrapYX", "on"}, {"setAsPhaseImage", "on:Set As Phase Image 2"}, {"addPhase", "off"},
        {"calculatePhase", "off:Calculate Phase Image"}, {"createMoire", "on:Calculate Moire Image"}, {"calculateDisplacements", "on"},
        {"calculateStrain", "on"}, {"calculateLattice", "on"}}},
      {"unwrapped phase image 1", "GPyx", State("Unwrapped Phase Image 1", true, false, true, false, false),
       {{"g1Tool", "off"}, {"g2Tool", "off"}, {"g1Set", "off"}, {"g2Set", "off"}, {"unwrapXY", "on"},
        {"unwrapYX", "on"}, {"setAsPhaseImage", "on:Set As Phase Image 1"}, {"addPhase", "off"},
        {"calculatePhase", "off"}, {"refineGVector", "off"}, {"createMoire", "off"}, {"calculateDisplacements", "off"},
        {"calculateStrain", "off"}, {"calculateLattice", "off"}}},
      // A circle deleted through the view counts as none.
      {"g2 active without its circle", "GPSl", State("PowerSpectrum", false, false, false, true, false),
       {{"g1Tool", "on"}, {"g2Tool", "on"}, {"g1Set", "on"}, {"g2Set", "off"}, {"unwrapXY", "off"},
        {"unwrapYX", "off"}, {"setAsPhaseImage", "off:Set As Phase Image"}, {"addPhase", "off"},
        {"calculatePhase", "off"}, {"refineGVector", "off"}, {"createMoire", "off"}, {"calculateDisplacements", "off"},
        {"calculateStrain", "off"}, {"calculateLattice", "off"}}},
  };
  for (const Row& row : rows) Check(row, GeometricPhaseControlChanges(FourCharCode(row.code), row.state));
}

TEST(GeometricPhaseControls, PhaseButtonsByShownName) {
  const struct {
    const char* name;
    bool selected;
    std::map<std::string, std::string> expected;
  } rows[] = {
      {"Phase Image 1", false, {{"setAsPhaseImage", "on:Set As Phase Image 1"}, {"addPhase", "on"}}},
      {"Phase Image 2", true,
       {{"setAsPhaseImage", "on:Set As Phase Image 2"}, {"addPhase", "on"}, {"unwrapXY", "on"}, {"unwrapYX", "on"}}},
      {"Moire Image-G2", false, {{"addPhase", "on"}, {"setAsPhaseImage", "off"}}},
      {"Moire Image-G1", true, {{"addPhase", "on"}, {"unwrapXY", "on"}, {"unwrapYX", "on"}}},
      {"phase image 1", true,
       {{"addPhase", "off"}, {"setAsPhaseImage", "off"}, {"unwrapXY", "off"}, {"unwrapYX", "off"}}},
      {"HRTEM Image", false, {{"addPhase", "off"}, {"setAsPhaseImage", "off"}}},
  };
  for (const auto& r : rows) {
    const GPAControlChanges changes = GeometricPhaseButtonsByName(QString::fromUtf8(r.name), r.selected);
    for (const auto& [name, control] : kNames) {
      const auto it = r.expected.find(name);
      EXPECT_EQ(Describe(changes[control]), it == r.expected.end() ? "-" : it->second) << r.name << ": " << name;
    }
  }
}
