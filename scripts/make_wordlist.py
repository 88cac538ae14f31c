#!/usr/bin/python3
"""Writes the script editor's completion word list, resources/wordlist.txt.

Every distinct builtin name of the documented table (tests/script/
builtin_rows.txt) except a few that completion should not offer, and the
names of the member functions, types, keywords and implicit variables
below; one word per line, CRLF line ends, in case-insensitive order. Run it
again after changing the lists:

    /usr/bin/python3 scripts/make_wordlist.py
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# Builtins left out of the completion list.
LEFT_OUT = {
    "ac", "arraymemory", "besseli", "besselj", "besselk", "cc", "cd", "getmacaddress", "imagememory", "pad",
    "pi", "plot", "random2dgaussiandisplacement", "random3dgaussiandisplacement", "randompixel",
}

EXTRA = """
addimage, addRefinementArea, adjustangle, angle, aperture, apertureh, aperturek,
applymasksfromimage, beginfill, besselI, besselJ, besselK, bgs, break, butterworth,
calculate3dpotential, calculateall, chi, cmplx, cmsq, cols, compleximage, compleximage3d,
complexnumber, continue, converttorealspacestorage, converttoreciprocalspacestorage, copyobjects,
create, createfrequencyimage, createhkltable, cs5, ctf, delta, depth, displaychi, displayctf,
displayexitwave, displayexitwavemodulus, displayexitwavephase, displayimage, displaylensfunction,
displayneighbors, displaypotential, disturb, divergence, edit, endfill, exitwave, fft2, file,
fillfromprojection, focus, focusspread, for, geta, getalpha, getaperture, getapertureangle,
getaperturecenter, getaperturecenterhk, getapertureh, getaperturek, getatomposition, getb,
getbeamtilt, getbeamtilthk, getbeta, getc, getcalibrationx, getcalibrationy, getcoma, getcs, getcs5,
getdelta, getdeltafocus, getdeltathickness, getdivergence, getendfocus, getendthickness,
getexitwave, getexitwavemodulus, getexitwavephase, getfocus, getfocusspread,
getfractionalatomposition, getgamma, getgmax, getimage, getinneraperture, getinnerapertureangle,
getmicroscope, getnumatoms, getnumberofexitwaves, getnumberofimages, getnumberofpotentials,
getopticaxis, getopticaxishk, getouteraperture, getouterapertureangle, getphaseplaterad1,
getphaseplaterad2, getphaseshift, getphaseshiftrad1, getphaseshiftrad2, getpotential, getscalex,
getscaley, getstartfocus, getstartthickness, getthickness, gettilt, gettiltangle, gettiltdirection,
gettilth, gettilthk, gettiltk, getunitcella, getunitcellalpha, getunitcellb, getunitcellbeta,
getunitcellc, getunitcellgamma, getvibration, getvibrationx, getvibrationy, getvoltage, getvoxel,
height, horizontal, icol, idepth, ifft2, iheight, imag, image, image3d, imagestack, inneraperture,
inverse, invertpalette, iphi, iplane, iradius, irow, itheta, iwidth, length, lennardjonespotential,
lens, lensfunction, loadexitwave, loadexitwavemodulus, loadexitwavephase, loadimage, loadpotential,
magnify, mask, matrix, microscope, modsq, modulussq, moveatom, number, opticaxis, opticaxishk,
optimizelennardjones, optimizetersoff, outeraperture, padwithmean, padwithzero, pasteobjects,
phasegrating, phaseplaterad1, phaseplaterad2, phaseshift, pixel, potential, printatominfo,
printneighborinfo, propagator, rccd, rotatex, rotatey, rotatez, rows, run, save, saveasimageseries,
saveasmovie, selectallobjects, set, set2foldastigmatism, set3foldastigmatism, setaperture,
setapertureangle, setaperturecenter, setaperturecenterhk, setapertureh, setaperturehk, setaperturek,
setatomdebyewallerfactor, setatommeansquaredisplacement, setatomoccupancy, setatomposition,
setbeamtilt, setbeamtilthk, setblackwhite, setbondlength, setcoma, setcomparisonmethod,
setcomparisonobject, setcs, setcs5, setdelta, setdeltafocus, setdeltatemperature, setdeltathickness,
setdivergence, setendfocus, setendtemperature, setendthickness, setexitwave, setfocus,
setfocusspread, setfractionalatomposition, setgamma, setgmax, setimage, setimagearea,
setimagesampling, setimagesize, setimagespace, setinneraperture, setinnerapertureangle,
setmaxdisplacement, setmicroscope, setopticaxis, setopticaxishk, setouteraperture,
setouterapertureangle, setphaseplaterad1, setphaseplaterad2, setphaseshift, setphaseshiftrad1,
setphaseshiftrad2, setpotential, setrefinementarea, setrefinementparameters, setstartfocus,
setstarttemperature, setstartthickness, setthickness, settilt, settiltangle, settiltdirection,
settilth, settilthk, settiltk, setunitcella, setunitcellalpha, setunitcellb, setunitcellbeta,
setunitcellc, setunitcellgamma, setvibration, setvibrationx, setvibrationy, setvoltage, setvoxel,
setzoneaxis, sfft, showexitwave, showexitwavemodulus, showexitwavephase, showfinalimage,
showfinalstructure, showpotential, simulation, size, sort, structurerefactor, structurerefinement,
tersoff, tersoffpotential, thf, thickness, threefoldastigmatism, thresholdFilter,
twofoldastigmatism, update, vector, vertical, vibration, vibrationx, vibrationy, voltage,
wavelength, while, width, wilsonfilter
"""


def words():
    with open(os.path.join(ROOT, "tests", "script", "builtin_rows.txt")) as f:
        builtins = {line.strip() for line in f if line.strip()}
    extra = [w.strip() for w in EXTRA.replace("\n", " ").split(",") if w.strip()]
    chosen = sorted(builtins - LEFT_OUT) + extra
    assert len(chosen) == len(set(chosen)), "a word stands twice"
    return sorted(chosen, key=lambda w: (w.lower(), w))


def main():
    out = os.path.join(ROOT, "resources", "wordlist.txt")
    with open(out, "wb") as f:
        for w in words():
            f.write(w.encode("ascii") + b"\r\n")


if __name__ == "__main__":
    main()
