#pragma once
// Images, pixel read-outs and numpy references for the calculator tests.

#include <complex>
#include <string>
#include <vector>

class TImage;
class TImageCalculatorStack;
class TImageCalculatorStackElement;

// A float image of the given pixels (row after row).
TImage* ImageOf(int width, int height, const std::vector<float>& pixels, const char* name = "img");
// The pixels of a real image, and of a complex image as complex numbers.
std::vector<float> RealPixels(const TImage* image);
std::vector<std::complex<float>> ComplexPixels(const TImage* image);

// A number element and an image element (the element owns the image).
TImageCalculatorStackElement* NumberElement(double value);
TImageCalculatorStackElement* ImageElement(TImage* image, const char* name = "A");
// Fills the stack from x downwards (x first); the rest of the levels empty.
void FillStack(TImageCalculatorStack& stack, const std::vector<TImageCalculatorStackElement*>& fromX);

// One result of tests/image/ui/calculator/calculator_references.txt.
struct CalculatorReference {
  int width = 0, height = 0;
  bool complex = false;
  std::vector<double> values; // complex: real, imaginary pairs
};
CalculatorReference LoadCalculatorReference(const std::string& name);
// An image of a reference's pixels.
TImage* ImageOfReference(const std::string& name);
