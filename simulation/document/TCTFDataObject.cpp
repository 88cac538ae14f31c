#include "simulation/document/TCTFDataObject.h"

#include "image/microscope/TMicroscope.h"

TCTFDataObject::TCTFDataObject(const TMicroscope& m)
    : focus(m.focus), cs(float(double(m.cs) * 1e-7)), cs5(float(double(m.cs5) * 1e-7)), delta(m.delta),
      divergence(float(double(m.divergence) * 1000.0)), voltage(m.voltage), wavelength(m.wavelength) {}
