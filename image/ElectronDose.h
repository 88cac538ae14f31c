#pragma once
// Electron-dose (low-dose) simulation: a simulated image is a probability
// distribution for where electrons land; a recorded image at low dose counts
// the electrons that did land. These functions distribute a number of
// electron hits over the pixels of an image with probability proportional to
// the pixel values (negative values count as zero dose).
//
// Two samplers:
//  - the ticket sampler (default): each pixel gets tickets in proportion to
//    its value, rounded to whole tickets, and every hit draws one ticket;
//    large runs are split over the engine's part threads, each part drawing
//    from its own thread's random engine;
//  - the exact sampler (Shift held): Vose's alias method over the exact pixel
//    weights, driven by the counter-based Philox4x32-10 generator, so that
//    the counts depend only on the seed, never on how the hits are split
//    over threads.

#include <cstdint>
#include <vector>

class TImage;

// The modifier keys that choose the sampler (Shift: exact; Option: no
// threads). The application installs its key queries; until then both read
// as not held.
using DoseModifierKeyQuery = bool (*)();
void SetDoseModifierKeyQueries(DoseModifierKeyQuery shift, DoseModifierKeyQuery option);

// A new image owned by the caller holding the counts of count hits on image
// (real or complex; a complex source gives a complex image with the
// source's phase and the square root of the counts as amplitude). value is
// the mean number of tickets per pixel. Null, after "Unable to allocate
// sufficient memory", when the ticket table would not fit in memory.
TImage* CreateSparseImage(TImage* image, int count, double value);

// Adds count further hits on image to target, a real image of image's size.
void updateSparseImage(TImage* image, TImage* target, int count, double value);

// Throws the hit quota of a partial job (held in part->mUserData as an int)
// onto the part's own pixels.
void calculatePartialSparseImage(TImage* part, unsigned int* tickets, unsigned long long ticketCount);

// Counts of hits on the w x h pixels with probability proportional to the
// weights (negative weights count as 0; a total of 0 spreads the hits
// uniformly). The counts sum to hits and depend only on the seed. The first
// form runs one task per ideal thread, the second the given number.
std::vector<unsigned long long> simulateHitsFromPsiSquared(const float* weights, int w, int h,
                                                           unsigned long long hits, unsigned long long seed);
std::vector<unsigned long long> simulateHitsFromPsiSquared(const float* weights, int w, int h,
                                                           unsigned long long hits, unsigned long long seed,
                                                           int tasks);

// Sets x (column) and y (row) of a pixel drawn with probability proportional
// to its rounded value; a null image releases the cached ticket table.
void CreateRandomPixel(TImage* image, int& x, int& y);

// The output block of Philox4x32-10 for a counter and key (exposed for tests).
void Philox4x32x10(uint32_t counter[4], uint32_t key0, uint32_t key1);
