#include "script/builtins/BuiltinTable.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "script/builtins/Handlers.h"

// One row per callable name, in the documented order; builtins that are
// still to come take their places in this order.
const TBuiltinRow intern_func[] = {
    {"adjustsampling", call_adjustSampling,
     "void AdjustSampling(Image/Image3D theimage , number realSpaceSamplingInAllDirections) - Modifies the"
     " image such that the sampling is the same in all directions. Assumes units for the image to be the s"
     "ame as the imposed sampling"},
    {"binimage", call_BinImage,
     "image BinImage(number n) Bins the image into a new Image by summing up n x n pixels into a new pixel"},
    {"centerofmass", call_CenterOfMass,
     "void CenterOfMass(Image theImage, number x, number y)\n\tReturns the x and y position of the center "
     "of mass of an image"},
    {"createcompleximage", call_createcompleximage,
     "Image CreateComplexImage(string name,number width,number height)\nImage CreateComplexImage(number wi"
     "dth,number height)"},
    {"createfloatimage", call_createimage,
     "Image CreateFloatImage(string title,number width,number height)\nImage CreateFloatImage(number width"
     ",number height)"},
    {"createimage", call_createimage,
     "Image CreateImage(string title,number width,number height [,imageExpression])\nImage CreateImage(num"
     "ber width,number height[,imageExpression])"},
    {"creatematrix", call_matrix,
     "Matrix createMatrix(int rows, int cols [int ordering = rowmajor(0)])\nReturns a matrix with the spec"
     "ified number of rows and colums"},
    {"createnewimage", call_createimage, "Image CreateNewImage(...)\n\tSee CreateImage"},
    {"createrealimage", call_createimage, "Image CreateRealImage()\nEquivalent to CreateImage"},
    {"createvector", call_vector,
     "Vector createVector(int numEntries)\nReturns a Vector with the specified number of Entries"},
    {"crossproduct", call_crossproduct,
     "Image CrossProduct(Image a, Image b) Returns an Image of dimension 3x1 which is the crossproduct of 2 images of "
     "dimension 3x1"},
    {"datestamp", call_datestamp, "String DateStamp() - Returns a string with the current date and time"},
    {"determinant", call_matrixdeterminant, "number Determinant(Matrix inMatrix)\n\tReturns the determinant of a square matrix"},
    {"displayonlogscale", call_displayonlogscale, "DisplayOnLogScale()"},
    {"dotproduct", call_dotproduct,
     "DotProduct(image u, Image v [, number normalize = false])  -Calculates the inner product of two images"},
    {"expandselection", call_expandselection, "ExpandSelection()"},
    {"extract", call_Extract, "Image Extract(Image source,number centerX,number centerY,number width,number height)"},
    {"fliphorizontal", call_FlipHorizontal, "FlipHorizontal()"},
    {"flipvertical", call_FlipVertical, "FlipVertical()"},
    {"gaussian", call_gaussian, "image Gaussian(number width, number height, number sigma)"},
    {"getcalibration", call_getcalibration,
     "number GetCalibration(image), void GetCalibration(Image, number dx) or void GetCalibration(Image,num"
     "ber dx,number dy"},
    {"getcalibrationunit", call_getcalibrationunit, "number GetCalibrationUnit(Image)"},
    {"getcalibrationunitstring", call_GetUnitString,
     "String GetCalibrationUnitString(Image) - Returns the calibration unit as a string"},
    {"getheight", call_getheight, "number GetHeight(Image/ImageStack/Image3D) returns the width of the Image(s)"},
    {"getmagnification", call_getmagnification,
     "number GetMagnification(Image) returns the windowmagnification of an image"},
    {"getname", call_getname, "string GetName(Image theImage)\n\tReturns the name of a given image"},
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
    {"gettableentry", call_GetTableEntry,
     "number GetTableEntry(Image theImage, number row, number col)\n\tReturns the pixel value at (row,col)"},
    {"getunitstring", call_GetUnitString, "string GetUnitString(Image) returns the unit string of an image"},
    {"getwidth", call_getwidth, "number GetWidth(Image/Image3D/ImageStack) - returns the width of the image(s)"},
    {"getwindowposition", call_getwindowposition, "GetWindowPosition()"},
    {"getwindowsize", call_getwindowsize,
     "GetWindowSize(Image, number w, number h) - gives the window size for a specified image"},
    {"getzoom", call_getmagnification, "number GetZoom(Image) returns the zoom for an image"},
    {"grid", call_grid, "Image Grid(number width,number height,number spacingx = 16,number spacingy = 16)"},
    {"invert", call_invert,
     "Image/Matrix Invert(Image/Matrix arg)\n\tReturns the inverse of an Image or the Matrix Invert of a S"
     "QUARE Matrix"},
    {"invertmatrix", call_matrixinverse,
     "Matrix InvertMatrix(Matrix theMatrix)\n\tReturns the inverse Matrix of the SQUARE input Matrix"},
    {"lorentzian", call_lorentzian, "image Lorentzian(number width, number height, number gamma)"},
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
    {"negate", call_Negate, "Image Negate(Image A)\n\tReturns the inverted image A"},
    {"newimage", call_createimage,
     "Image NewImage(string title,number width,number height)\nReturns a New Image of specified name and d"
     "imensions and optionally assigned to the image expression"},
    {"newimage", call_createimage,
     "Image NewImage(number width,number height [,ImageExpresssion])\nReturns a New Image of specified dim"
     "ensions and optionally assigned to the image expression"},
    {"oversample", call_Oversample,
     "Image OverSample(number factor)\n\tReturns a new Image which is a oversampled ( x factor) version of"
     " original"},
    {"pad", call_Pad,
     "image pad(image source, number width,number eight) - returns an image of size width by height where "
     "source is padded out with 0"},
    {"phaseplate", call_PhasePlate, " Image  PhasePlate()"},
    {"print", call_print,
     "void Print(string...)\n\tWrites a string to the log window. Nunbers are converted to strings\n\tExample "
     "Print(\"Value of x = \"+x)\n\tEach Print statement gets a linefeed"},
    {"realimage", call_RealImage,
     "Image RealImage(string title,number bytes (only 4 supported) number width,number height)\nImage Real"
     "Image(number width,number height)"},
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
    {"scale", call_Scale,
     " Scale(Image theImage, number percX, number percY)\n\tScales the image by percX and percY (percentag"
     "e)"},
    {"setcalibration", call_setcalibration,
     "SetCalibration(number calibration)\n\tSets the numeric value of the image calibration"},
    {"setcalibrationunit", call_setcalibrationunit, "SetCalibrationUnit()"},
    {"setclut", call_setclut,
     "SetCLUT(Image img, Image lut(256,3)) - Sets the color lookup table in img from the red,green and blu"
     "e entries in lut"},
    {"setcolorlookuptable", call_setclut,
     "SetColorLookupTable(Image img, Image lut(256,3)) - Sets the color lookup table in img from the red,g"
     "reen and blue entries in lut"},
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
    {"settableentry", call_SetTableEntry,
     "void SetTableEntry(Image theTable, number row, number col, number value)\n\tSets the table entry at "
     "(row,col) to value"},
    {"setunitstring", call_SetUnitString, "SetUnitString()"},
    {"setwindowposition", call_setwindowposition, "SetWindowPosition(image, number left, number right)"},
    {"setwindowsize", call_setwindowsize, "SetWindowSize(image, width,height)"},
    {"setzoom", call_setmagnification, "SetZoom(image, zoomFactor)"},
    {"sigma", call_Sigma, "number Sigma(Image theImage)\n\tReturns the standard deviation value of an image"},
    {"solveaxequalb", call_SolveAXequalB,
     "Vector SolveAXequalB(Matrix A, Vector B)\n\tReturns the solution to the equation Ax = b, where A is "
     "a matrix and x and b are vectors"},
    {"spiral", call_Spiral, "image Spiral(number radius)"},
    {"stdv", call_Sigma, "Stdv(Image theImage)\n\tReturns the standard deviation value of an image"},
    {"starttimer", call_startTimer,
     "void startTimer()\n\tStarts a timer. The elapsed time is returned when StopTimer() is called"},
    {"stoptimer", call_stopTimer, "number stopTimer()\n\tReturns the amount of time in millisec since StartTimer() was called"},
    {"sum", call_Sum, "number Sum(Image theImage)\n\tReturns the sum of the pixel values in an image"},
    {"transpose", call_matrixtranspose,
     "Matrix Transpose(Matrix)\nvoid Transpose(Matrix m)\n\tReturns the transpose of a Matrix"},
    {"transposematrix", call_matrixtranspose,
     "Matrix TransposeMatrix(Matrix)\nvoid MatrixTranspose(Matrix i1,Matrix result)\n\tDoes a matrix transpose of a Matrix"},
    {"variance", call_Variance,
     "number Variance(Image theImage)\n\tReturns the Variance (Standard-deviation-squared) of an image"},
    {"vectorlength", call_VectorLength,
     "number VectorLength(Image theImage)\n\tReturns the square-root of the sum of the square of the pixel"
     " values in an image"},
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
