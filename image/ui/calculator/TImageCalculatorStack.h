#pragma once
// The operand stack of the reverse-Polish calculator: five levels, x (0) on
// top, numbers and images mixed; each level owns its element. Level 0 always
// holds an element and the occupied levels are contiguous from it. A
// two-operand operation combines y and x, leaves the result at y and drops x,
// so the result becomes the new x. Two images of different sizes are refused
// with a message before anything changes; missing or unsuitable operands
// leave the stack as it was without a message.
//
// Interface thread only.

class TImage;
class TImageCalculatorStackElement;

class TImageCalculatorStack {
public:
  static constexpr int kDepth = 5;

  // x is a fresh zero, the other levels empty.
  TImageCalculatorStack();
  ~TImageCalculatorStack();
  TImageCalculatorStack(const TImageCalculatorStack&) = delete;
  TImageCalculatorStack& operator=(const TImageCalculatorStack&) = delete;

  // Frees level 4 and moves levels 0..3 down. With duplicate, x receives a
  // copy of the new y; without, x is left null for the caller, who must put
  // a new element there (Put) before anything else uses the stack.
  void Push(bool duplicate);
  // Frees x and moves the other levels up; an empty x becomes a fresh zero.
  void Pop();
  // Rotates the occupied levels: y becomes x and the old x goes last.
  void Roll();
  // Exchanges x and y when y is occupied.
  void Swap();
  // Frees every level and puts a fresh zero at x.
  void clear();

  // ---- operations of two levels ----
  void Add();
  void Subtract();
  void Multiply();
  void Divide();
  // x to the power y, and x to the power 1/y.
  void x_pow_y();
  void x_root_y();
  // An image at y limited to at most x, or raised to at least x (a number).
  void ceiling();
  void floor();
  // The image at y takes x's value (an image's pixels, or a number everywhere).
  void equalX();
  // The image at level 2 becomes the complex image x + iy.
  void equalXiY();
  // The complex images x + iy and x·e^(iy) (x and y images).
  void XiY();
  void XexpIY();

  TImageCalculatorStackElement* Level(int i) const { return i >= 0 && i < kDepth ? mLevel[i] : nullptr; }
  // Replaces the element of a level (the old one is freed unless it is the
  // same, or still held by another level).
  void Put(int i, TImageCalculatorStackElement* element);
  // Number of occupied levels.
  int Depth() const;

  TImageCalculatorStackElement* mLevel[kDepth] = {};

private:
  enum class Arithmetic { Add, Subtract, Multiply, Divide };
  void arithmetic(Arithmetic op);
  // Frees x and moves the rest up (the drop after a two-level operation).
  void dropX();
};

// True when both images have the same width and height; otherwise shows
// "Images don't have the same dimensions".
bool CalculatorImagesMatch(const TImage* a, const TImage* b);
