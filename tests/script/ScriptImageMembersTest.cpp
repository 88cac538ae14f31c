// The Image class of scripts, run headless: dispatch and naming, values and
// pixels, processing, display settings and saving.
#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <string>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "tests/script/ScriptHarness.h"
#include "tests/script/ScriptTaggedImages.h"

namespace {

struct ImageMemberCase {
  const char* what;
  const char* script;
  // Variables ("name=text") or "!message".
  const char* expected;
};

const ImageMemberCase kDispatchCases[] = {
    {"any case reaches the member", "image a(4, 2, 3); a.SQRT(); a->Sq(); number p = a[1, 1];", "p=3"},
    {"a capitalised row is found in any case", "image a(8, 8, 1); a.thresholdfilter(); a.THRESHOLDFILTER(); number ok = 1;",
     "ok=1"},
    {"the first resize row runs", "image a(16, 8); a.resize(8, 4); number w = a.width(); number h = a.height();",
     "w=8;h=4"},
    {"objects members do nothing", "image a(4, 4); a.copyobjects(); a.pasteobjects(); a.selectallobjects(); number ok = 1;",
     "ok=1"},
    {"an unknown member", "image a(4, 4); a.Frobnicate();", "!Error: frobnicate is not a member function of class Image"},
    {"an image variable without an image", "image a; a.fft();", "!Error: The Image a does not exist"},
    {"the second shiftorigin row is never reached",
     "image a(4, 1); a[1, 0] = 5; a.shiftorigin(1, 0); number p = a[0, 0];", "p=5"},
};

const ImageMemberCase kValueCases[] = {
    {"exp1 and log1 are inverse", "image a(3, 3, 0.5); a.exp1(); a.log1(); number p = a[2, 2];", "p=0.500000"},
    {"pow needs one argument", "image a(2, 2); a.pow();", "!Error: Wrong number of arguments to 'pow(number power)'"},
    {"clip needs two", "image a(2, 2); a.clip(0);", "!Error: Wrong number of arguments to 'clip(number min,number max)'"},
    {"clip limits", "image a(2, 2, 5); a[0, 0] = -5; a.clip(-1, 2); number lo = a[0, 0]; number hi = a[1, 1];",
     "lo=-1;hi=2"},
    {"min gives its position on real data",
     "image a(5, 4, 2); a[3, 2] = -7; number x; number y; number m = a.min(x, y);", "m=-7;x=3;y=2"},
    {"max on complex data is complex and leaves the variables",
     "compleximage c(3, 3); cmplx z; z.set(4, 1); c.setpixel(1, 1, z); number x = -1; number y = -1; cmplx m = c.max(x, y);",
     "m=4, 1;x=-1;y=-1"},
    {"sum, mean and variance", "image a(4, 2, 3); a[0, 0] = 11; number s = a.sum(); number m = a.mean(); number v = a.variance();",
     "s=32;m=4;v=7"},
    {"calibration: every getcalibration name gives x",
     "image a(4, 4); a.setcalibration(0.5, 2); number y = a.getcalibrationy(); number gx; number gy;"
     " number c = a.getcalibration(gx, gy); string u = a.getcalibrationunit();",
     "y=0.500000;c=0.500000;gx=0.500000;gy=0.500000;u=nm per Pixel"},
    {"size into two variables", "image a(7, 3); number w; number h; a.getsize(w, h);", "w=7;h=3"},
    {"getsize needs variables", "image a(7, 3); a.getsize(1, 2);", "!Error: Argument arg to getsize must be a variable"},
    {"getpixel interpolates", "image a(4, 1); a[1, 0] = 2; a[2, 0] = 4; number p = a.getpixel(1.25, 0);", "p=2.5000"},
    {"getpixel left of the image names the rounded position", "image a(4, 4); number p = a.getpixel(-0.6, 0);",
     "!Error: Pixel [-1,0] is not within image"},
    {"getpixel reads no column beyond the last", "image a(4, 4); number p = a.getpixel(3.3, 0);",
     "!Error: Pixel [3,0] is not within image"},
    {"getpixel on the last column", "image a(4, 4); a[3, 2] = 9; number p = a.getpixel(3, 2);", "p=9"},
    {"setpixel on complex data stores a real part", "compleximage c(4, 4); c.setpixel(2, 2, 5); cmplx z = c[2, 2];",
     "z=5, 0"},
    {"setpixel truncates", "image a(4, 4); a.setpixel(2.9, 1.9, 5); number p = a[2, 1];", "p=5"},
    {"polar of a one-row image throws", "compleximage c(4, 1); number r = 0; try { c.polar(); r = 2; } catch { r = 1; }", "r=1"},
    {"polar of a one-row image outside try", "compleximage c(4, 1); c.polar();", "!Operation not allowed on 1-D Images"},
    {"cmsq keeps complex data with zero imaginary parts",
     "compleximage c(2, 2); cmplx z; z.set(3, 4); c.setpixel(1, 0, z); c.cmsq(); cmplx p = c[1, 0]; number k = c.iscomplex();",
     "p=25, 0;k=1"},
    {"intensity gives real data", "compleximage c(2, 2); cmplx z; z.set(3, 4); c.setpixel(1, 0, z); c.intensity(); number k = c.iscomplex();"
     " number p = c[1, 0];",
     "k=0;p=25"},
    {"names", "image a(2, 2); a.setname(\"Lattice\"); string n = a.getname();", "n=Lattice"},
};

TEST(ScriptImageMembers, DispatchValuesAndPixels) {
  for (const ImageMemberCase& c : kDispatchCases) ExpectScriptOutcome(c.what, c.script, c.expected);
  for (const ImageMemberCase& c : kValueCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

}  // namespace
