#include "script/builtins/BuiltinTable.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "script/builtins/Handlers.h"

// One row per callable name, in the documented order; builtins that are
// still to come take their places in this order.
const TBuiltinRow intern_func[] = {
    {"abs", call_abs,
     "number/Image/Image3d abs(number/image/image3d) Returns a number/Image/Image3D corresponding to the absolute "
     "value of the input"},
    {"acos", call_acos,
     "number/Image/Image3d acos(number/image/image3d) Returns a number/Image/Image3D corresponding to the "
     "arccosine of the input"},
    {"acosh", call_acosh,
     "number/Image/Image3d acosh(image) Returns a number/Image/Image3D corresponding to the hyperbolic arccosine "
     "of the input"},
    {"adjustsampling", call_adjustSampling,
     "void AdjustSampling(Image/Image3D theimage , number realSpaceSamplingInAllDirections) - Modifies the"
     " image such that the sampling is the same in all directions. Assumes units for the image to be the s"
     "ame as the imposed sampling"},
    {"airyai", call_AiryAi, "number  AiryAi(number x)\n\tReturns the value of the function AiryAi(number x)"},
    {"airybi", call_AiryBi, "number  AiryBi(number x)\n\tReturns the value of the function AiryBi(number x)"},
    {"amplitude", call_Modulus,
     "number/image/image3d Amplitude(number/image/image3d) Returns a number/Image/Image3D corresponding to the "
     "modulus of the input"},
    {"annotationtype", call_AnnotationType, "number AnnotationType(Image img,number id) Returns the annotation type of an annotation with given ID in an image"},
    {"annularhighpassfilter", call_AnnularHighPassFilter, "image AnnularHighPassFilter(image, number frequency-cutoff) Returns an image by applying an Annular Highpass Filter"},
    {"annularlowpassfilter", call_AnnularLowPassFilter, "image AnnularLowPassFilter(image, number frequency-cutoff) Returns an image by applying an Annular Lowpass Filter"},
    {"applyannularmask", call_ApplyAnnularMaskFilter, "image ApplyAnnularMask(Image theImage,inner radius, outer radius [, edgewidth = 0] [, opaque = false])"},
    {"applycircularmask", call_ApplyCircularMask, "image call_ApplyCircularMask(Image theImage [,number Radius = MIN(width/2,height/2] [, number edgeWidth=0])"},
    {"applycosinemask", call_ApplyCosineMask, "image ApplyCosineMask(Image theImage) Returns an image resulting from applying a cosine mask to the input image"},
    {"applyhanningmask", call_ApplyHanningMask, "image ApplyHanningMask(Image theImage) Returns an image resulting from applying a Hanning mask to the input image"},
    {"arraymemory", call_allocatedArrayMemory, "number arrayMemory()\n\tReturns the amount of Memory currently allocated to Data Arrays in Bytes"},
    {"asin", call_asin,
     "number/Image/Image3d asin(number/Image/Image3d) Returns a number/Image/Image3D corresponding to the arc "
     "sine of the input"},
    {"asinh", call_asinh,
     "number/Image/Image3d asinh(number/Image/Image3d) Returns a number/Image/Image3D corresponding to the "
     "hyperbolic arc sine of the input"},
    {"atan", call_atan,
     "number/Image/Image3d atan(number/Image/Image3d) Returns a number/Image/Image3D corresponding to the arc "
     "tangent of the input"},
    {"atan2", call_atan2,
     "number/Image atan2(number y,number x/image y, image x) Returns a number/Image corresponding to the "
     "atan2(y,x) of the input"},
    {"atanh", call_atanh,
     "number/Image/Image3d atanh(number/Image/Image3d) Returns a number/Image/Image3D corresponding to the "
     "hyperbolic arc tangent of the input"},
    {"backproject", call_Backproject, "Image BackProject(string filename,number imageSize)"},
    {"besseli", call_BesselI, "number BesselI(int n, number arg)"},
    {"besselj", call_BesselJN,
     "number BesselJ(number n, number arg) or image BesselJ(number n, number sizeOfImage, number rmin, number "
     "rmax)"},
    {"besselj0", call_BesselJ0, "number BesselJ0(number arg)"},
    {"besselj1", call_BesselJ1, "number BesselJ1(number arg)"},
    {"besseljn", call_BesselJN,
     "number BesselJN(number n, number arg) or image BesselJN(number n, number sizeOfImage, number rmin, number "
     "rmax)"},
    {"besselk", call_BesselK, "number besselK(int n, number arg)"},
    {"bessely", call_BesselYN,
     "number BesselY(number n, number arg) or image BesselY(number n, number sizeOfImage, number rmin, number "
     "rmax )"},
    {"bessely0", call_BesselY0, "number BesselY0(number arg)"},
    {"bessely1", call_BesselY1, "number BesselY1(number arg)"},
    {"besselyn", call_BesselYN,
     "number BesselYN(number n, number arg) or image BesselYN(number n, number sizeOfImage, number rmin, number "
     "rmax)"},
    {"binimage", call_BinImage,
     "image BinImage(number n) Bins the image into a new Image by summing up n x n pixels into a new pixel"},
    {"binomialrandom", call_binomialRandom, "number binomialRandom() Calculates a number with Binomial Distribution"},
    {"binomialcoefficient", call_binomialCoefficient,
     "number binomialCoefficient(int n, int k) Returns the binomial coefficient nCk"},
    {"blur", call_Smooth, "image Blur(image)\n\tReturns a blurred (smoothed) version of specified image"},
    {"butterworthfilter", call_ButterWorthFilter, "Image ButterWorthFilter(number freqCutoff, number order=6)"},
    {"calculateatomicscatteringfactors", call_CalculateAtomicScatteringFactors, "CalculateAtomicScatteringFactors({number nz=29,number dw = 0.5,number kV  = 300, number maxG = 4, number dG = 0.1])"},
    {"ccd", call_RemoveCCDDefects, "image ccd(image) Shortcut to RemoveCCDDefects(): See RemoveCCDDefects"},
    {"cd", call_setdirectory, "void SetDirectory(string fullpathname) - (Shortcut) Sets the directory through the path\nvoid SetDirectory() - Sets the directory using a dialog"},
    {"ceiling", call_ceiling, "image/image3d Ceiling(image/image3d , number maxValue)"},
    {"centerofmass", call_CenterOfMass,
     "void CenterOfMass(Image theImage, number x, number y)\n\tReturns the x and y position of the center "
     "of mass of an image"},
    {"cexp", call_cis,
     "complexnumber/compleximage cexp(number in/image in) returns a complex number or a complex image "
     "corresponging to cos(in) + isin(in)"},
    {"choosedirectory", call_setdirectory, "void ChooseDirectory(...)\n\tSee SetDirectory"},
    {"circularmask", call_circularmask, "Image circularmask(number width, image height, number radius) , Image circularmask(image imageToMask, number radius) "},
    {"cis", call_cis,
     "complexnumber/compleximage CiS(number in/image in) returns a complex number or a complex image "
     "corresponging to cos(in) + isin(in)"},
    {"clearlogwindow", call_ClearLogWindow, "void ClearLogWindow([bool saveContent = false])"},
    {"clip", call_clip,
     "image/image3d Clip(image/image3d img,number min, number max)\t Returns an image resulting from clipping the "
     "input image between min and max"},
    {"closeimage", call_CloseImage, "void CloseImage(Image theImage)\n\tCloses the window associated with an image and deletes the image"},
    {"closeprogresswindow", call_CloseProgressWindow, "void CloseProgressWindow()"},
    {"commanddown", call_CommandDown, "number CommandDown()\n\tReturns 1 (true) if the Command Key is down\n\tReturn 0 (false) otherwise"},
    {"complex", call_complex,
     "complexnumber/compleximage Complex(number x, number y/image x, image y) combines the input x,y into a "
     "complex number or complex image"},
    {"complexconjugate", call_ComplexConjugate,
     "compleximage ComplexConjugate(compleximage) Returns the Complex Conjugate of the input"},
    {"complexmodulussq", call_ComplexModulusSq, "compleximage ComplexModulusSq( compleximage)"},
    {"complexrandom", call_complexrandom,
     "complexnumber/compleximage/compleximage3D complexrandom(number amplitude=1), complexnumber "
     "complexrandom(number amplitude=1),compleximage complexrandom(width,height),compleximage3D "
     "complexrandom(width,height,depth)"},
    {"conjugate", call_ComplexConjugate,
     "compleximage Conjugate(compleximage) Returns the Complex Conjugate of the input"},
    {"continuecanceldialog", call_ContinueCancelDialog, "number ContinueCancelDialog(string prompt) Puts up a Dialog asking whether to continue or not. Returns 1 if Continue/Yes is clicked"},
    {"converttorealspace", call_ConvertToRealSpace, "ConvertToRealSpace(image)\n\tChanges the storage mode from reciprocal space to real space"},
    {"converttoreciprocalspace", call_ConvertToReciprocalSpace, "call_ConvertToReciprocalSpace(image)\n\tChanges the storage mode from real space to reciprocal space"},
    {"cos", call_cos,
     "number/Image/Image3D cos(number/Image/Image3D) Returns a number/Image/Image3D corresponding to the cosine "
     "of the input"},
    {"cosh", call_cosh,
     "number/Image/Image3D cosh(number/Image/Image3D) Returns a number/Image/Image3D corresponding to the "
     "hyperbolic cosine of the input"},
    {"cosinemask", call_cosinemask, "Image cosinemask(number width, image height) or Image cosinemask(image imageToMask) "},
    {"countannotations", call_CountAnnotations, "number CountAnnotations(Image img) Returns the number of annotations on the image"},
    {"createarrowannotation", call_CreateArrowAnnotation, "CreateArrowAnnotation(Image , x1, y1, x2, y2)"},
    {"createboxannotation", call_CreateBoxAnnotation, "void CreateBoxAnnotation(Image , top, left, bottom, right,red=0.0,green=1.0,blue=0.0)"},
    {"createcircleannotation", call_CreateCircleAnnotation, "CreateCircleAnnotation(image,x,y,radius,red=1.0,green=0.0,blue=0.0)"},
    {"createcompleximage", call_createcompleximage,
     "Image CreateComplexImage(string name,number width,number height)\nImage CreateComplexImage(number wi"
     "dth,number height)"},
    {"createdoublearrowannotation", call_CreateDoubleArrowAnnotation, "CreateDoubleArrowAnnotation(Image , x1, y1, x2, y2)"},
    {"createfilledboxannotation", call_CreateFilledBoxAnnotation, "void CreateFilledBoxAnnotation(Image , top, left, bottom, right,red=1.0,green=0.0,blue=0.0)"},
    {"createfilledcircleannotation", call_CreateFilledCircleAnnotation, "CreateFilledCircleAnnotation(image,x,y,radius,red=0.0,green=1.0,blue=0.0)"},
    {"createfilledovalannotation", call_CreateFilledOvalAnnotation, "CreateOvalAnnotation(Image , top, left, bottom, right,red=0.0,green=1.0,blue=0.0)"},
    {"createfloatimage", call_createimage,
     "Image CreateFloatImage(string title,number width,number height)\nImage CreateFloatImage(number width"
     ",number height)"},
    {"createimage", call_createimage,
     "Image CreateImage(string title,number width,number height [,imageExpression])\nImage CreateImage(num"
     "ber width,number height[,imageExpression])"},
    {"createimagefromdisplay", call_CreateImageFromDisplay, "CreateImageFromDisplay()  - Not yet implemented"},
    {"createlineannotation", call_CreateLineAnnotation, "CreateLineAnnotation(Image , x1, y1, x2, y2)"},
    {"creatematrix", call_matrix,
     "Matrix createMatrix(int rows, int cols [int ordering = rowmajor(0)])\nReturns a matrix with the spec"
     "ified number of rows and colums"},
    {"createnewimage", call_createimage, "Image CreateNewImage(...)\n\tSee CreateImage"},
    {"createovalannotation", call_CreateOvalAnnotation, "CreateOvalAnnotation(Image , top, left, bottom, right,red=0.0,green=1.0,blue=0.0)"},
    {"createrealimage", call_createimage, "Image CreateRealImage()\nEquivalent to CreateImage"},
    {"createscalebar", call_CreateScaleBar, "void CreateScaleBar(image [,number orientation=horizontal(0) (vertical=1),number textSize=14,red=0.0,green=1.0,blue=0.0])"},
    {"createtablefromimage", call_CreateTableFromImage, "void CreateTableFromImage(Image theImage)\n\tCreate a table from an image"},
    {"createtextannotation", call_CreateTextAnnotation, "CreateTextAnnotation(Image,bottom,left,string [fontsize=12,red=1,green=0,blue=0])\nCreateTextAnnotation(Image,string,bottom,left [fontsize=12,red=1,green=0,blue=0])\n\tCreates a text annotation 'string' on the image at location (left,bottom)"},
    {"createvector", call_vector,
     "Vector createVector(int numEntries)\nReturns a Vector with the specified number of Entries"},
    {"crossproduct", call_crossproduct,
     "Image CrossProduct(Image a, Image b) Returns an Image of dimension 3x1 which is the crossproduct of 2 images of "
     "dimension 3x1"},
    {"datestamp", call_datestamp, "String DateStamp() - Returns a string with the current date and time"},
    {"delay", call_Delay, "void Delay(number sixtiethOfSeconds)\n\tDelays the execution of the script by sixtiethOfSeconds"},
    {"delete", call_DeleteImage, "void Delete(Image theImage[, number askToSave = 0 (false)])\n\tDeletes the image, Optionally asks to save the image if it is displayed"},
    {"deleteannotation", call_DeleteAnnotation, "DeleteAnnotation()"},
    {"deleteimage", call_DeleteImage, "void DeleteImage(Image theImage [, number askToSave = 0 (false)])\n\tDeletes the image, Optionally asks to save the image if it is displayed"},
    {"deletetable", call_DeleteTable, "void DeleteTable(image)"},
    {"deselectannotation", call_DeselectAnnotation, "DeselectAnnotation()"},
    {"determinant", call_matrixdeterminant, "number Determinant(Matrix inMatrix)\n\tReturns the determinant of a square matrix"},
    {"display", call_showimage, "void Display(Image theImage)\n\tDisplay an image. Equivalent to ShowImage()"},
    {"displayastable", call_CreateTableFromImage, "void DisplayAsTable(Image theImage)\n\tCreate a table from an image"},
    {"displayat", call_DisplayAt, "void DisplayAt(Image theImage,number x,number y)\n\tDisplay an image at a given screen position"},
    {"displaycrystalfile", call_DisplayCrystalFile, "DisplayCrystalFile(String filename)"},
    {"displayonlogscale", call_displayonlogscale, "DisplayOnLogScale()"},
    {"distance", call_distance, "number distance(number x, number y)\n\tReturn sqrt(x*x+y*y)"},
    {"doesimageexist", call_DoesImageExist, "DoesImageExist()  - Not yet implemented"},
    {"doevents", call_DoEvents, "DoEvents() - Makes sure that events are being processed while executing a tight loop"},
    {"dotproduct", call_dotproduct,
     "DotProduct(image u, Image v [, number normalize = false])  -Calculates the inner product of two images"},
    {"erf", call_erf, "number erf(number arg)"},
    {"erfc", call_erfc, "number erfc(number arg)"},
    {"errordialog", call_ErrorDialog, "ErrorDialog(number n) - Shows a Dialog expressing an Error associated with the errorcode n"},
    {"exit", call_exit, "Exit() Exits the Script"},
    {"exp", call_exp, "number/image/image3d exp(number/image/image3d)\n\tReturns number/image/image3d of  e**argument"},
    {"exp1", call_exp1,
     "number/image/image3d Exp1(number/image/image3d)n\tReturns number/image/image3d of the elements of "
     "e**argument - 1"},
    {"exp10", call_pow10,
     "number/image/image3d exp10(number/image/image3d)n\tReturns number/image/image3d of 10**argument"},
    {"exp2", call_pow2,
     "number/image/image3d exp2(number/image/image3d)n\tReturns number/image/image3d of 2**argument"},
    {"expandselection", call_expandselection, "ExpandSelection()"},
    {"exponentialrandom", call_ExponentialRandom,
     "number ExponentialRandom([number sigma=1])\n\tReturns an exponentially distributed positive real number; "
     "standard deviation sigma"},
    {"exportimage", call_ExportImage, "void ExportImage(Image theImage,String filename [,number datatype (default:4ByteReal)] [, number swapBytes (default: false)])\n\t 1: 1ByteSigned 2:1ByteUnsigned,3:2ByteSigned\n\tfalse=0 , true = 1)"},
    {"exprsize", call_ExprSize, "ExprSize(number width,number height [, imageExpression])"},
    {"exprsize3", call_ExprSize3, "ExprSize3(number width,number height,number depth [, imageExpression])"},
    {"extract", call_Extract, "Image Extract(Image source,number centerX,number centerY,number width,number height)"},
    {"factorial", call_factorial,
     "number/image Factorial(number/image n) - calculates the fatorial of a number or each element of an image "},
    {"fft", call_fft, "Image FFT(Image theImage)\n\tReturns the Fourier Transform of theImage\n\tNo restrictions on dimensions are imposed"},
    {"filtersinogram", call_FilterSinogram, "Image FilterSinogram(Image sinogram [,number filter=0-sync,1=cosine])\n\tReturns the Filtered Sinogram padded out to powers of 2\n\tFilter = |f| * sinc() or |f| * cosine"},
    {"fliphorizontal", call_FlipHorizontal, "FlipHorizontal()"},
    {"flipvertical", call_FlipVertical, "FlipVertical()"},
    {"floor", call_floor,
     "Floor(image/image3d,number lowestValue) - sets the lowest value of the Image or Image3D to the specified "
     "value"},
    {"gamma", call_Gamma, "number Gamma(number arg)"},
    {"gammap", call_GammaP, "number GammaP(cmplx arg)"},
    {"gammaq", call_GammaQ, "number GammaQ(cmplx arg)"},
    {"gaussian", call_gaussian, "image Gaussian(number width, number height, number sigma)"},
    {"gaussianhighpassfilter", call_GaussianHighPassFilter, "image GaussianHighPassFilter(image, number frequency-cutoff)"},
    {"gaussianlowpassfilter", call_GaussianLowPassFilter, "image GaussianLowPassFilter(image, number frequency-cutoff)"},
    {"gaussianrandom", call_GaussianRandom,
     "number GaussianRandom([number sigma=1])\n\tReturns a number from a Gaussian distribution of standard "
     "deviation sigma"},
    {"gaussianrandom", call_GaussianRandom,
     "number GaussianRandom(number mean,number sigma)\n\tReturns a number from a Gaussian distribution of mean "
     "and standard deviation sigma"},
    {"get2dsize", call_Get2DSize, "void Get2DSize(number width,number height)\n\tReturns the width and the height of the image"},
    {"generatewordfile", call_wordfile, "void GenerateWordFile() Creates a file with all the scripting commands"},
    {"getannotationrect", call_GetAnnotationRect, "GetAnnotationRect()"},
    {"getcalibration", call_getcalibration,
     "number GetCalibration(image), void GetCalibration(Image, number dx) or void GetCalibration(Image,num"
     "ber dx,number dy"},
    {"getcalibrationunit", call_getcalibrationunit, "number GetCalibrationUnit(Image)"},
    {"getcalibrationunitstring", call_GetUnitString,
     "String GetCalibrationUnitString(Image) - Returns the calibration unit as a string"},
    {"getdirectory", call_getdirectory, "string GetDirectory()\n\tReturns the path of the current working directory"},
    {"getdirectorydialog", call_setdirectory, "void GetDirectoryDialog()\n\tSets the current working directory using the finder dialog "},
    {"getfrontimage", call_GetFrontImage, "Image GetFrontImage()\n\tReturns the front image. Usage:\n\tImage x = getfrontimage; x is a copy of the front image\n\timage x := getfrontimage; x points to the front image\n\tvoid GetFrontImage(Image x)"},
    {"getfronttable", call_GetFrontTable, "image GetFrontTable()"},
    {"getheight", call_getheight, "number GetHeight(Image/ImageStack/Image3D) returns the width of the Image(s)"},
    {"getimagewithtag", call_gettaggedimage, "image GetImageWithTag()\n\tReturns the image referred to by the Tag A#"},
    {"getkey", call_GetKey, "number GetKey()\n\tReturns the numeric value of any key that is pressed"},
    {"getmacaddress", call_getmacaddress, "String GetMACAddress() - returns the MAC address of the computer as a string"},
    {"getmagnification", call_getmagnification,
     "number GetMagnification(Image) returns the windowmagnification of an image"},
    {"getname", call_getname, "string GetName(Image theImage)\n\tReturns the name of a given image"},
    {"getnamedimage", call_getnamedimage, "Image GetNamedImage(String name)\n\tReturns the image referred to by the name"},
    {"getnthannotationid", call_GetNthAnnotationID, "GetNthAnnotationID()"},
    {"getnumber", call_GetNumber, "void GetNumber(string prompt,number value) or GetNumber(string prompt,number defaultValue,number value)"},
    {"getnumberedimage", call_getnumberedimage, "Image GetNumberedImage(String name)\n\tReturns the image referred to by its number as in A0, A1 A#"},
    {"getpersistentcomplexnumbernote", call_GetPersistentComplexNumberNote, "GetPersistentNumberNote(String keyword, Cmplx value)\n\tRetrieves a persistent note, given by the [string,Cmplx value] pair"},
    {"getpersistentnumbernote", call_GetPersistentNumberNote, "GetPersistentNumberNote(String keyword, number value)\n\tRetrieves a persistent note, given by the [string,value] pair"},
    {"getpersistentrectnote", call_GetPersistentRectNote, "GetPersistentRectNote(String keyword,top,left,bottom,right)\n\tRetrieves a persistent Rect note, given by  [string,Rect-values]"},
    {"getpixel", call_GetPixel,
     "number GetPixel(Image theImage, number x, number y)\n\tReturns the pixel value at (x,y)"},
    {"getpixelamplitude", call_GetPixelAmplitude,
     "number GetPixelAmplitude(Image theImage, number x, number y)\n\tReturns the amplitude of the pixel a"
     "t (x,y)"},
    {"getpixelimag", call_GetPixelImag,
     "GetPixelPhase(Image theImage, number x, number y[, number radiusToAverage=0])\n\tReturns the pixel p"
     "hase at (x,y) averaged over a given radius"},
    {"getpixelphase", call_GetPixelPhase,
     "GetPixelPhase(Image theImage, number x, number y)\n\tReturns the pixel phase at (x,y)"},
    {"getpixelreal", call_GetPixelReal,
     "GetPixelReal(Image theImage, number x, number y [, number radiusToAverage=0])\n\tReturns the pixel p"
     "hase at (x,y) averaged over a given radius"},
    {"getscale", call_getscale,
     "number GetScale(Image) or GetScale(Image, number dx, number dy) - Gets tha calibration of the image"},
    {"getselection", call_getselection,
     "GetSelection(image img, number top, number left, number bottom, number right)"},
    {"getsize", call_getsize, "void GetSize(number width,number height) - returns the width and height of the image"},
    {"getsurveymode", call_GetSurveyMode, "number GetSurveyMode(image theImage)"},
    {"getsurveytechnique", call_GetSurveyMode, "number GetSurveyTechnique(image theImage)"},
    {"gettableentry", call_GetTableEntry,
     "number GetTableEntry(Image theImage, number row, number col)\n\tReturns the pixel value at (row,col)"},
    {"gettaggedimage", call_gettaggedimage, "image GetTaggedImage()\n\tReturns the image referred to by the Tag A#"},
    {"gettwoimages", call_GetTwoImages, "gettwoimages() - Shows a dialog with menus to specify two existing images"},
    {"gettwoimageswithprompt", call_GetTwoImagesWithPrompt, "GetTwoImagesWithPrompt(string prompt)- Shows a dialog with menus to specify two existing images"},
    {"getunitstring", call_GetUnitString, "string GetUnitString(Image) returns the unit string of an image"},
    {"getwidth", call_getwidth, "number GetWidth(Image/Image3D/ImageStack) - returns the width of the image(s)"},
    {"getwindowposition", call_getwindowposition, "GetWindowPosition()"},
    {"getwindowsize", call_getwindowsize,
     "GetWindowSize(Image, number w, number h) - gives the window size for a specified image"},
    {"getzoom", call_getmagnification, "number GetZoom(Image) returns the zoom for an image"},
    {"grid", call_grid, "Image Grid(number width,number height,number spacingx = 16,number spacingy = 16)"},
    {"hanningmask", call_hanningmask, "Image hanningmask(number width, image height) or  Image hanningmask(image imageToMask) "},
    {"help", call_help, "Help(string function)"},
    {"highpass", call_AnnularHighPassFilter, "image HighPass(image, number frequency-cutoff)"},
    {"highpassfilter", call_AnnularHighPassFilter, "image AnnularHighPassFilter(image, number frequency-cutoff)"},
    {"ifft", call_ifft, "Image IFFT(Image theImage)\n\tReturns the InverseFourier Transform of theImage\n\tNo restrictions on dimensions are imposed"},
    {"imaginary", call_Imaginary,
     "number/image/image3d Imaginary(number/image/image3d)\n\tReturns the Imaginary part of its complex argument"},
    {"imagememory", call_allocatedImageMemory, "number imageMemory()\n\tReturns the amount of Memory currently allocated to Images in Bytes"},
    {"int", call_trunc, "Int(Image) - sets the values to the integer part of the number"},
    {"intensity", call_Intensity,
     "number/image/image3d Intensity(number/image/image3d)\n\tReturns the Modulus Square of its argument"},
    {"invert", call_invert,
     "Image/Matrix Invert(Image/Matrix arg)\n\tReturns the inverse of an Image or the Matrix Invert of a S"
     "QUARE Matrix"},
    {"invertmatrix", call_matrixinverse,
     "Matrix InvertMatrix(Matrix theMatrix)\n\tReturns the inverse Matrix of the SQUARE input Matrix"},
    {"iradon", call_InverseRadon, "image IRadon(Image img, number imageSize [, number anglesAreHorizontal=1])"},
    {"isannotationselected", call_IsAnnotationSelected, "bool IsAnnotationSelected(Image, number annotationID)"},
    {"laplacian", call_Laplacian, "image Laplacian(image)\n\tReturns an Image which is the Laplacian(argument)"},
    {"legendre", call_legendrePolynomial,
     "number legendre(int n,float x)\n\tReturns the value of Legendre Polynomial of degree n for argument x"},
    {"legendrepolynomial", call_legendrePolynomial,
     "number legendrePolynomial(int n,float x)\n\tReturns the value of Legendre Polynomial of degree n for "
     "argument x"},
    {"log", call_log,
     "number/image/image3d log(number/image/image3d)\n\tReturns number/image/image3d of loge(argument)"},
    {"log1", call_log1,
     "number/image/image3d log(number/image/image3d)\n\tReturns number/image/image3d of loge(argument+1)"},
    {"log10", call_log10,
     "number/image/image3d Log10(number/image/image3d)\n\tReturns number/image/image3d of log10(argument)"},
    {"log2", call_log2,
     "number/image/image3d Log2(number/image/image3d)\n\tReturns number/image/image3d of log2(argument)"},
    {"loggamma", call_LogGamma, "number LogGamma,(number arg)"},
    {"lorentzian", call_lorentzian, "image Lorentzian(number width, number height, number gamma)"},
    {"lowpass", call_AnnularLowPassFilter, "image LowPass(image, number frequency-cutoff)"},
    {"lowpassfilter", call_AnnularLowPassFilter, "image LowPassFilter(image, number frequency-cutoff) same as AnnularLowPassFilter"},
    {"matrixdeterminant", call_matrixdeterminant, "number MatrixDeterminant(Matrix inMatrix)"},
    {"matrixinverse", call_matrixinverse,
     "Matrix MatrixInverse(Matrix inMatrix) or void MatrixInverse(Matrix inMatrix,Matrix outMatrix)\n\tReturns the "
     "inverse Matrix of the SQUARE input Matrix; same as InvertMatrix"},
    {"matrixmultiply", call_matrixmultiply,
     "Matrix MatrixMultiply(Matrix,Matrix)\nvoid MatrixMultiply(Matrix i1,Matrix i2,Matrix result)\n\tDoes a matrix "
     "multiplication of two Matricies"},
    {"matrixprint", call_matrixprint, "void MatrixPrint(Matrix matrix)\n\tPrints out the elements of the Matrix matrix"},
    {"matrixtranspose", call_matrixtranspose,
     "Matrix MatrixTranspose(Matrix)\nvoid MatrixTranspose(Matrix i1,Matrix result)\n\tDoes a matrix transpose of a Matrix"},
    {"max", call_Max,
     "number Max(Image theImage)\n\tReturns the max value of an image\nnumber Max(number x,number y)\n\tRe"
     "turns the max of a and y\nnumber Max(Image theImage,number x,number y)\n\tReturs the position and va"
     "lue of the maximum"},
    {"maximum", call_Maximum,
     "number Maximum(number val1, number val2, ....)\n\tReturns the maximum value of a list of real number"
     "s "},
    {"mean", call_Mean, "number Mean(Image theImage)\n\tReturns the mean value of an image"},
    {"median", call_Median,
     "number Median(number n1, number n2 , .....)\nnumber Median(Image theImage)\n\tReturns the median of "
     "either a list of numbers or the numbers in an image"},
    {"min", call_Min,
     "number Min(Image theImage)\n\tReturns the min value of an image\nnumber Min(number x,number y)\n\tRe"
     "turns the min of a and y\nnumber Min(Image theImage,number x,number y)\n\tReturs the position and va"
     "lue of the minimum"},
    {"minimum", call_Minimum,
     "number Minimum(number val1, number val2, ....)\n\tReturns the minimum value of a list of real number"
     "s "},
    {"modulus", call_Modulus,
     "number/image/image3d Modulus(number/image/image3d)\n\tReturns the Modulus of its complex argument"},
    {"moveannotation", call_MoveAnnotation, "MoveAnnotation()"},
    {"near", call_round,
     "number/image/image3d Intensity(number/image/image3d)\n\tReturns the nearest integer value of its argument"},
    {"negate", call_Negate, "Image Negate(Image A)\n\tReturns the inverted image A"},
    {"newimage", call_createimage,
     "Image NewImage(string title,number width,number height)\nReturns a New Image of specified name and d"
     "imensions and optionally assigned to the image expression"},
    {"newimage", call_createimage,
     "Image NewImage(number width,number height [,ImageExpresssion])\nReturns a New Image of specified dim"
     "ensions and optionally assigned to the image expression"},
    {"noisespectrum", call_NoiseSpectrum, "image noisespectrum(image [, number typeOfresultImage = 1D])\n\tReturns an image as either lineplot [0], split plane [1] or 2D [2]"},
    {"norm", call_Norm,
     "Image Norm(Image theImage)\n\tReturns the modulus square of the pixel values in an image\nnumber "
     "Norm(complex number)\n\tReturns the modulus square of the complex number"},
    {"numbercores", call_GetNumberOfCores, "number NumberCores()\n\tReturns the number of CPU Cores"},
    {"offsetannotation", call_OffsetAnnotation, "OffsetAnnotation(image, number id, number dx, number dy)\n\tShifts the position of the annotation by the amound dx,dy"},
    {"okcanceldialog", call_OkCancelDialog, "OkCancelDialog()"},
    {"okdialog", call_OkDialog, "OkDialog(string message) - Ok Dialog showg the message"},
    {"open", call_openimage, "Image Open(...)\n\tSee OpenImage"},
    {"openandsetprogresswindow", call_OpenAndSetProgressWindow, "OpenAndSetProgressWindow()"},
    {"openimage", call_openimage, "Image OpenImage(string filename)\nImage OpenImage(string name,number width,number height,\n\t\t[number type=7(real)],[number offset=0],[number swapbyes=0]))"},
    {"openimagewithdialog", call_openwithdialog, "Image OpenWithDialog()\n\tRead an image using a finder open dialog"},
    {"openlogwindow", call_OpenLogWindow, "void OpenLogWindow()\nOpen the log window"},
    {"openresultswindow", call_OpenLogWindow, "void OpenLogWindow()\nOpen the log window"},
    {"openstack", call_openstack, "ImageStack OpenStack(string filename)\n\tReturns an imagestack from a multi-image file (.dm3,.dm4,.mrc or .ser) "},
    {"openwithdialog", call_openwithdialog, "Image OpenWithDialog()\n\tRead an image using a finder open dialog"},
    {"optiondown", call_OptionDown, "number OptionDown()\n\tReturns 1 (true) if the Option Key is down\n\tReturn 0 (false) otherwise"},
    {"oversample", call_Oversample,
     "Image OverSample(number factor)\n\tReturns a new Image which is a oversampled ( x factor) version of"
     " original"},
    {"pad", call_Pad,
     "image pad(image source, number width,number eight) - returns an image of size width by height where "
     "source is padded out with 0"},
    {"pathextractbasename", call_PathExtractBaseName, "String PathExtractBaseName(String)"},
    {"phase", call_Phase, "image/image3d Phase(image/image3d )\n\tReturns the Phase of the Complex argument"},
    {"phaseplate", call_PhasePlate, " Image  PhasePlate()"},
    {"pi", call_pi, "Pi()\n\tReturns the number Pi. The keyword Pi is also defined and can be used instead"},
    {"poisson", call_poisson,
     "number Poisson(number m) Returns a Poisson distributed non-negative integer. Use m > 0.0"},
    {"pow", call_pow,
     "number/image/image3d Pow(number/image/image3d,number)\n\tReturns the first argument raised to the power of "
     "the second argument"},
    {"pow10", call_pow10,
     "number/image/image3d pow10(number/image/image3d)n\tReturns number/image/image3d of 10**argument"},
    {"pow2", call_pow2,
     "number/image/image3d pow10(number/image/image3d)n\tReturns number/image/image3d of 2**argument"},
    {"powerspectrum", call_PowerSpectrum, "Image PowerSpectrum(Image theImage)\n\tReturns the Powerspectrum of theImage"},
    {"print", call_print,
     "void Print(string...)\n\tWrites a string to the log window. Nunbers are converted to strings\n\tExample "
     "Print(\"Value of x = \"+x)\n\tEach Print statement gets a linefeed"},
    {"printimage", call_PrintImage, "void PrintImage(Image theImage)\n\tPrint the specified image"},
    {"ps", call_PowerSpectrum, "PS()\n\tEquivalent to PowerSpectrum"},
    {"radon", call_Radon, "image Radon(Image image [,number numProjections=180 [,bool thetaIsXaxis=TRUE]])"},
    {"radon1", call_Radon1, "image Radon1(Image image, number angle (degrees))"},
    {"ran1", call_ran1, "number ran1() - Returns a random number in the range 0-1 "},
    {"ran1gaussian", call_randomGaussianDisplacement,
     "void ran1gaussian(number sigma,number x)\n\tReturns x for a random Gaussian with standard deviation of "
     "sigma "},
    {"ran2", call_random2DDisplacement,
     "void ran2(number range,number dx,number dy)\n\tReturns dx and dy for a random 2D Displacement in the range "
     "0 - range"},
    {"ran2gaussian", call_random2DGaussianDisplacement,
     "void ran1Gaussian(number sigma,number x)\n\tReturns a random number x from a Gaussian of standard deviation "
     "of sigma "},
    {"ran3", call_random3DDisplacement,
     "void ran3(number range,number dx,number dy,number dz)\n\tReturns dx,dy,dz for a random 3D Displacement in "
     "the range 0 - range"},
    {"ran3gaussian", call_random3DGaussianDisplacement,
     "void ran3Gaussian(number sigma,number x,number y,number z)\n\tReturns x,y,z for a random Gaussian "
     "displacement of standard deviation sigma"},
    {"random", call_random,
     "number/image/image3D random(),number random(number amplitude=1),image random(width,height),image3D "
     "random(width,height,depth)"},
    {"random2ddisplacement", call_random2DDisplacement,
     "void random2ddisplacement(number maxValue,number dx,number dy)\n\tReturns dx and dy for a 2D Random "
     "displacement in the range 0-maxValue"},
    {"random3ddisplacement", call_random3DDisplacement,
     "void random3ddisplacement(number maxValue,number dx,number dy,number dz)\n\tReturns dx,dy,dz for a 3D "
     "Random displacement in the range 0-maxValue"},
    {"random2dgaussiandisplacement", call_random2DGaussianDisplacement,
     "void random2dGaussianDisplacement(number sigma,number dx,number dy)\n\tReturns dx and dy for a random 2D "
     "Gaussian displacement of standard deviation of sigma"},
    {"random3dgaussiandisplacement", call_random3DGaussianDisplacement,
     "void random3dGaussianDisplacement(number sigma,number dx,number dy,number dz)\n\tReturns dx,dy,dz for a "
     "random 3D Gaussian displacement of standard deviation sigma"},
    {"randompixel", call_CreateRandomPixel,
     "void randomPixel(Image , int x, int y) - return a random pixel based on the probability distribution given "
     "by the image"},
    {"real", call_Real,
     "number/image/image3d Real(number/image/image3d)\n\tReturns the Real component of its complex argument"},
    {"realfft", call_fft, "Image RealFFT()\n\tEquivalent to FFT(Image theImage)\n\tProvides compatibility with Digital Micrograph. Packed Complex FFT is not supported by Quorin"},
    {"realimage", call_RealImage,
     "Image RealImage(string title,number bytes (only 4 supported) number width,number height)\nImage Real"
     "Image(number width,number height)"},
    {"remainder", call_Remainder,
     "number Remainder(number x)\n\tRetunrs the remainder of a real number. remainder = x - int(x) "},
    {"removeccddefects", call_RemoveCCDDefects, "RemoveCCDDefects() / ccd()"},
    {"repeat", call_Repeat,
     "Image Repeat(Image theImage, number nX, number nY)\n\tReturns the image theImage repeated nX*nY time"
     "s"},
    {"resize", call_resize, "ReSize(image a, number width, number height)"},
    {"result", call_result, "void Result(string...)\n\tEquivalent to Print, but without an automatic linefeed: See Print"},
    {"rms", call_RMS,
     "number RMS(Image theImage)\n\tReturns the RMS value (square-root of the sum of the square) of the pi"
     "xel values in an image"},
    {"rotate", call_Rotate,
     "void Rotate(Image theImage, number degrees)\n\tRotates theImage by 'degrees' clockwise\nvoid Rotate("
     "Image theImage, number degrees, Image result)\n\tThe image result contains theImage rotated by 'degr"
     "ees' clockwise in "},
    {"rotateleft", call_RotateLeft,
     "Image RotateLeft(Image theImage)\n\tReturns an image  corresponding to theImage rotated 90 deg. coun"
     "ter-clockwise"},
    {"rotateright", call_RotateRight,
     "Image RotateRight(Image theImage)\n\tReturns an image corresponding to theImage rotated 90 deg. cloc"
     "kwise"},
    {"round", call_round,
     "number/image/image3d Round(number/image/image3d)\n\tReturns the nearest integer of the Real argument"},
    {"saveimage", call_SaveImage, "void SaveImage(Image theImage,String filename [number type (default:current) 1-ascii 2-binary 3-8bit-Tiff 4-16Bit Tiff,5-Floating Point Tiff,6-MAL Input file, 7-MRC File)\n\tSaves the image to filename"},
    {"scale", call_Scale,
     " Scale(Image theImage, number percX, number percY)\n\tScales the image by percX and percY (percentag"
     "e)"},
    {"selectannotation", call_SelectAnnotation, "SelectAnnotation()"},
    {"setannotationbackground", call_SetAnnotationBackground, "SetAnnotationBackground()"},
    {"setannotationcolor", call_SetAnnotationColor, "SetAnnotationColor(Image, annotationID, red, green, blue)\n\tSets the RGB Color of the annotation to the components red,green,blue (0 - 1)"},
    {"setannotationface", call_SetAnnotationFace, "SetAnnotationFace()"},
    {"setannotationfont", call_SetAnnotationFont, "SetAnnotationFont(Image, annotationID,String fontName)"},
    {"setannotationjustification", call_SetAnnotationJustification, "SetAnnotationJustification()"},
    {"setannotationrect", call_SetAnnotationRect, "SetAnnotationRect()"},
    {"setannotationsize", call_SetAnnotationSize, "SetAnnotationSize(Image, annotationID,number fontSize)"},
    {"setcalibration", call_setcalibration,
     "SetCalibration(number calibration)\n\tSets the numeric value of the image calibration"},
    {"setcalibrationunit", call_setcalibrationunit, "SetCalibrationUnit()"},
    {"setclut", call_setclut,
     "SetCLUT(Image img, Image lut(256,3)) - Sets the color lookup table in img from the red,green and blu"
     "e entries in lut"},
    {"setcolorlookuptable", call_setclut,
     "SetColorLookupTable(Image img, Image lut(256,3)) - Sets the color lookup table in img from the red,g"
     "reen and blue entries in lut"},
    {"setdirectory", call_setdirectory, "void SetDirectory(string fullpathname) - Sets the directory through the path\nvoid SetDirectory() - Sets the directory using a dialog"},
    {"setdisplaytype", call_SetDisplayType,
     "void SetDisplayType(Image theImage, number type)\n\tSet the display type of an image /\n\t1=rasterim"
     "age,2=RGB,3=SurfacePlot,4=Lineplot,5=Table,6=ArgandPlot,7=Complex LinePlot"},
    {"setlimits", call_setlimits,
     "void SetLimits(Image , number low, number high)\n\tSets the lowest (black) and highest(white) displa"
     "yed pixel values for the given image"},
    {"setmagnification", call_setmagnification, "SetMagnification(image img,number magnification)"},
    {"setname", call_SetName, "void SetName(Image theImage,String name)\n\tSets the name of the image"},
    {"setpalette", call_setpalette,
     "SetPalette(image img, number palette)\n\t0 - grayscale (normal)\n\t1 - BlackBody\n\t2 - Rainbow"},
    {"setpersistentcomplexnumbernote", call_SetPersistentComplexNumberNote, "SetPersistentNumberNote(String keyword, complexnumber/cmplx value)\n\tSets a persistent note, given by the [string,Cmplx value] pair"},
    {"setpersistentnumbernote", call_SetPersistentNumberNote, "SetPersistentNumberNote(String keyword, number value)\n\tSets a persistent note, given by the [string,value] pair"},
    {"setpersistentrectnote", call_SetPersistentRectNote, "SetPersistentRectNote(String keyword,top,left,bottom,right)\n\tRSets a persistent Rect note, given by  [string,Rect-values]"},
    {"setpixel", call_SetPixel,
     "void SetPixel(Image theImage, number x, number y, number value)\n\tSets the pixel value at (x,y) to "
     "value"},
    {"setpixelamplitude", call_SetPixelAmplitude,
     "SetPixelAmplitude(Image theImage, number x, number y, number value)\n\tSets the pixel amplitude at ("
     "x,y) to value"},
    {"setpixelphase", call_SetPixelPhase,
     "SetPixelPhase(Image theImage, number x, number y, number phaseInRadians)\n\tSets the pixel phase at "
     "(x,y) to phaseInRadians"},
    {"setsampling", call_adjustSampling,
     "void SetSampling(Image/Image3D theimage , number realSpaceSamplingInAllDirections) - Modifies the im"
     "age such that the sampling is the same in all directions. \n\tAssumes units for the image to be the "
     "same as the imposed sampling \n\tSame as AdjustSampling"},
    {"setscale", call_setscale,
     "void SetScale(Image, number dx [, number dy]) - Sets the scaling in x and y. If dy is missing, dy = "
     "dx \n\tDoes not alter the image. Just sets the values"},
    {"setselection", call_setselection,
     "SetSelection(image img,number top,number left, number bottom, number right\n\tSets a selection given"
     " by the coordinates)"},
    {"setsurveymode", call_SetSurveyMode, "void SetSurveyMode(image theImage,number = mode (0=crosshair, 1=whole image))"},
    {"setsurveytechnique", call_SetSurveyMode, "void SetSurveyTechnique(image theImage, number = mode (0=crosshair, 1=whole image))"},
    {"settableentry", call_SetTableEntry,
     "void SetTableEntry(Image theTable, number row, number col, number value)\n\tSets the table entry at "
     "(row,col) to value"},
    {"setunitstring", call_SetUnitString, "SetUnitString()"},
    {"setwindowposition", call_setwindowposition, "SetWindowPosition(image, number left, number right)"},
    {"setwindowsize", call_setwindowsize, "SetWindowSize(image, width,height)"},
    {"setzoom", call_setmagnification, "SetZoom(image, zoomFactor)"},
    {"sgn", call_sign, "number sgn(realnumberexpression x)\n\tReturn +1 if x >= 0 and -1 otherwise"},
    {"sign", call_sign, "number sgn(realnumberexpression x)\n\tReturn +1 if x >= 0 and -1 otherwise"},
    {"sharpen", call_Sharpen, "image Sharpen(image)\n\tReturns a sharpened version of specified image"},
    {"shiftannotation", call_OffsetAnnotation, "ShiftAnnotation(image, number id, number dx, number dy)\n\tShifts the position of the annotation by the amound dx,dy"},
    {"shiftdown", call_ShiftDown, "number ShiftDown()\n\tReturns 1 (true) if the Shift Key is down\n\tReturn 0 (false) otherwise"},
    {"show", call_showimage, "void Show(Image theImage)\n\tEquivalent to ShowImage(Image theImage)"},
    {"showimage", call_showimage, "void ShowImage(Image theImage)\n\tShow an existing image"},
    {"sigma", call_Sigma, "number Sigma(Image theImage)\n\tReturns the standard deviation value of an image"},
    {"sin", call_sin,
     "image/number sin(image/number) \n\tReturns either an image or a number from taking the sin of the image "
     "pixels or number"},
    {"sinh", call_sinh,
     "image/number sinh(image/number) \n\tReturns either an image or a number from taking the sinh of the image "
     "pixels or number"},
    {"sinogram", call_sinogram, "image Sinogram(string filename)"},
    {"smooth", call_Smooth, "image Smooth(image)\n\tReturns a smoothed version of specified image"},
    {"sobel", call_Sobel, "image Sobel(image)\n\tReturns an image from applying a Sobel filter on specified image"},
    {"solveaxequalb", call_SolveAXequalB,
     "Vector SolveAXequalB(Matrix A, Vector B)\n\tReturns the solution to the equation Ax = b, where A is "
     "a matrix and x and b are vectors"},
    {"spacedown", call_SpaceDown, "number SpaceDown()\n\tReturns 1 (true) if the Space Bar is down\n\tReturn 0 (false) otherwise"},
    {"sparseimage", call_CreateSparseImage,
     "Image SparseImage(image probabilityDistribution, number numCounts))\n\tReturns an image based on the "
     "probability distribution and the number of counts"},
    {"sphericalbesselj", call_SphericalBesselJ,
     "image SphericalBesselJ(number n, number sizeOfImage, number rmin, number rmax)"},
    {"sphericalbesselj", call_SphericalBesselJ, "number SphericalBesselJ(number n, number arg )"},
    {"sphericalbessely", call_SphericalBesselY,
     "image SphericalBesselY(number n, number sizeOfImage, number rmin, number rmax )"},
    {"sphericalbessely", call_SphericalBesselY, "number SphericalBesselY(number n, number arg )"},
    {"spiral", call_Spiral, "image Spiral(number radius)"},
    {"sq", call_sq,
     "image/number sq(image/number)\n\tReturns image/number after taking the square of the image pixels/number"},
    {"sqrt", call_sqrt,
     "image/number sqrt(image/number)\n\tReturns image/number after taking the square-root of the image "
     "pixels/number"},
    {"square", call_sq,
     "image/number square(image/number)\n\tReturns image/number after taking the square of the image pixels/number"},
    {"stdv", call_Sigma, "Stdv(Image theImage)\n\tReturns the standard deviation value of an image"},
    {"starttimer", call_startTimer,
     "void startTimer()\n\tStarts a timer. The elapsed time is returned when StopTimer() is called"},
    {"stoptimer", call_stopTimer, "number stopTimer()\n\tReturns the amount of time in millisec since StartTimer() was called"},
    {"sum", call_Sum, "number Sum(Image theImage)\n\tReturns the sum of the pixel values in an image"},
    {"tan", call_tan,
     "image/number tan(image/number) \n\tReturns either an image or a number from taking the tan of the image "
     "pixels or number"},
    {"tanh", call_tanh,
     "image/number tanh(image/number) \n\tReturns either an image or a number from taking the hyperbolic tan of "
     "the image pixels or number"},
    {"transpose", call_matrixtranspose,
     "Matrix Transpose(Matrix)\nvoid Transpose(Matrix m)\n\tReturns the transpose of a Matrix"},
    {"transposematrix", call_matrixtranspose,
     "Matrix TransposeMatrix(Matrix)\nvoid MatrixTranspose(Matrix i1,Matrix result)\n\tDoes a matrix transpose of a Matrix"},
    {"throw", call_throw, "Throw(string/number) - throws an exception which stops execution"},
    {"throwstring", call_throw, "ThrowString(string) - throws an exception"},
    {"todeg", call_toDegrees, "number toDeg(number radians)\n\tReturns the value radians converted to degrees"},
    {"torad", call_toRadians, "number toRad(number degrees)\n\tReturns the value degrees converted to radians"},
    {"trunc", call_trunc, "Trunc(image) truncates the values in the image"},
    {"twobuttondialog", call_TwoButtonDialog, "number TwoButtonDialog(string prompt, string acceptString,string rejectString) returns either 0(false) or 1(true)"},
    {"uniformrandom", call_UniformRandom,
     "number UniformRandom([number range=1) - returns a random number between 0 - range[1]"},
    {"updateimage", call_UpdateImage, "void UpdateImage(Image theImage)\n\tUpdate an image whise data has been modified"},
    {"validannotation", call_ValidAnnotation, "ValidAnnotation()"},
    {"variance", call_Variance,
     "number Variance(Image theImage)\n\tReturns the Variance (Standard-deviation-squared) of an image"},
    {"vectorlength", call_VectorLength,
     "number VectorLength(Image theImage)\n\tReturns the square-root of the sum of the square of the pixel"
     " values in an image"},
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
