#pragma once
// What the exit-wave runs need of the interface: the chooser of an incident
// wave file. The application installs a file dialog; without one nothing is
// chosen.

#include <QString>

#include <functional>

// Returns the chosen path, or an empty string when the user cancelled.
using IncidentWaveFileChooser = std::function<QString()>;

// Installs the chooser and returns the one installed before.
IncidentWaveFileChooser SetIncidentWaveFileChooser(IncidentWaveFileChooser chooser);
