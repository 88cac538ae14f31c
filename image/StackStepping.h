#pragma once
// Stepping a stack in the window that shows it. A stack's images are
// separate image objects; its window shows one of them. Moving the stack to
// another position makes that image the one the window shows, in the same
// place and at the same magnification, so that the window, its read-outs
// and its listeners follow the stack.

class QString;
class TImage;
class TImageStack;

// Moves the stack of shown (a stack member, kind stkI) to position (counted
// from 0; outside the stack: nothing) and, when shown sits in a window that
// hosts one image, shows the stack's current image there instead. Returns
// the image now shown (shown itself when nothing changed), or null when
// shown is not a stack member.
TImage* ShowStackImageAt(TImage* shown, int position);

// The position one step on from shown's (step +1 or -1), wrapping at the
// ends of its stack; -1 when shown is not a stack member.
int SteppedStackPosition(const TImage* shown, int step);

// Names a new stack and shows it at its first image in a window of its own;
// a stack without images is deleted. False when there was nothing to show.
bool DisplayNewStack(TImageStack* stack, const QString& name);
