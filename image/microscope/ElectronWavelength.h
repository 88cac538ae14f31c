#pragma once

// Relativistic electron wavelength and interaction constant for an
// accelerating voltage, from the CODATA values of h, m0, e and c in double
// precision. Every part of the program that needs either calls these; the
// microscope stores their values for its voltage.

// Wavelength in Å for an accelerating voltage in kV:
// λ = h / sqrt(2 m0 e V (1 + e V / (2 m0 c²))).
double ElectronWavelength(double kiloVolts);

// Interaction constant σ = 2π m e λ / h² in rad/(V·Å), m = γ m0 the
// relativistic electron mass, for an accelerating voltage in kV.
double InteractionConstant(double kiloVolts);
