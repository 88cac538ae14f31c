#pragma once
// The new image or volume a builtin returns in place of its argument: a
// complete copy that ret_value owns from the start (so that a later error
// leaves nothing unowned), which the builtin then changes. The argument is
// only read.

class TImage;
class TImage3D;
class TVariable;

// The kind code of an argument as the caller wrote it: the kind of the
// caller's variable for a plain variable name (reading a variable gives an
// INT as a number and a complex image as an image), else the value's own.
int ArgumentKind(TVariable& argument);

// The copy of the argument's image, ret_value of kind IMAGE. An argument
// without an image ends the run with missing ("%s" the argument's name). A
// private copy the argument already holds is taken over instead of copied.
TImage* ImageResultCopy(TVariable& argument, const char* missing = "The Image %s does not exist");
// The copy of the argument's volume, ret_value of kind IMAGE3D; "Unable to
// create a new 3D Image" when it cannot be made.
TImage3D* VolumeResultCopy(TVariable& argument, const char* missing = "The 3D Image %s does not exist");
// A new real image of the other's size, every pixel the number (angle 90).
TImage* ConstantImageLike(const TImage& other, float value);
// A new real volume of the other's size, every voxel the number.
TImage3D* ConstantVolumeLike(const TImage3D& other, float value);
