#include "simulation/specimen/TSpecimen.h"

bool TSpecimen::useConcurrentCalculation = true;
