// The Image3D class of scripts, run headless: voxel reads and writes against
// numpy (make_image3d_references.py writes image3d_references.txt), the
// voxel-wise and Fourier members, sections, peaks, the refusals, and saving
// read back with mrcfile.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/script/ScriptHarness.h"

namespace {

// The 6 x 5 x 7 volume of the references, v, with f(x, y, z) in every voxel.
const char* const kFilledVolume =
    "image3d v(6, 5, 7); number x; number y; number z;\n"
    "for (z = 0; z < 7; z++) for (y = 0; y < 5; y++) for (x = 0; x < 6; x++)\n"
    "  v[x, y, z] = 0.5 * x * x + 3 * y - 0.25 * z * z + 0.1 * x * y * z;\n";

TEST(ScriptImage3DObject, VoxelReadsInterpolateAndWritesShareByTrilinearWeights) {
  const auto refs = ReadReferenceFile("tests/script/image3d_references.txt");
  ASSERT_EQ(refs.count("set_fraction"), 1u) << "image3d_references.txt missing";
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(std::string(kFilledVolume) +
                                        "number a = v.getvoxel(1.5, 2, 3); number b = v.GetVoxel(1.25, 2.5, 3.75);\n"
                                        "compleximage3d c = complex(v, v * 2); cmplx w = c.getvoxel(1.5, 2, 3);\n"
                                        "image3d whole = v; whole.setvoxel(3, 4, 5, 7);\n"
                                        "image3d half = v; half.setvoxel(3, 4, 5.5, 8);\n"
                                        "image3d eight = v; eight.setvoxel(1.5, 2.25, 3.75, 8);\n"
                                        "cmplx s; s.set(1, -2); c.setvoxel(0, 1, 2, s); cmplx back = c.getvoxel(0, 1, 2);\n");
  ASSERT_TRUE(r.ok) << r.messages.join(" | ").toStdString();
  EXPECT_NEAR(r["a"].re, refs.at("getvoxel_a")[0], 1e-4);
  EXPECT_NEAR(r["b"].re, refs.at("getvoxel_b")[0], 1e-4);
  // A complex volume reads the voxel at the truncated position: f(1, 2, 3).
  EXPECT_NEAR(r["w"].re, 4.85, 1e-4);
  EXPECT_NEAR(r["w"].im, 9.7, 1e-4);
  EXPECT_EQ(r["back"].re, 1.0f);
  EXPECT_EQ(r["back"].im, -2.0f);
  for (const char* name : {"whole", "half", "eight"}) {
    const std::vector<double>& expected =
        refs.at(std::string(name) == "whole" ? "set_whole" : std::string(name) == "half" ? "set_half_z" : "set_fraction");
    const std::vector<float>& voxels = r[name].pixels;
    ASSERT_EQ(voxels.size(), expected.size()) << name;
    for (size_t i = 0; i < voxels.size(); ++i)
      ASSERT_NEAR(voxels[i], expected[i], 1e-4) << name << " voxel " << i << " (x " << i % 6 << ", y " << i / 6 % 5
                                                 << ", z " << i / 30 << ")";
  }
}

struct Image3DCase {
  const char* what;
  const char* script;
  // Variables ("name=text") or "!message".
  const char* expected;
};

const Image3DCase kMemberCases[] = {
    {"exp1 is exp(v) - 1", "image3d v(2, 2, 2, 0.5); v.exp1(); number p = v.getvoxel(1, 1, 1);", "p=0.648721"},
    {"log1 is log(v + 1)", "image3d v(2, 2, 2, 1); v.log1(); number p = v.getvoxel(0, 1, 1);", "p=0.693147"},
    {"exp1 then log1 give the volume back", "image3d v(3, 2, 2, 0.25); v.EXP1(); v.log1(); number p = v.getvoxel(2, 1, 1);",
     "p=0.250000"},
    {"pow, floor and ceiling", "image3d v(2, 2, 2, 3); v.pow(2); number a = v.getvoxel(0, 0, 0); v.floor(10); "
     "number b = v.getvoxel(0, 0, 0); v.ceiling(4); number c = v.getvoxel(1, 1, 1);", "a=9;b=10;c=4"},
    {"sizes and calibration", "image3d v(5, 4, 3); number w; number h; number d; v.getsize(w, h, d); "
     "number dw = v.depth(); number dx; v.getcalibration(dx);", "w=5;h=4;d=3;dw=3;dx=1"},
    {"max writes x and y but not z", "image3d v(4, 4, 3); v[2, 1, 2] = 9; number x = -1; number y = -1; number z = -1; "
     "number m = v.max(x, y);", "m=9;x=2;y=1;z=-1"},
    {"min with three variables", "image3d v(4, 4, 3, 1); v[3, 2, 1] = -4; number x; number y; number z; "
     "number m = v.min(x, y, z);", "m=-4;x=3;y=2;z=1"},
    {"getname gives the name, setname renames", "image3d v(2, 2, 2); string a = v.getname(); v.setname(\"Tomogram\"); "
     "string b; v.getname(b);", "a=v;b=Tomogram"},
    {"clip does nothing", "image3d v(2, 2, 2, 5); v.clip(0, 1); number p = v.getvoxel(1, 1, 1);", "p=5"},
    {"a section out and back in", "image3d v(3, 2, 4); v[1, 1, 2] = 6; image s = v.getimage(2); number p = s[1, 1]; "
     "s = s * 2; v.setimage(s, 0); number q = v.getvoxel(1, 1, 0); image m = v.average(); number a = m[1, 1];",
     "p=6;q=12;a=4.5000"},
    {"peaks in and out", "image3d v(8, 8, 8); number had = v.haspeaklist(); image p(4, 2); p[0, 0] = 1; p[1, 0] = 2; "
     "p[2, 0] = 3; p[3, 0] = 9; p[0, 1] = 4; p[3, 1] = 5; v.setpeaklist(p); number has = v.haspeaklist(); "
     "image q = v.getpeaklist(); number n = q.height(); number z0 = q[2, 0]; number v1 = q[3, 1];",
     "had=0;has=1;n=2;z0=3;v1=5"},
    {"repeat tiles the volume", "image3d v(2, 3, 1); v[1, 2, 0] = 7; v.repeat(2, 1, 3); number w = v.width(); "
     "number d = v.depth(); number p = v.getvoxel(3, 2, 2);", "w=4;d=3;p=7"},
};

const Image3DCase kRefusalCases[] = {
    {"a coordinate outside", "image3d v(6, 5, 7); number p = v.getvoxel(-1, 0, 0);",
     "!Error: Voxel out of range. [-1, 0, 0] not within [5, 4, 6]"},
    {"z at the depth", "image3d v(6, 5, 7); v.setvoxel(0, 0, 7, 1);",
     "!Error: Voxel out of range. [0, 0, 7] not within [5, 4, 6]"},
    {"two coordinates", "image3d v(2, 2, 2); number p = v.getvoxel(0, 0);",
     "!Error: Number of arguments to GetVoxel must be 3"},
    {"a text coordinate", "image3d v(2, 2, 2); number p = v.getvoxel(\"a\", 0, 0);",
     "!Error: First, second and third argument to GetVoxel must be a number"},
    {"setvoxel without a value", "image3d v(2, 2, 2); v.setvoxel(0, 0, 0);",
     "!Error: Number of arguments to SetVoxel must be 4"},
    {"the section at the depth", "image3d v(3, 2, 4); image s = v.getimage(4);",
     "!Error: Position of image to retrieve is out of range [0 - 3]"},
    {"a low-pass radius that is no number", "image3d v(4, 4, 4); v.lowpassfilter(sqrt(-1));",
     "!Error: LowpassFilter: nan is not a valid width"},
    {"a high-pass radius of 0", "image3d v(4, 4, 4); v.highpassfilter(0);",
     "!Error: HighpassFilter: 0 is not a valid width"},
    {"a complex image into a section", "image3d v(3, 2, 4); compleximage c(3, 2); v.setimage(c, 0);",
     "!Error: Image does not exist"},
    {"an image of another size into a section", "image3d v(3, 2, 4); image s(2, 2); v.setimage(s, 0);",
     "!Error: Images need to have the same dimensions"},
    {"a section position outside", "image3d v(3, 2, 4); image s(3, 2); v.setimage(s, -1);",
     "!Error: Position of image to set is out of range [0 - 3]"},
    {"setname of a number", "image3d v(2, 2, 2); v.setname(3);", "!Error: Argument to SetName must be a string"},
    {"setpeaklist of a number", "image3d v(2, 2, 2); v.setpeaklist(3);",
     "!Error: SetPeakList takes an Image 4 x numpeaks as an argument"},
    {"setpeaklist of a narrow image", "image3d v(2, 2, 2); image p(3, 2); v.setpeaklist(p);",
     "!Error: SetPeakList takes an Image 4 x numpeaks as an argument"},
    {"no peak list", "image3d v(2, 2, 2); image p = v.getpeaklist();", "!Error: The Image has no peak list"},
    {"pow without its power", "image3d v(2, 2, 2); v.pow();", "!Error: Wrong number of arguments to 'pow(number power)'"},
    {"save with two arguments", "image3d v(2, 2, 2); v.save(\"a\", \"b\");",
     "!Error: Argument to Save is either none or a filename"},
    {"save to a number", "image3d v(2, 2, 2); v.save(3);", "!Error: Argument to Save must be a string"},
    {"a projection that is no image", "image3d v(4, 4, 4); number p = 2; v.beginfill(); v.fillfromprojection(p, 0);",
     "!Error: The image p does not exist"},
    {"an unknown member", "image3d v(2, 2, 2); v.blur();", "!Error: blur is not a member function of class Image3D"},
    {"a variable without a volume", "image3d v; v.fft();", "!Error: The 3D image v does not exist"},
};

TEST(ScriptImage3DObject, MembersTransformQueryAndExchangeSections) {
  for (const Image3DCase& c : kMemberCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

TEST(ScriptImage3DObject, RefusedCallsEndTheScriptWithTheirMessage) {
  for (const Image3DCase& c : kRefusalCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

TEST(ScriptImage3DObject, InverseTransformKeepsComplexOnlyForOneTrueArgument) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(std::string(kFilledVolume) +
                                        "image3d a = v; a.fft(); number fc = a.iscomplex();\n"
                                        "image3d b = a; image3d c = a; a.ifft(0); b.ifft(1); c.ifft(1, 1);\n"
                                        "image3d s = v; s.fft2(); s.ifft2();\n");
  ASSERT_TRUE(r.ok) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["fc"].re, 1.0f);
  EXPECT_FALSE(r["a"].complex);
  EXPECT_TRUE(r["b"].complex);
  EXPECT_FALSE(r["c"].complex);
  EXPECT_FALSE(r["s"].complex);
  // The round trips give the volume back.
  const std::vector<float>& original = r["v"].pixels;
  for (const char* name : {"a", "c", "s"}) {
    const std::vector<float>& back = r[name].pixels;
    ASSERT_EQ(back.size(), original.size()) << name;
    for (size_t i = 0; i < back.size(); ++i) ASSERT_NEAR(back[i], original[i], 1e-3) << name << " voxel " << i;
  }
  const std::vector<float>& kept = r["b"].pixels;
  ASSERT_EQ(kept.size(), 2 * original.size());
  for (size_t i = 0; i < original.size(); ++i) {
    ASSERT_NEAR(kept[2 * i], original[i], 1e-3) << i;
    ASSERT_NEAR(kept[2 * i + 1], 0.0, 1e-3) << i;
  }
}

TEST(ScriptImage3DObject, SaveWritesAnMRCVolumeThatMrcfileReads) {
  TemporaryScriptFolder folder;
  ScriptHarness harness;  // answers the dialog with a cancel
  const ScriptRunResult r = harness.Run(std::string(kFilledVolume) +
                                        "v.save(\"volume.mrc\"); v.setname(\"Tomo\"); v.save();\n");
  ASSERT_TRUE(r.ok) << r.messages.join(" | ").toStdString();
  // The dialog proposes the name in the script folder; cancelled, it writes nothing.
  EXPECT_EQ(r.proposedSaveNames, QStringList{folder.filePath("Tomo.mrc")});
  EXPECT_FALSE(QFile::exists(folder.filePath("Tomo.mrc")));
  QJsonArray values;
  for (float voxel : r["v"].pixels) values.append(double(voxel));
  ASSERT_EQ(values.size(), 6 * 5 * 7);
  CheckSavedImagesWithPython(folder.filePath("checks.json"),
                             QJsonArray{QJsonObject{{"path", folder.filePath("volume.mrc")},
                                                    {"reader", "mrc"},
                                                    {"width", 6},
                                                    {"height", 5 * 7},
                                                    {"values", values},
                                                    {"tolerance", 1e-5}}});
}

}  // namespace
