#pragma once
// While one lives, the engine handles no events of the interface (its other
// hooks stay).

#include "tests/support/InterfaceEvents.h"

class NoInterfaceEvents : public InterfaceEvents {
public:
  NoInterfaceEvents() : InterfaceEvents(false) {}
};
