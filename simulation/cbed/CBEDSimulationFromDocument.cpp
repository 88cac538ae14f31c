// The CBED simulation of a structure document, on the document's
// simulation constructor (defined with the document), so that programs that
// never make one need not link the document.

#include "simulation/cbed/TCBEDSimulation.h"

TCBEDSimulation::TCBEDSimulation(TQuorixDataObject* document) : TSimulation(document) {}
