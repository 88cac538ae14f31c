#include "script/builtins/BuiltinTable.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "script/builtins/Handlers.h"

// One row per callable name, in the documented order; builtins that are
// still to come take their places in this order.
const TBuiltinRow intern_func[] = {
    {"backproject", call_Backproject, "Image BackProject(string filename,number imageSize)"},
    {"fft", call_fft, "Image FFT(Image theImage)\n\tReturns the Fourier Transform of theImage\n\tNo restrictions on dimensions are imposed"},
    {"filtersinogram", call_FilterSinogram, "Image FilterSinogram(Image sinogram [,number filter=0-sync,1=cosine])\n\tReturns the Filtered Sinogram padded out to powers of 2\n\tFilter = |f| * sinc() or |f| * cosine"},
    {"ifft", call_ifft, "Image IFFT(Image theImage)\n\tReturns the InverseFourier Transform of theImage\n\tNo restrictions on dimensions are imposed"},
    {"iradon", call_InverseRadon, "image IRadon(Image img, number imageSize [, number anglesAreHorizontal=1])"},
    {"negate", call_Negate, "Image Negate(Image A)\n\tReturns the inverted image A"},
    {"print", call_print,
     "void Print(string...)\n\tWrites a string to the log window. Nunbers are converted to strings\n\tExample "
     "Print(\"Value of x = \"+x)\n\tEach Print statement gets a linefeed"},
    {"radon", call_Radon, "image Radon(Image image [,number numProjections=180 [,bool thetaIsXaxis=TRUE]])"},
    {"radon1", call_Radon1, "image Radon1(Image image, number angle (degrees))"},
    {"realfft", call_fft, "Image RealFFT()\n\tEquivalent to FFT(Image theImage)\n\tProvides compatibility with Digital Micrograph. Packed Complex FFT is not supported by Quorin"},
    {"result", call_result, "void Result(string...)\n\tEquivalent to Print, but without an automatic linefeed: See Print"},
    {"setname", call_SetName, "void SetName(Image theImage,String name)\n\tSets the name of the image"},
    {"sinogram", call_sinogram, "image Sinogram(string filename)"},
    {"starttimer", call_startTimer,
     "void startTimer()\n\tStarts a timer. The elapsed time is returned when StopTimer() is called"},
    {"stoptimer", call_stopTimer, "number stopTimer()\n\tReturns the amount of time in millisec since StartTimer() was called"},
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
