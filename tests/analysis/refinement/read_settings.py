#!/usr/bin/env python3
"""Reads a refinement settings file by its layout, independently of the
program: every line is checked for its keys, the tab-and-blank separators
and the value forms (six significant digits, the two-character hexadecimal
refinement flag), and the repeated blocks are read by their counts. Prints
one "key value" line per item; exits 1 with the reason on a layout fault."""
import re
import sys

lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
if lines[-1] != "":
    sys.exit("no final line feed")
lines = lines[:-1]
pos = 0
out = []

NUMBER = re.compile(r"^-?(\d+(\.\d+)?(e[+-]\d\d)?)$")


def six_digits(text):
    if not NUMBER.match(text):
        sys.exit("not a number: %r" % text)
    value = float(text)
    if text != "%g" % value:
        sys.exit("not written with six significant digits: %r" % text)
    return text


def line(*keys, hexflag=False, rect=False):
    global pos
    text = lines[pos]
    pos += 1
    if rect:
        key = keys[0]
        if not text.startswith(key + ": "):
            sys.exit("line %d: expected %s" % (pos, key))
        values = text[len(key) + 2:].split("\t")
        if len(values) != 4:
            sys.exit("line %d: a rectangle of four values" % pos)
        out.append("%s %s" % (key, " ".join(six_digits(v) for v in values)))
        return
    items = text.split("\t ")
    if items and items[0].startswith("\t"):
        items[0] = items[0].lstrip("\t")
        if items[0].startswith(" "):
            items[0] = items[0][1:]
        else:
            sys.exit("line %d: a tab and a blank before the key" % pos)
    if items[0] == "":
        items = items[1:]
    if len(items) != len(keys):
        sys.exit("line %d: %d items, expected %d: %r" % (pos, len(items), len(keys), text))
    values = []
    for item, key in zip(items, keys):
        item = item.rstrip("\t")
        if not item.startswith(key + ": "):
            sys.exit("line %d: expected key %s in %r" % (pos, key, item))
        value = item[len(key) + 2:]
        if key == "refinementFlag":
            if len(value) != 2 or not re.match(r"^[ 0-9a-f][0-9a-f]$", value):
                sys.exit("line %d: flag %r" % (pos, value))
            value = str(int(value, 16))
        out.append("%s %s" % (key, value))
        values.append(value)
    return values


path = lines[pos]
pos += 1
if not path.startswith("mStructureFileName: "):
    sys.exit("first line")
out.append("mStructureFileName " + path[len("mStructureFileName: "):])
line("mUseTershoffPotential", "mSparseImage", "mSmoothImage")
line("mUseLocalImageMatch", "mUseStartingSparseImage", "mRecalculateSparseImage")
for v in line("electronCount", "mLocalAreaSide", "mFrequencyCutoff"):
    six_digits(v)
n = int(line("mChemicalBondData.numberOfBonds")[0])
for _ in range(n):
    for key in ("typeAtom1", "typeAtom2", "optimumDistance", "weight", "use3Ddistance", "isActive"):
        line(key)
line("mActiveBondStrengths", "mCalculateBondStrengths")
m = int(line("mNumActiveElements")[0])
for _ in range(m):
    line("mActiveElementNumber")
for key in ("imageComparisonType", "fittingMethod", "complexFittingMethod", "groupCloseAtoms", "groupAtomsWithin",
            "maxAmplitude", "useActiveRect"):
    line(key)
line("activeRect", rect=True)
line("mComparisonRect", rect=True)
g = int(line("mRefinementList.numGroups")[0])
for _ in range(g):
    k = int(line("numInGroup")[0])
    for _ in range(k):
        text = lines[pos]
        if not text.startswith("\t\t atomIndex: "):
            sys.exit("line %d: two tabs and a blank before atomIndex" % (pos + 1))
        lines[pos] = text[1:]
        line("atomIndex", "refinementFlag")
q = int(line("mBondStrengthList.count")[0])
for _ in range(q):
    for key in ("set", "active", "firstAtomNdx", "secondAtomNdx", "maxBondLength", "valenceSum",
                "bondValenceBParameter", "weight"):
        line(key)
for key in ("mRefineAllAtoms", "mShowFinalStructure", "mIncludeImageComparison", "mIncludeBondDistances",
            "mIncludeBondValenceSum", "mCalculateBondStrengths", "mUseSymmetryElements", "mModifyOneByOne",
            "mRunEnergyMinimization", "mImageComparisonWeight", "mMaxAllowedChangeInBondValenceSum",
            "mMaxAllowedChangeInTershoffPotential", "mMaxAllowedChangeInLenardJonesPotential",
            "mMaxAllowedChangeInPairPotential", "mCutoffImageMatchingEnergy", "mRunMolecularEnergyMinimization",
            "mNumMaximumCycles", "mNumAlowedSuccessiveIncreaseInRunningAverage", "mStartingForceConstant",
            "mDeltaForceConstant", "mDeltaForceCycleIncrease", "mBondingPotentialType", "mTimeBetweenFrames",
            "maxBondEnergyChange", "keepAtLeastOneBond", "numBondsToMaintain", "maxBondDistance",
            "useRefineTagGroups"):
    line(key)
if pos != len(lines):
    sys.exit("%d lines after the last item" % (len(lines) - pos))
print("\n".join(out))
