#pragma once
// Copies of the linear-algebra objects that script values hold, and the
// shown-in-a-window tests of volumes and stacks (TVariable.cpp).

class Vector;
class Matrix;
class TImage3D;
class TImageStack;

namespace scriptValueHelpers {
Vector* CopyVector(const Vector* source);
Matrix* CopyMatrix(const Matrix* source);
bool VolumeIsShown(const TImage3D* volume);
bool StackIsShown(const TImageStack* stack);
}  // namespace scriptValueHelpers
