// The rows of the image window's command table for the image commands
// (Fourier transforms, masks, Fourier filters, statistics and rotational
// averages) and their menu states. A command is enabled where its menu rule
// allows it and it has a branch for the window's kind of image.

#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/ui/window/ImageWindowCommandSet.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/TImageWindow.h"

bool TImageWindow::handleImageProcessingCommand(unsigned int code) {
  switch (code) {
  case FourCharCode("fft "): doCommandFFT(); return true;
  case FourCharCode("ifft"): doCommandIFFT(); return true;
  case FourCharCode("Lfft"): doCommandLinked_Fourier_Transform(); return true;
  case FourCharCode("Hfft"): doHanning_Masked_FFT(); return true;
  case FourCharCode("Cfft"): doCircular_Masked_FFT(); return true;
  case FourCharCode("pwsp"): doPowerSpectrum(); return true;
  case FourCharCode("emsk"): doEditmask(); return true;
  case FourCharCode("amsk"): doApplyMasks(); return true;
  case FourCharCode("WfNr"): doWienerFilterNormal(); return true;
  case FourCharCode("WfWk"): doWienerFilterWeak(); return true;
  case FourCharCode("WfSt"): doWienerFilterStrong(); return true;
  case FourCharCode("WfAd"): doWienerFilterAdjustable(); return true;
  case FourCharCode("BGSN"): doBGSFilterNormal(); return true;
  case FourCharCode("BGSW"): doBGSFilterWeak(); return true;
  case FourCharCode("BGSS"): doBGSFilterStrong(); return true;
  case FourCharCode("BGSA"): doBGSFilterAdjustable(); return true;
  case FourCharCode("GLPF"): doGaussianLowPassFilter(); return true;
  case FourCharCode("GHPF"): doGaussianHighPassFilter(); return true;
  case FourCharCode("ALPF"): doAnnularLowPassFilter(); return true;
  case FourCharCode("AHPF"): doAnnularHighPassFilter(); return true;
  case FourCharCode("mnmx"): doReportMinMax(); return true;
  case FourCharCode("mndv"): doReportMeanStdDeviation(); return true;
  case FourCharCode("stat"): doReportAllStatistics(); return true;
  case FourCharCode("az1d"):
    if (!HasImageWindowMaker(kDisplayLinePlot)) return false;
    doAzimuthalAve1D();
    return true;
  case FourCharCode("az2d"): doAzimuthalAve2D(); return true;
  case FourCharCode("az2s"): doAzimuthalAve2DSplitPlane(); return true;
  default: return false;
  }
}

bool TImageWindow::imageProcessingCommandStatus(unsigned int code, bool& enabled) {
  const ImageWindowState s = StateOf(*this);
  const bool R = s.realSpace, CX = s.complex, P = s.plain, K = s.notSection, Q = s.square;
  switch (code) {
  case FourCharCode("fft "):
  case FourCharCode("pwsp"): enabled = R && ImageCommandApplies(*this, FourierCommand(code)); return true;
  case FourCharCode("Hfft"):
  case FourCharCode("Cfft"): enabled = R && K && ImageCommandApplies(*this, FourierCommand(code)); return true;
  case FourCharCode("ifft"): enabled = CX && !R && ImageCommandApplies(*this, FourierCommand(code)); return true;
  case FourCharCode("Lfft"):
    // One whole-image link at a time; a region link may be added beside it.
    enabled = s.image && !s.linkedFollower && (s.hasSelection || !LinkedTransformWindow()) && P && Q && R;
    return true;
  case FourCharCode("emsk"): enabled = s.currentIsMask; return true;
  case FourCharCode("amsk"): enabled = s.image && s.hasMask && !s.section; return true;
  case FourCharCode("WfNr"):
  case FourCharCode("WfWk"):
  case FourCharCode("WfSt"):
  case FourCharCode("WfAd"):
  case FourCharCode("BGSW"):
  case FourCharCode("BGSS"):
  case FourCharCode("BGSA"): enabled = R && K && Q && !CX && ImageCommandApplies(*this, FilterCommand(code)); return true;
  case FourCharCode("BGSN"):
  case FourCharCode("GLPF"):
  case FourCharCode("GHPF"):
  case FourCharCode("ALPF"):
  case FourCharCode("AHPF"): enabled = R && K && Q && ImageCommandApplies(*this, FilterCommand(code)); return true;
  case FourCharCode("mnmx"):
  case FourCharCode("mndv"):
  case FourCharCode("stat"): enabled = R && (P || s.stack || s.section); return true;
  case FourCharCode("az2d"):
  case FourCharCode("az2s"): enabled = s.image && P && Q && !CX; return true;
  // The profile comes with its graph window.
  case FourCharCode("az1d"): enabled = s.image && P && Q && !CX && HasImageWindowMaker(kDisplayLinePlot); return true;
  default: return false;
  }
}
