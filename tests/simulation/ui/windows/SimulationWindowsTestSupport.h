#pragma once
// Shared pieces of the simulation window tests: the numpy reference of the
// transfer-function windows and the current-simulation hooks of a test.

#include <map>
#include <string>
#include <vector>

class TMicroscope;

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
