#pragma once
// Which slab of a cell cut along the beam an atom belongs to. Every piece of
// code that cuts a cell into slabs (sub-slice potentials, slab structure
// files) asks this one function, so an atom is in exactly one slab and all
// of them agree on which.

// Atoms this close (Å) below a slab's upper face belong to the slab above.
constexpr double kSlabFaceTolerance = 1e-4;

struct SlabPlace {
  int slab = 0;         // 0 .. slabs - 1
  double height = 0.0;  // Å above the slab's lower face; down to -kSlabFaceTolerance
};

// The slab of an atom at fractional height z in a cell of edge c (Å) cut
// into `slabs` equal slabs (at least 1). z is folded into [0, 1) first; an
// atom within the tolerance below the top face of the cell is in slab 0,
// just below its lower face, as the slab above the last one is slab 0.
SlabPlace SlabOfHeight(double z, double c, int slabs);
