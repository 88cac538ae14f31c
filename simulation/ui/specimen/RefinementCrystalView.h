#pragma once
// Gives structure refinements their projected crystal view: installs the
// refinement record's crystal-view hooks with CCrystal. Called once at
// start-up (and by tests).

void InstallRefinementCrystalView();
