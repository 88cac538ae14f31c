#pragma once
// The minimum and maximum of an image's pixels over a rectangle (pixels:
// left, top, right, bottom; null for the whole image), as the statistics
// builtins take them; the array's cached statistics are used as they are.

class TImage;
struct TRect;

float ImageMinInRect(TImage* image, TRect* rect);
float ImageMaxInRect(TImage* image, TRect* rect);
