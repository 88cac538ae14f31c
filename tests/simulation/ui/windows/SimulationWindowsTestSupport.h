#pragma once
// Shared pieces of the simulation window tests: the numpy reference of the
// transfer-function windows and the current-simulation hooks of a test.

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class TCrystal;
class TMicroscope;
class TSimulation;

// Lines of tests/simulation/fixtures/ctf_reference.txt by their first word,
// each as its numbers.
std::multimap<std::string, std::vector<double>> CTFReference();

// Installs hooks that report a current simulation with the given microscope
// (null: none) and, when opener is set, a non-linear imaging window that
// counts its openings. Puts the hooks it found back when destroyed.
class ScopedCurrentSimulation {
public:
  explicit ScopedCurrentSimulation(const TMicroscope* microscope, bool withNonLinearWindow = false,
                                   bool withZoneReflections = false);
  ~ScopedCurrentSimulation();
  static int nonLinearOpenings;
};

// A simulation of the crystal seen down [001] at 300 kV with the given Cs,
// one 3 Å thickness, saved as `path`, holding a new STEM record.
std::unique_ptr<TSimulation> MakeSTEMTestSimulation(TCrystal* crystal, const QString& path, float cs);
