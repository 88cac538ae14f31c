#pragma once
// The simulation's kinematical pattern commands: 'ring' (ring pattern of a
// polycrystal), 'sadp' (selected-area spot pattern) and 'kcbd' (kinematical
// convergent-beam pattern). Each makes a pattern of a copy of the
// specimen's crystal, runs the options dialog of its kind and, when that is
// accepted, shows the pattern in the front structure display window (or,
// when the pattern asks for it, as a grey image); a cancelled pattern is
// deleted. The dialogs live in the crystal's widget library, which installs
// the hook; without it the commands stay disabled.

#include <QString>

#include <functional>

class TRecipLattice;
class TSimulation;

struct PatternCommandHooks {
  // Runs the options dialog of the pattern's kind modally with the title;
  // true when accepted.
  std::function<bool(TRecipLattice* pattern, const QString& title)> runOptionsDialog;
};

// Installs the hooks and returns the previous ones.
PatternCommandHooks SetPatternCommandHooks(PatternCommandHooks hooks);
bool PatternCommandsAvailable();

void CalculateRingPattern(TSimulation& simulation);
void CalculateSADPattern(TSimulation& simulation);
void CalculateKinematicalCBEDPattern(TSimulation& simulation);
