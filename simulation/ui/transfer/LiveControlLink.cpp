#include "simulation/ui/transfer/LiveControlLink.h"

LiveControlWindowLink* gLiveMicroscopeControlWindow = nullptr;

namespace {
LiveControlWindowMaker gMaker = nullptr;
}

void SetLiveControlWindowMaker(LiveControlWindowMaker maker) { gMaker = maker; }
LiveControlWindowMaker GetLiveControlWindowMaker() { return gMaker; }
