// The ImageStack class of the script language: its member table, the
// listing the help prints and the member call, which hands each code to
// the families of ImageStackObject.cpp.

#include <cstdio>
#include <string>
#include <unordered_map>

#include "image/TImageStack.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/objects/ImageStackObjectParts.h"
#include "script/values/TVariable.h"

namespace scriptImageStackObject {

using scriptMemberTable::Code;
using scriptMemberTable::TMemberRow;

const TMemberRow gImageStackFunctions[] = {
    {"acos", Code("acos"), "\tvoid acos() - Arc cosine of every pixel of every image"},
    {"acosh", Code("acsh"), "\tvoid acosh() - Inverse hyperbolic cosine of every pixel"},
    {"addimage", Code("STad"), "\tvoid AddImage(image im) - Adds a copy of the image to the stack"},
    {"align", Code("alng"),
     "\tvoid Align([number method = 0 [, number cutoff = 0.65 [, number ignored [, number kV = 300]]]]) - Aligns every "
     "image to the one before it (1: phase correlation, else cross-correlation)"},
    {"annularhighpassfilter", Code("hpsf"),
     "\tvoid AnnularHighpassFilter(number frequencyCutoff [,number edgeWidth = 0][ ,bool keepMean=1]) - Removes the "
     "frequencies inside the cut-off from every image"},
    {"annularlowpassfilter", Code("lpsf"),
     "\tvoid AnnularLowpassFilter(number frequencyCutoff [,number edgeWidth = 0]) - Removes the frequencies outside the "
     "cut-off from every image"},
    {"applyannularmask", Code("Amsk"),
     "\tvoid ApplyAnnularMask(number minFrquencyCutoff ,number maxFrquencyCutoff [ ,bool keepMean=1]) - Keeps the "
     "frequencies between the cut-offs in every image"},
    {"applycircularmask", Code("Cmsk"),
     "\tvoid ApplyCircularMask(number radius ,number edgeWidth=0) - Multiplies every image by a disc"},
    {"applycosinemask", Code("Smsk"), "\tvoid ApplyCosineMask() - Multiplies every image by a cosine window"},
    {"applyhanningmask", Code("Hmsk"), "\tvoid ApplyHanningMask() - Multiplies every image by a Hanning window"},
    {"asin", Code("asin"), "\tvoid asin() - Arc sine of every pixel"},
    {"asinh", Code("asnh"), "\tvoid asinh() - Inverse hyperbolic sine of every pixel"},
    {"atan", Code("atan"), "\tvoid atan() - Arc tangent of every pixel"},
    {"atanh", Code("atnh"), "\tvoid atanh() - Inverse hyperbolic tangent of every pixel"},
    {"atan2", Code("atn2"), "\tvoid atan2() - Phase of every complex pixel"},
    {"average", Code("aver"), "\timage Average() - Returns the mean of the images"},
    {"bgs", Code("bgsf"), "\tvoid bgs([number strength = 1]) - Background-subtraction filter of every image"},
    {"ccd", Code("rccd"), "\tvoid ccd([number timesSigma = 10]) - Removes CCD defects from every image"},
    {"ceiling", Code("ceil"), "\tvoid Ceiling(number max) - Limits every pixel to at most max"},
    {"circularmask", Code("Cmsk"), "\tvoid CircularMask(number radius ,number edgeWidth=0) - Multiplies every image by a disc"},
    {"clip", Code("clip"), "\tvoid Clip(number min, number max) - Limits every pixel to min ... max"},
    {"complexconjugate", Code("conj"), "\tvoid ComplexConjugate() - Does nothing"},
    {"conjugate", Code("conj"), "\tvoid Conjugate() - Does nothing"},
    {"cos", Code("cos "), "\tvoid cos() - Cosine of every pixel"},
    {"cosh", Code("cosh"), "\tvoid cosh() - Hyperbolic cosine of every pixel"},
    {"cosinemask", Code("Smsk"), "\tvoid CosineMask() - Multiplies every image by a cosine window"},
    {"deleteimage", Code("STdl"),
     "\tvoid DeleteImage(number position | image im) - Removes the image at the position, or the image, from the stack"},
    {"display", Code("STds"), "\tvoid Display() - Shows the stack in its window"},
    {"exp", Code("exp "), "\tvoid exp() - Exponential of every pixel"},
    {"exp1", Code("exp1"), "\tvoid exp1() - exp(x) - 1 of every pixel"},
    {"factorial", Code("fact"), "\tvoid factorial() - Factorial of every pixel"},
    {"fft", Code("STfF"),
     "\tvoid FFT([number position]) - Fourier transform of every image (in parallel), or of the image at the position"},
    {"sfft", Code("sTfF"),
     "\tvoid sFFT([number position]) - Fourier transform of every image one after the other, or of the image at the "
     "position"},
    {"fliphorizontal", Code("flph"), "\tvoid FlipHorizontal() - Mirrors every image left to right"},
    {"flipvertical", Code("flpv"), "\tvoid FlipVertical() - Mirrors every image top to bottom"},
    {"floor", Code("flor"), "\tvoid Floor(number min) - Limits every pixel to at least min"},
    {"gaussianhighpassfilter", Code("hgsf"), "\tvoid GaussianHighpassFilter() - Does nothing"},
    {"gaussianlowpassfilter", Code("lgsf"), "\tvoid GaussianLowpassFilter() - Does nothing"},
    {"getimage", Code("STgt"), "\timage GetImage(number position) - Returns a copy of the image at the position"},
    {"getnumberofimages", Code("STnI"), "\tnumber GetNumberOfImages() - Returns the number of images"},
    {"hanningmask", Code("Hmsk"), "\tvoid HanningMask() - Multiplies every image by a Hanning window"},
    {"ifft", Code("STiF"),
     "\tvoid IFFT([number position]) - Inverse Fourier transform of every image, or of the image at the position"},
    {"imaginary", Code("imag"), "\tvoid Imaginary() - Keeps the imaginary part of every image"},
    {"intensity", Code("int "), "\tvoid Intensity() - Squared modulus of every pixel"},
    {"inverse", Code("Rcpr"), "\tvoid Inverse() - Reciprocal of every pixel"},
    {"invert", Code("nvrt"), "\tvoid Invert() - Inverts the contrast of every image"},
    {"laplacian", Code("lapl"), "\tvoid Laplacian() - Laplacian filter of every image"},
    {"log", Code("log "), "\tvoid log() - Natural logarithm of every pixel"},
    {"log1", Code("log1"), "\tvoid log1() - log(1 + x) of every pixel"},
    {"trunc", Code("trnc"), "\tvoid trunc() - Truncates every pixel toward zero"},
    {"log10", Code("lg10"), "\tvoid log10() - Decimal logarithm of every pixel"},
    {"log2", Code("log2"), "\tvoid log2() - Binary logarithm of every pixel"},
    {"modulussq", Code("cmsq"), "\tvoid ModulusSq() - Squared modulus of every pixel"},
    {"modulus", Code("modu"), "\tvoid Modulus() - Modulus of every pixel"},
    {"pad", Code("pdw0"), "\tvoid Pad(number width, number height) - Pads every image with zeros to the size"},
    {"padwithzero", Code("pdw0"), "\tvoid PadWithZero(number width, number height) - Pads every image with zeros to the size"},
    {"padwithmean", Code("pdwm"), "\tvoid PadWithMean(number width, number height) - Pads every image with its mean to the size"},
    {"phase", Code("phas"), "\tvoid Phase() - Phase of every pixel"},
    {"polar", Code("polr"), "\tvoid Polar() - Complex pixels to modulus and phase"},
    {"pow", Code("pow "), "\tvoid pow(number power) - Every pixel to the power"},
    {"pow2", Code("pow2"), "\tvoid pow2() - 2 to the power of every pixel"},
    {"pow10", Code("pw10"), "\tvoid pow10() - 10 to the power of every pixel"},
    {"ps", Code("pwsp"), "\tvoid PS() - Power spectrum of every image"},
    {"rccd", Code("rccd"), "\tvoid rccd([number timesSigma = 10]) - Removes CCD defects from every image"},
    {"real", Code("real"), "\tvoid Real() - Keeps the real part of every image"},
    {"rect", Code("rect"), "\tvoid Rect() - Complex pixels from modulus and phase to real and imaginary parts"},
    {"removeccddefects", Code("rccd"),
     "\tvoid RemoveCCDDefects([number timesSigma = 10]) - Removes CCD defects from every image"},
    {"repeat", Code("reap"), "\tvoid Repeat(number x, number y) - Repeats every image x times across and y times down"},
    {"rotate", Code("Rota"), "\tvoid Rotate(number degrees) - Rotates every image anticlockwise by the angle"},
    {"rotateleft", Code("RotL"), "\tvoid RotateLeft() - Rotates every image by 90 degrees anticlockwise"},
    {"rotateright", Code("RotR"), "\tvoid RotateRight() - Rotates every image by 90 degrees clockwise"},
    {"round", Code("rnd "), "\tvoid round() - Rounds every pixel to the nearest whole number"},
    {"save", Code("save"), "\tvoid Save([string file]) - Saves the stack as an MRC file"},
    {"saveasimageseries", Code("savI"),
     "\tvoid SaveAsImageSeries([string baseName]) - Saves every image as a raw file base_001 ..."},
    {"saveasmovie", Code("svMo"),
     "\tvoid SaveAsMovie([string file [, number frameDuration = 0.1]]) - Saves the stack as a movie"},
    {"scale", Code("scal"), "\tvoid Scale(number percX [, number percY = percX]) - Scales every image by the percentages"},
    {"sharpen", Code("shrp"), "\tvoid Sharpen() - Sharpening filter of every image"},
    {"updateimage", Code("updt"),
     "\tvoid UpdateImage(image im, number position) - Replaces the image at the position by a copy of im"},
    {"setimage", Code("updt"), "\tvoid SetImage(image im, number position) - Replaces the image at the position by a copy of im"},
    {"setname", Code("name"), "\tvoid SetName(string name) - Names the stack"},
    {"setsurveymode", Code("surv"),
     "\tvoid SetSurveyMode(number mode) - Survey mode of every image (0 cross-hair, 1 whole image)"},
    {"show", Code("STds"), "\tvoid Show() - Shows the stack in its window"},
    {"sin", Code("sin "), "\tvoid sin() - Sine of every pixel"},
    {"sinh", Code("sinh"), "\tvoid sinh() - Hyperbolic sine of every pixel"},
    {"smooth", Code("smth"), "\tvoid Smooth() - Smoothing filter of every image"},
    {"sobel", Code("sobl"), "\tvoid Sobel() - Sobel edge filter of every image"},
    {"sort", Code("sort"), "\tvoid Sort() - Does nothing"},
    {"sq", Code("sqr "), "\tvoid sq() - Square of every pixel"},
    {"sqrt", Code("sqrt"), "\tvoid sqrt() - Square root of every pixel"},
    {"square", Code("sqr "), "\tvoid Square() - Square of every pixel"},
    {"tan", Code("tan "), "\tvoid tan() - Tangent of every pixel"},
    {"tanh", Code("tanh"), "\tvoid tanh() - Hyperbolic tangent of every pixel"},
    {"thf", Code("ThrF"), "\tvoid thf([number strength = 1]) - Threshold filter of every image"},
    {"ThresholdFilter", Code("ThrF"), "\tvoid ThresholdFilter([number strength = 1]) - Threshold filter of every image"},
    {"wf", Code("wnFl"),
     "\tvoid wf([number position]) - Wiener filter of every image, or of the image at the position"},
    {"wienerfilter", Code("wien"), "\tvoid WienerFilter([number strength = 1]) - Wiener filter of every image"},
    {nullptr, 0, nullptr},
};

}  // namespace scriptImageStackObject

void ReportImageStackMemberFunctions() {
  scriptMemberTable::ReportMemberRows("Available ImageStack Member Functions:\n\n",
                                      scriptImageStackObject::gImageStackFunctions);
}

void call_ImageStackMemberFunction(TVariable* object, const char* member, TVariable* result) {
  namespace so = scriptImageStackObject;
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  result->DeAllocate();
  static const std::unordered_map<std::string, int> map = scriptMemberTable::NameMap(so::gImageStackFunctions);
  const uint32_t code = scriptMemberTable::FindMemberRow(so::gImageStackFunctions, map, member, "ImageStack").code;
  // The value owns its stack (a borrowed one got a copy of its own): a
  // window the members open does not take it from the value.
  so::TStackCall call{object, object->Stack(), args, n, result, member};

  if (!so::RunOperationMember(code, call)) so::RunImageMember(code, call);
  ret_value.DeAllocate();
}
