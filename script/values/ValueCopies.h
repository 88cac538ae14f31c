#pragma once
// Copies of the linear-algebra objects that script values hold, and the
// shown-in-a-window tests of volumes and stacks (TVariable.cpp), and the
// image of a script array (TVariableAssignment.cpp).

class Vector;
class Matrix;
class TImage3D;
class TImageStack;
class TImage;
class TScriptArray;

namespace scriptValueHelpers {
Vector* CopyVector(const Vector* source);
Matrix* CopyMatrix(const Matrix* source);
bool VolumeIsShown(const TImage3D* volume);
bool StackIsShown(const TImageStack* stack);
}  // namespace scriptValueHelpers

namespace scriptAssignment {
// A new one-row image of a script array of numbers, named "untitled"
// (TVariableAssignment.cpp); other arrays are refused with "Cannot create an
// Image from non-number data array".
TImage* ImageFromScriptArray(const TScriptArray* array);
}  // namespace scriptAssignment
