#pragma once
// The image window's reconstructions of one image: the potential
// reconstruction of a complex exit wave ('RcnP') and the two maximum-entropy
// deconvolutions ('memx' of a weak-phase-object image, 'mxed' general), each
// on the window's selection or, without one, the whole image.

class TImageWindow;

// Run the settings dialog over the global record and, when it is accepted,
// the deconvolution; the results open in new windows.
void WPOMaximumEntropyDeconvolution(TImageWindow* window);
void MaximumEntropyDeconvolution(TImageWindow* window);
