// The Image class of scripts: its member table in listing order, the
// listing, and the member function that prepares each call and hands it to
// the member families (ImageObjectMembers.h).

#include <QString>

#include <string>
#include <unordered_map>

#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"
#include "script/objects/ImageObjectMembers.h"
#include "script/objects/MemberTable.h"

namespace scriptImageObject {

using scriptMemberTable::Code;
using scriptMemberTable::TMemberRow;

const TMemberRow gImageMemberFunctions[] = {
    {"ac", Code("aucc"), "\tvoid ac()\tReplaces the image by its autocorrelation"},
    {"abs", Code("absv"), "\tvoid abs()\tAbsolute value of every pixel"},
    {"acos", Code("acos"), "\tvoid acos()\tArc cosine of every pixel"},
    {"acosh", Code("acsh"), "\tvoid acosh()\tInverse hyperbolic cosine of every pixel"},
    {"amplitude", Code("modu"), "\tvoid amplitude([bool realspace])\tReplaces complex data by their modulus"},
    {"addpeaklist", Code("aPks"), "\tvoid addPeakList(image peaks)\tAdds the rows (x, y, value) of a peak image to the window's peak list"},
    {"annularhighpassfilter", Code("hpsf"), "\tvoid AnnularHighPassFilter(number cutoff [, number edge])\tRemoves the frequencies below the cut-off"},
    {"annularlowpassfilter", Code("lpsf"), "\tvoid AnnularLowPassFilter(number cutoff [, number edge])\tRemoves the frequencies above the cut-off"},
    {"adjustangle", Code("angl"), "\tvoid AdjustAngle()\tResamples oblique axes to rectangular ones"},
    {"adjustsampling", Code("smpl"), "\tvoid AdjustSampling([number sampling])\tResamples to equal sampling in x and y (or to the sampling given)"},
    {"applyannularmask", Code("Amsk"), "\tvoid ApplyAnnularMask(number inner, number outer [, number edge [, bool opaque]])\tKeeps (or removes) the annulus about the centre"},
    {"applycircularmask", Code("Cmsk"), "\tvoid ApplyCircularMask([number radius [, number edge]])\tKeeps a disc about the centre"},
    {"applycosinemask", Code("Smsk"), "\tvoid ApplyCosineMask()\tMultiplies by a cosine window"},
    {"applyfocusplate", Code("fcsP"), "\tvoid ApplyFocusPlate(image focusplate [, number voltage [, number sampling]])\tPropagates a wave by the focus of each pixel"},
    {"applyhanningmask", Code("Hmsk"), "\tvoid ApplyHanningMask()\tMultiplies by a Hanning window"},
    {"applymasksfromimage", Code("MaSk"), "\tvoid ApplyMasksFromImage(image source)\tMultiplies by the masks drawn on the source image's window"},
    {"asin", Code("asin"), "\tvoid asin()\tArc sine of every pixel"},
    {"asinh", Code("asnh"), "\tvoid asinh()\tInverse hyperbolic sine of every pixel"},
    {"atan", Code("atan"), "\tvoid atan()\tArc tangent of every pixel"},
    {"atanh", Code("atnh"), "\tvoid atanh()\tInverse hyperbolic tangent of every pixel"},
    {"atan2", Code("atn2"), "\tvoid atan2()\tReplaces complex data by the angles of their values"},
    {"autocorrelation", Code("aucc"), "\tvoid autocorrelation()\tReplaces the image by its autocorrelation"},
    {"autocorrelate", Code("aucc"), "\tvoid autocorrelate()\tReplaces the image by its autocorrelation"},
    {"bgs", Code("bgsf"), "\tvoid bgs([number strength])\tBackground-subtraction filter"},
    {"butterworth", Code("bWor"), "\tvoid butterworth(number cutoff [, number order = 6])\tButterworth low-pass filter"},
    {"ccd", Code("rccd"), "\tvoid ccd()\tRemoves CCD defects (pixels beyond 10 standard deviations)"},
    {"ceiling", Code("ceil"), "\tvoid ceiling(number x)\tValues above x become x"},
    {"centerofmass", Code("cmas"), "\tvoid CenterOfMass(number x, number y)\tThe centre of mass of the pixel values into x and y"},
    {"clip", Code("clip"), "\tvoid clip(number min, number max)\tLimits the values to min .. max"},
    {"cmsq", Code("cmsq"), "\tvoid cmsq()\tMultiplies the image by its complex conjugate"},
    {"complexconjugate", Code("conj"), "\tvoid ComplexConjugate()\tThe complex conjugate of every pixel"},
    {"conjugate", Code("conj"), "\tvoid conjugate()\tThe complex conjugate of every pixel"},
    {"converttorealspacestorage", Code("cTRl"), "\tvoid ConvertToRealSpaceStorage()\tPuts a transform in display order"},
    {"converttoreciprocalspacestorage", Code("cTRc"), "\tvoid ConvertToReciprocalSpaceStorage()\tPuts a transform in FFT order"},
    {"copyobjects", Code("copy"), "\tvoid CopyObjects()\tCopies the objects drawn on the image's window"},
    {"cos", Code("cos "), "\tvoid cos()\tCosine of every pixel"},
    {"cosh", Code("cosh"), "\tvoid cosh()\tHyperbolic cosine of every pixel"},
    {"cosinemask", Code("Smsk"), "\tvoid CosineMask()\tMultiplies by a cosine window"},
    {"display", Code("dspl"), "\tvoid display()\tShows the image in a new window"},
    {"displayonlogscale", Code("dslg"), "\tvoid DisplayOnLogScale(bool on)\tShows the image on a logarithmic scale"},
    {"exp", Code("exp "), "\tvoid exp()\tExponential of every pixel"},
    {"exp1", Code("exp1"), "\tvoid exp1()\tExponential of every pixel minus 1"},
    {"factorial", Code("fact"), "\tvoid factorial()\tFactorial of the rounded value of every pixel"},
    {"fft", Code("fft "), "\tvoid fft()\tForward Fourier transform (a shown image: into a new window)"},
    {"fillfromprojection", Code("fill"), "\tvoid FillFromProjection(image profile, number angle)\tFills the image by repeating the profile at the angle"},
    {"fliphorizontal", Code("flph"), "\tvoid FlipHorizontal()\tMirrors the image left to right"},
    {"flipvertical", Code("flpv"), "\tvoid FlipVertical()\tMirrors the image top to bottom"},
    {"floor", Code("flor"), "\tvoid floor(number x)\tValues below x become x"},
    {"gaussianhighpassfilter", Code("hgsf"), "\tvoid GaussianHighPassFilter(number width)\tGaussian high-pass filter"},
    {"gaussianlowpassfilter", Code("lgsf"), "\tvoid GaussianLowPassFilter(number width)\tGaussian low-pass filter"},
    {"getcalibration", Code("gcal"), "\tnumber GetCalibration([number x [, number y]])\tThe sampling per pixel (x, and y into the second variable)"},
    {"getcalibrationx", Code("gcal"), "\tnumber GetCalibrationX()\tThe sampling per pixel along x"},
    {"getcalibrationy", Code("gcal"), "\tnumber GetCalibrationY()\tThe sampling per pixel along y"},
    {"getcalibrationunit", Code("gclu"), "\tstring GetCalibrationUnit()\tThe calibration unit, as \"nm per Pixel\""},
    {"getgamma", Code("ggam"), "\tnumber GetGamma()\tThe angle between the image axes in degrees"},
    {"getheight", Code("hght"), "\tnumber GetHeight()\tThe height in pixels"},
    {"getlattice", Code("gLat"), "\timage GetLattice()\tThe lattice of the image's window (origin, u, v) as a 3 x 2 image"},
    {"getname", Code("gnam"), "\tstring GetName()\tThe name of the image"},
    {"getpeaklist", Code("gPks"), "\timage GetPeakList()\tThe peak list of the image's window as an image of rows (x, y, value)"},
    {"getpixel", Code("gpxl"), "\tnumber GetPixel(number x, number y)\tThe value at (x, y), interpolated"},
    {"getscale", Code("gcal"), "\tnumber GetScale()\tThe sampling per pixel"},
    {"getscalex", Code("gCLx"), "\tnumber GetScaleX()\tThe sampling per pixel along x"},
    {"getscaley", Code("gCLy"), "\tnumber GetScaleY()\tThe sampling per pixel along y"},
    {"getsize", Code("gsiz"), "\tvoid GetSize(number width, number height)\tThe size in pixels into the two variables"},
    {"getwidth", Code("wdth"), "\tnumber GetWidth()\tThe width in pixels"},
    {"hanningmask", Code("Hmsk"), "\tvoid HanningMask()\tMultiplies by a Hanning window"},
    {"haspeaklist", Code("hPks"), "\tbool HasPeakList()\t1 when the image's window has a peak list"},
    {"haslattice", Code("hLat"), "\tbool HasLattice()\t1 when the image's window has a lattice"},
    {"height", Code("hght"), "\tnumber height()\tThe height in pixels"},
    {"highpass", Code("hpsf"), "\tvoid highpass(number cutoff [, number edge])\tRemoves the frequencies below the cut-off"},
    {"highpassfilter", Code("hpsf"), "\tvoid HighPassFilter(number cutoff [, number edge])\tRemoves the frequencies below the cut-off"},
    {"ifft", Code("ifft"), "\tvoid ifft()\tInverse Fourier transform"},
    {"imaginary", Code("imag"), "\tvoid imaginary([bool realspace])\tReplaces complex data by their imaginary part"},
    {"intensity", Code("int "), "\tvoid intensity([bool realspace])\tReplaces complex data by their squared modulus"},
    {"inverse", Code("Rcpr"), "\tvoid inverse()\tReciprocal of every pixel"},
    {"invert", Code("nvrt"), "\tvoid invert()\tEvery value v becomes -v"},
    {"invertpalette", Code("iPlt"), "\tvoid InvertPalette()\tReverses the colour table"},
    {"iscomplex", Code("CmpX"), "\tbool IsComplex()\t1 for complex data"},
    {"laplacian", Code("lapl"), "\tvoid laplacian()\tLaplacian filter"},
    {"length", Code("lnth"), "\tnumber length()\tThe square root of the sum of squares of all values"},
    {"log", Code("log "), "\tvoid log()\tNatural logarithm of every pixel"},
    {"log1", Code("log1"), "\tvoid log1()\tNatural logarithm of 1 plus every pixel"},
    {"trunc", Code("trnc"), "\tvoid trunc()\tEvery value truncated toward zero"},
    {"log10", Code("lg10"), "\tvoid log10()\tBase-10 logarithm of every pixel"},
    {"log2", Code("log2"), "\tvoid log2()\tBase-2 logarithm of every pixel"},
    {"lowpass", Code("lpsf"), "\tvoid lowpass(number cutoff [, number edge])\tRemoves the frequencies above the cut-off"},
    {"lowpassfilter", Code("lpsf"), "\tvoid LowPassFilter(number cutoff [, number edge])\tRemoves the frequencies above the cut-off"},
    {"magnify", Code("resz"), "\tvoid magnify(number percent)\tResizes by Fourier interpolation to the percentage"},
    {"max", Code("max "), "\tnumber max([number x, number y])\tThe maximum (its position into x and y)"},
    {"mask", Code("mask"), "\tvoid mask(number type [, number r1 [, number r2 [, bool opaque]]])\tMask of type 0 circular, 1 cosine, 2 Hanning, 3 annular"},
    {"mean", Code("mean"), "\tnumber mean()\tThe mean (of the selection when there is one)"},
    {"median", Code("medn"), "\tnumber median([bool skipzeros])\tThe median of all values"},
    {"min", Code("min "), "\tnumber min([number x, number y])\tThe minimum (its position into x and y)"},
    {"modulussq", Code("cmsq"), "\tvoid modulussq()\tMultiplies the image by its complex conjugate"},
    {"modulus", Code("modu"), "\tvoid modulus([bool realspace])\tReplaces complex data by their modulus"},
    {"noisespectrum", Code("nois"), "\timage NoiseSpectrum([number kind])\tThe noise spectrum: kind 0 a 1-D profile, 1 a split plane, 2 a 2-D image"},
    {"oversample", Code("OSmp"), "\tvoid oversample(number factor)\tEnlarges by Fourier interpolation"},
    {"pad", Code("pdw0"), "\tvoid pad(number width, number height)\tPads with zeros to the size, centred"},
    {"padwithzero", Code("pdw0"), "\tvoid PadWithZero(number width, number height)\tPads with zeros to the size, centred"},
    {"padwithmean", Code("pdwm"), "\tvoid PadWithMean(number width, number height)\tPads with the mean to the size, centred"},
    {"pasteobjects", Code("past"), "\tvoid PasteObjects()\tPastes objects onto the image's window"},
    {"phase", Code("phas"), "\tvoid phase([bool 0..2pi [, bool realspace]])\tReplaces complex data by their phase"},
    {"pixel", Code("gpxl"), "\tnumber pixel(number x, number y)\tThe value at (x, y), interpolated"},
    {"polar", Code("polr"), "\tvoid polar()\tComplex values become (modulus, phase) pairs"},
    {"pow", Code("pow "), "\tvoid pow(number power)\tEvery value to the power"},
    {"pow2", Code("pow2"), "\tvoid pow2()\t2 to the power of every value"},
    {"pow10", Code("pw10"), "\tvoid pow10()\t10 to the power of every value"},
    {"ps", Code("pwsp"), "\tvoid ps()\tPower spectrum (a shown image: into a new window)"},
    {"rccd", Code("rccd"), "\tvoid rccd()\tRemoves CCD defects (pixels beyond 10 standard deviations)"},
    {"real", Code("real"), "\tvoid real([bool realspace])\tReplaces complex data by their real part"},
    {"rect", Code("rect"), "\tvoid rect()\t(modulus, phase) pairs become complex values"},
    {"removeccddefects", Code("rccd"), "\tvoid RemoveCCDDefects()\tRemoves CCD defects (pixels beyond 10 standard deviations)"},
    {"resize", Code("resz"), "\tvoid resize(number width, number height)\tResizes by Fourier interpolation"},
    {"resize", Code("resz"), "\tvoid resize(number percent)\tResizes by Fourier interpolation to the percentage"},
    {"repeat", Code("rpet"), "\tvoid repeat(number nx, number ny)\tTiles the image nx by ny times"},
    {"rms", Code("rms "), "\tnumber rms()\tThe root mean square (of the selection when there is one)"},
    {"rotate", Code("Rota"), "\tvoid rotate(number degrees)\tTurns the image anticlockwise by the angle"},
    {"rotateleft", Code("RotL"), "\tvoid RotateLeft()\tA quarter turn anticlockwise"},
    {"rotateright", Code("RotR"), "\tvoid RotateRight()\tA quarter turn clockwise"},
    {"round", Code("rnd "), "\tvoid round()\tEvery value rounded to the nearest integer"},
    {"save", Code("save"), "\tvoid save([string name [, number kind]])\tSaves the image; kind 1 ASCII, 2 binary float, 3 8-bit TIFF,\n\t\t\t4 16-bit TIFF, 5 floating-point TIFF, 6 MAL input file, 7 MRC"},
    {"selectallobjects", Code("selA"), "\tvoid SelectAllObjects()\tSelects the objects drawn on the image's window"},
    {"setblackwhite", Code("BlWh"), "\tvoid SetBlackWhite(number black, number white)\tThe display limits"},
    {"setcalibration", Code("scal"), "\tvoid SetCalibration(number sampling [, number unit])\tThe sampling per pixel (and the unit code)"},
    {"setcalibrationunit", Code("sclu"), "\tvoid SetCalibrationUnit(number unit)\tThe unit: 0 Pixels, 1 A, 2 nm, 3 1/Pixels, 4 1/A, 5 1/nm, 6 eV"},
    {"setgamma", Code("sgam"), "\tvoid SetGamma(number degrees)\tThe angle between the image axes"},
    {"setimagespace", Code("sspc"), "\tvoid SetImageSpace(number or string space)\t0 or \"real\" real space, else reciprocal space"},
    {"setdisplaytype", Code("sDsT"), "\tvoid SetDisplayType(number or string type)\t1 Raster, 2 Surface, 4 Line, 5 Table, 6 Argand, 7 Complex"},
    {"setname", Code("snam"), "\tvoid SetName(string name)\tNames the image"},
    {"setpalette", Code("splt"), "\tvoid SetPalette(number or string palette)\t0 grey scale, 1 black body, 2 rainbow"},
    {"setpixel", Code("spxl"), "\tvoid SetPixel(number x, number y, number value)\tSets the pixel at (x, y)"},
    {"setscale", Code("scal"), "\tvoid SetScale(number sampling [, number unit])\tThe sampling per pixel (and the unit code)"},
    {"setsurveymode", Code("surv"), "\tvoid SetSurveyMode(number mode)\tThe display survey: 0 cross-hair, 1 whole image"},
    {"setlimits", Code("BlWh"), "\tvoid SetLimits(number black, number white)\tThe display limits"},
    {"setclut", Code("sLUT"), "\tvoid SetCLUT(image table)\tThe palette from a colour-table image of 3 rows (red, green, blue)"},
    {"sharpen", Code("shrp"), "\tvoid sharpen()\tSharpening filter"},
    {"shift", Code("shft"), "\tvoid shift([number x, number y])\tMoves the origin by -x, -y (by minus half the size)"},
    {"shiftorigin", Code("shfo"), "\tvoid ShiftOrigin([number x, number y])\tMoves the origin by x, y (by half the size)"},
    {"shiftwavefocus", Code("shfF"), "\tvoid ShiftWaveFocus(number focus [, number voltage [, number sampling]])\tPropagates a wave by the focus"},
    {"shiftorigin", Code("shft"), "\tvoid ShiftOrigin(number x, number y)\tMoves the origin by -x, -y"},
    {"show", Code("dspl"), "\tvoid show()\tShows the image in a new window"},
    {"showimage", Code("dspl"), "\tvoid ShowImage()\tShows the image in a new window"},
    {"sigma", Code("sigm"), "\tnumber sigma()\tThe standard deviation (of the selection when there is one)"},
    {"sin", Code("sin "), "\tvoid sin()\tSine of every pixel"},
    {"sinh", Code("sinh"), "\tvoid sinh()\tHyperbolic sine of every pixel"},
    {"smooth", Code("smth"), "\tvoid smooth()\tNeighbour-average filter"},
    {"sobel", Code("sobl"), "\tvoid sobel()\tSobel edge filter"},
    {"sort", Code("sort"), "\tvoid sort()\tSorts the values ascending"},
    {"sq", Code("sqr "), "\tvoid sq()\tSquare of every pixel"},
    {"sqrt", Code("sqrt"), "\tvoid sqrt()\tSquare root of every pixel"},
    {"square", Code("sqr "), "\tvoid square()\tSquare of every pixel"},
    {"stdv", Code("sigm"), "\tnumber stdv()\tThe standard deviation (of the selection when there is one)"},
    {"sum", Code("sum "), "\tnumber sum()\tThe sum of all values"},
    {"tan", Code("tan "), "\tvoid tan()\tTangent of every pixel"},
    {"tanh", Code("tanh"), "\tvoid tanh()\tHyperbolic tangent of every pixel"},
    {"thf", Code("ThrF"), "\tvoid thf([number strength])\tThreshold filter"},
    {"ThresholdFilter", Code("ThrF"), "\tvoid ThresholdFilter([number strength])\tThreshold filter"},
    {"transpose", Code("trns"), "\tvoid transpose()\tExchanges rows and columns"},
    {"update", Code("updt"), "\tvoid update()\tRedraws the image's window"},
    {"variance", Code("vrns"), "\tnumber variance()\tThe variance (of the selection when there is one)"},
    {"wf", Code("wien"), "\tvoid wf([number strength])\tWiener filter"},
    {"width", Code("wdth"), "\tnumber width()\tThe width in pixels"},
    {"wienerfilter", Code("wien"), "\tvoid WienerFilter([number strength])\tWiener filter"},
    {nullptr, 0, nullptr},
};

// The statistics region: the selection of the image window, as fractions
// of the image size; false without one.
bool StatisticsRegion(TImage* image, FRect& region) {
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  FRect selection;
  if (!image->GetWindow() || !hooks.selectionOfImage || !hooks.selectionOfImage(image, selection)) return false;
  if (image->Width() < 1 || image->Height() < 1) return false;
  region.top = selection.top / image->Height();
  region.bottom = selection.bottom / image->Height();
  region.left = selection.left / image->Width();
  region.right = selection.right / image->Width();
  return true;
}

}  // namespace scriptImageObject

void ReportImageMemberFunctions() {
  scriptMemberTable::ReportMemberRows("Available Image Member Functions:\n\n", scriptImageObject::gImageMemberFunctions);
}

void call_ImageMemberFunction(TVariable* object, const char* member, TVariable* result) {
  using namespace scriptImageObject;
  const std::string name = scriptMemberTable::LowerCased(member);
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  result->DeAllocate();
  TImage* image = object->Image();
  // An untitled image takes the variable's name, so windows opened by the
  // members carry it.
  if (image->GetName().isEmpty() || image->GetName().contains(QLatin1String("untitled"), Qt::CaseInsensitive))
    image->SetName(object->name);
  static const std::unordered_map<std::string, int> map = scriptMemberTable::NameMap(gImageMemberFunctions);
  const auto it = map.find(name);
  if (it == map.end()) {
    const std::string text = name + " is not a member function of class Image";
    ScriptExecutionError(text.c_str());
  }
  FRect region;
  const bool hasRegion = StatisticsRegion(image, region);
  TImageCall call{object, image, args, n, result, hasRegion ? &region : nullptr, gImageMemberFunctions[it->second].name};
  RunImageMember(gImageMemberFunctions[it->second].code, call);
  ret_value.DeAllocate();
}
