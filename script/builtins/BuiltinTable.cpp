#include "script/builtins/BuiltinTable.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "script/builtins/Handlers.h"

// One row per callable name, in the documented order; builtins that are
// still to come take their places in this order.
const TBuiltinRow intern_func[] = {
    {"annularhighpassfilter", call_AnnularHighPassFilter, "image AnnularHighPassFilter(image, number frequency-cutoff) Returns an image by applying an Annular Highpass Filter"},
    {"annularlowpassfilter", call_AnnularLowPassFilter, "image AnnularLowPassFilter(image, number frequency-cutoff) Returns an image by applying an Annular Lowpass Filter"},
    {"applyannularmask", call_ApplyAnnularMaskFilter, "image ApplyAnnularMask(Image theImage,inner radius, outer radius [, edgewidth = 0] [, opaque = false])"},
    {"applycircularmask", call_ApplyCircularMask, "image call_ApplyCircularMask(Image theImage [,number Radius = MIN(width/2,height/2] [, number edgeWidth=0])"},
    {"applycosinemask", call_ApplyCosineMask, "image ApplyCosineMask(Image theImage) Returns an image resulting from applying a cosine mask to the input image"},
    {"applyhanningmask", call_ApplyHanningMask, "image ApplyHanningMask(Image theImage) Returns an image resulting from applying a Hanning mask to the input image"},
    {"backproject", call_Backproject, "Image BackProject(string filename,number imageSize)"},
    {"blur", call_Smooth, "image Blur(image)\n\tReturns a blurred (smoothed) version of specified image"},
    {"butterworthfilter", call_ButterWorthFilter, "Image ButterWorthFilter(number freqCutoff, number order=6)"},
    {"ccd", call_RemoveCCDDefects, "image ccd(image) Shortcut to RemoveCCDDefects(): See RemoveCCDDefects"},
    {"circularmask", call_circularmask, "Image circularmask(number width, image height, number radius) , Image circularmask(image imageToMask, number radius) "},
    {"closeimage", call_CloseImage, "void CloseImage(Image theImage)\n\tCloses the window associated with an image and deletes the image"},
    {"converttorealspace", call_ConvertToRealSpace, "ConvertToRealSpace(image)\n\tChanges the storage mode from reciprocal space to real space"},
    {"converttoreciprocalspace", call_ConvertToReciprocalSpace, "call_ConvertToReciprocalSpace(image)\n\tChanges the storage mode from real space to reciprocal space"},
    {"cosinemask", call_cosinemask, "Image cosinemask(number width, image height) or Image cosinemask(image imageToMask) "},
    {"createimagefromdisplay", call_CreateImageFromDisplay, "CreateImageFromDisplay()  - Not yet implemented"},
    {"createtablefromimage", call_CreateTableFromImage, "void CreateTableFromImage(Image theImage)\n\tCreate a table from an image"},
    {"delete", call_DeleteImage, "void Delete(Image theImage[, number askToSave = 0 (false)])\n\tDeletes the image, Optionally asks to save the image if it is displayed"},
    {"deleteimage", call_DeleteImage, "void DeleteImage(Image theImage [, number askToSave = 0 (false)])\n\tDeletes the image, Optionally asks to save the image if it is displayed"},
    {"deletetable", call_DeleteTable, "void DeleteTable(image)"},
    {"display", call_showimage, "void Display(Image theImage)\n\tDisplay an image. Equivalent to ShowImage()"},
    {"displayastable", call_CreateTableFromImage, "void DisplayAsTable(Image theImage)\n\tCreate a table from an image"},
    {"displayat", call_DisplayAt, "void DisplayAt(Image theImage,number x,number y)\n\tDisplay an image at a given screen position"},
    {"displaycrystalfile", call_DisplayCrystalFile, "DisplayCrystalFile(String filename)"},
    {"doesimageexist", call_DoesImageExist, "DoesImageExist()  - Not yet implemented"},
    {"exportimage", call_ExportImage, "void ExportImage(Image theImage,String filename [,number datatype (default:4ByteReal)] [, number swapBytes (default: false)])\n\t 1: 1ByteSigned 2:1ByteUnsigned,3:2ByteSigned\n\tfalse=0 , true = 1)"},
    {"exprsize", call_ExprSize, "ExprSize(number width,number height [, imageExpression])"},
    {"exprsize3", call_ExprSize3, "ExprSize3(number width,number height,number depth [, imageExpression])"},
    {"fft", call_fft, "Image FFT(Image theImage)\n\tReturns the Fourier Transform of theImage\n\tNo restrictions on dimensions are imposed"},
    {"filtersinogram", call_FilterSinogram, "Image FilterSinogram(Image sinogram [,number filter=0-sync,1=cosine])\n\tReturns the Filtered Sinogram padded out to powers of 2\n\tFilter = |f| * sinc() or |f| * cosine"},
    {"gaussianhighpassfilter", call_GaussianHighPassFilter, "image GaussianHighPassFilter(image, number frequency-cutoff)"},
    {"gaussianlowpassfilter", call_GaussianLowPassFilter, "image GaussianLowPassFilter(image, number frequency-cutoff)"},
    {"get2dsize", call_Get2DSize, "void Get2DSize(number width,number height)\n\tReturns the width and the height of the image"},
    {"getfrontimage", call_GetFrontImage, "Image GetFrontImage()\n\tReturns the front image. Usage:\n\tImage x = getfrontimage; x is a copy of the front image\n\timage x := getfrontimage; x points to the front image\n\tvoid GetFrontImage(Image x)"},
    {"getfronttable", call_GetFrontTable, "image GetFrontTable()"},
    {"getimagewithtag", call_gettaggedimage, "image GetImageWithTag()\n\tReturns the image referred to by the Tag A#"},
    {"getnamedimage", call_getnamedimage, "Image GetNamedImage(String name)\n\tReturns the image referred to by the name"},
    {"getnumberedimage", call_getnumberedimage, "Image GetNumberedImage(String name)\n\tReturns the image referred to by its number as in A0, A1 A#"},
    {"getsurveymode", call_GetSurveyMode, "number GetSurveyMode(image theImage)"},
    {"getsurveytechnique", call_GetSurveyMode, "number GetSurveyTechnique(image theImage)"},
    {"gettaggedimage", call_gettaggedimage, "image GetTaggedImage()\n\tReturns the image referred to by the Tag A#"},
    {"hanningmask", call_hanningmask, "Image hanningmask(number width, image height) or  Image hanningmask(image imageToMask) "},
    {"highpass", call_AnnularHighPassFilter, "image HighPass(image, number frequency-cutoff)"},
    {"highpassfilter", call_AnnularHighPassFilter, "image AnnularHighPassFilter(image, number frequency-cutoff)"},
    {"ifft", call_ifft, "Image IFFT(Image theImage)\n\tReturns the InverseFourier Transform of theImage\n\tNo restrictions on dimensions are imposed"},
    {"iradon", call_InverseRadon, "image IRadon(Image img, number imageSize [, number anglesAreHorizontal=1])"},
    {"laplacian", call_Laplacian, "image Laplacian(image)\n\tReturns an Image which is the Laplacian(argument)"},
    {"lowpass", call_AnnularLowPassFilter, "image LowPass(image, number frequency-cutoff)"},
    {"lowpassfilter", call_AnnularLowPassFilter, "image LowPassFilter(image, number frequency-cutoff) same as AnnularLowPassFilter"},
    {"negate", call_Negate, "Image Negate(Image A)\n\tReturns the inverted image A"},
    {"noisespectrum", call_NoiseSpectrum, "image noisespectrum(image [, number typeOfresultImage = 1D])\n\tReturns an image as either lineplot [0], split plane [1] or 2D [2]"},
    {"open", call_openimage, "Image Open(...)\n\tSee OpenImage"},
    {"openimage", call_openimage, "Image OpenImage(string filename)\nImage OpenImage(string name,number width,number height,\n\t\t[number type=7(real)],[number offset=0],[number swapbyes=0]))"},
    {"openimagewithdialog", call_openwithdialog, "Image OpenWithDialog()\n\tRead an image using a finder open dialog"},
    {"openstack", call_openstack, "ImageStack OpenStack(string filename)\n\tReturns an imagestack from a multi-image file (.dm3,.dm4,.mrc or .ser) "},
    {"openwithdialog", call_openwithdialog, "Image OpenWithDialog()\n\tRead an image using a finder open dialog"},
    {"powerspectrum", call_PowerSpectrum, "Image PowerSpectrum(Image theImage)\n\tReturns the Powerspectrum of theImage"},
    {"print", call_print,
     "void Print(string...)\n\tWrites a string to the log window. Nunbers are converted to strings\n\tExample "
     "Print(\"Value of x = \"+x)\n\tEach Print statement gets a linefeed"},
    {"printimage", call_PrintImage, "void PrintImage(Image theImage)\n\tPrint the specified image"},
    {"ps", call_PowerSpectrum, "PS()\n\tEquivalent to PowerSpectrum"},
    {"radon", call_Radon, "image Radon(Image image [,number numProjections=180 [,bool thetaIsXaxis=TRUE]])"},
    {"radon1", call_Radon1, "image Radon1(Image image, number angle (degrees))"},
    {"realfft", call_fft, "Image RealFFT()\n\tEquivalent to FFT(Image theImage)\n\tProvides compatibility with Digital Micrograph. Packed Complex FFT is not supported by Quorin"},
    {"removeccddefects", call_RemoveCCDDefects, "RemoveCCDDefects() / ccd()"},
    {"result", call_result, "void Result(string...)\n\tEquivalent to Print, but without an automatic linefeed: See Print"},
    {"saveimage", call_SaveImage, "void SaveImage(Image theImage,String filename [number type (default:current) 1-ascii 2-binary 3-8bit-Tiff 4-16Bit Tiff,5-Floating Point Tiff,6-MAL Input file, 7-MRC File)\n\tSaves the image to filename"},
    {"setname", call_SetName, "void SetName(Image theImage,String name)\n\tSets the name of the image"},
    {"setsurveymode", call_SetSurveyMode, "void SetSurveyMode(image theImage,number = mode (0=crosshair, 1=whole image))"},
    {"setsurveytechnique", call_SetSurveyMode, "void SetSurveyTechnique(image theImage, number = mode (0=crosshair, 1=whole image))"},
    {"sharpen", call_Sharpen, "image Sharpen(image)\n\tReturns a sharpened version of specified image"},
    {"show", call_showimage, "void Show(Image theImage)\n\tEquivalent to ShowImage(Image theImage)"},
    {"showimage", call_showimage, "void ShowImage(Image theImage)\n\tShow an existing image"},
    {"sinogram", call_sinogram, "image Sinogram(string filename)"},
    {"smooth", call_Smooth, "image Smooth(image)\n\tReturns a smoothed version of specified image"},
    {"sobel", call_Sobel, "image Sobel(image)\n\tReturns an image from applying a Sobel filter on specified image"},
    {"starttimer", call_startTimer,
     "void startTimer()\n\tStarts a timer. The elapsed time is returned when StopTimer() is called"},
    {"stoptimer", call_stopTimer, "number stopTimer()\n\tReturns the amount of time in millisec since StartTimer() was called"},
    {"updateimage", call_UpdateImage, "void UpdateImage(Image theImage)\n\tUpdate an image whise data has been modified"},
    {"warp", call_Warp, "Warp()"},
    {"wf", call_WienerFilter, "Image WF(Image theImage [number strength=1.0])\n\tEquivalent to WienerFilter. See WienerFilter"},
    {"wienerfilter", call_WienerFilter, "Image WienerFilter(Image theImage [number strength=1.0])\n\tReturns the WienerFiltered image of theImage"},
    {"", nullptr, ""},
};

size_t BuiltinRowCount() { return sizeof intern_func / sizeof intern_func[0] - 1; }

int FindBuiltin(const char* name) {
  static const std::unordered_map<std::string, int> map = [] {
    std::unordered_map<std::string, int> m;
    for (int i = 0; intern_func[i].name[0]; ++i) m[intern_func[i].name] = i;
    return m;
  }();
  std::string lower;
  for (const char* p = name; *p; ++p) lower += char(std::tolower(static_cast<unsigned char>(*p)));
  const auto it = map.find(lower);
  return it == map.end() ? -1 : it->second;
}
