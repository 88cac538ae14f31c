#include "tests/image/ui/calculator/CalculatorTestSupport.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/ui/calculator/TImageCalculatorStack.h"
#include "image/ui/calculator/TImageCalculatorStackElement.h"
#include "tests/support/TestPaths.h"

TImage* ImageOf(int width, int height, const std::vector<float>& pixels, const char* name) {
  auto* image = new TImage(width, height, pixels.data(), 90.0f, FloatData);
  image->SetName(name);
  return image;
}

std::vector<float> RealPixels(const TImage* image) {
  const TArray* a = image->GetArray();
  if (a->isComplex) ADD_FAILURE() << "complex image where a real one was expected";
  return std::vector<float>(a->data, a->data + a->count);
}

std::vector<std::complex<float>> ComplexPixels(const TImage* image) {
  const TArray* a = image->GetArray();
  std::vector<std::complex<float>> out;
  for (int i = 0; i < a->count; ++i)
    out.emplace_back(a->isComplex ? std::complex<float>(a->data[2 * i], a->data[2 * i + 1])
                                  : std::complex<float>(a->data[i], 0.0f));
  return out;
}

TImageCalculatorStackElement* NumberElement(double value) {
  auto* e = new TImageCalculatorStackElement();
  e->SetNumber(value);
  return e;
}

TImageCalculatorStackElement* ImageElement(TImage* image, const char* name) {
  return new TImageCalculatorStackElement(image, name, 0);
}

void FillStack(TImageCalculatorStack& stack, const std::vector<TImageCalculatorStackElement*>& fromX) {
  stack.clear();
  for (int i = 0; i < TImageCalculatorStack::kDepth; ++i)
    stack.Put(i, i < int(fromX.size()) ? fromX[size_t(i)] : nullptr);
}

CalculatorReference LoadCalculatorReference(const std::string& name) {
  QFile file(SourceTreePath("tests/image/ui/calculator/calculator_references.txt"));
  CalculatorReference ref;
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "calculator_references.txt missing";
    return ref;
  }
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList fields = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (fields.size() < 4 || fields[0].toStdString() != name) continue;
    ref.width = fields[1].toInt();
    ref.height = fields[2].toInt();
    ref.complex = fields[3] == "1";
    for (int i = 4; i < fields.size(); ++i) ref.values.push_back(fields[i].toDouble());
    return ref;
  }
  ADD_FAILURE() << "no reference " << name;
  return ref;
}

TImage* ImageOfReference(const std::string& name) {
  const CalculatorReference ref = LoadCalculatorReference(name);
  std::vector<float> pixels(ref.values.begin(), ref.values.end());
  return ImageOf(ref.width, ref.height, pixels, name.c_str());
}
