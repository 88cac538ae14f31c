#include "simulation/cbed/TCBEDSimulation.h"

TCBEDSimulation::TCBEDSimulation(TSimulation* simulation) : TSimulation(simulation) {}

TCBEDSimulation::TCBEDSimulation(TSpecimen* specimen) : TSimulation(specimen) {}

TCBEDSimulation::~TCBEDSimulation() {
  delete[] beamsInImage;
  beamsInImage = nullptr;
  numBeamsInImage = 0;
}
