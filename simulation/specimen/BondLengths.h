#pragma once
// The optimum bond length of one element pair, which the Lennard-Jones
// energies of a specimen take as the pair's equilibrium distance (the
// script binding of simulations fills the table). Header only: the specimen
// holds a list of them.

struct BondLengthRecord {
  char element1[5] = {0};  // element symbols; the pair matches in either order
  char element2[5] = {0};
  double distance = 0.0;   // A
  double strength = 1.0;   // set by the script binding; no energy reads it
};
