#pragma once
// The peak files: 2-D peaks as tab-separated text ("txt"), as a structure
// text file of one copper atom per peak ("at") and as raw little-endian
// floats ("smp"); 3-D peaks as text and as structure text file; the readers
// of both text forms.
//
// Writers complete the path with the kind's extension when its suffix is
// not exactly that ("p" and "p.TXT" become "p.txt" and "p.TXT.txt"), write
// through a temporary file and say "Error writing <path>" when the file
// cannot be written whole; an existing file then stays as it was.
//
// Positions of the structure and binary kinds are taken relative to the
// selection's rectangle of the window (or image view) holding the peaks,
// else to the whole image, else to a 512 × 512 frame of calibration 1; the
// cell edges are the frame's sides times the calibration (a calibration in
// nanometres divided by 10).
//
// Readers: lines are read by ReadLine (512-byte buffer). The first line of a
// 2-D text file is a heading unless it holds three numbers; every line of
// three numbers (x, y, value; anything after them ignored) is a peak, other
// lines are skipped. Interface thread only.

#include <QString>

#include <cstdint>

#include "core/messaging/TListArray.h"

class TImage;
class TImage3D;
class TPeak3D;

enum PeakFileType : int32_t { PeakTextFile = 0, PeakStructureFile = 1, PeakBinaryFile = 2 };

// The path with the extension appended unless its suffix is exactly ext.
QString CompletePeakFilePath(const QString& path, const QString& ext);

// A new float image of three columns (x, y, value) and one row per peak, in
// file order; null when nothing was read (after "Unable to open
// file" or "Error Reading the file ..." where that is the cause). An empty
// path asks for the file.
TImage* ReadPeakListFromFile(QString path);
// The 3-D peaks of a text file (x, y, z, value) in file order; empty for a
// heading only; null when the file cannot be read.
TListArray<TPeak3D>* Read3DPeakListFromFile(QString path);

// The 3-D writers; each asks for the file. False when nothing was written.
bool Save3DPeaksAsTextFile(TImage3D* volume);
bool Save3DPeaksAsQuorinFile(TImage3D* volume);
bool SavePeaksAsStructureFile(TListArray<TPeak3D>* peaks, TImage3D* volume);
// The writers behind them, for a path given.
bool Write3DPeaksTextFile(const QString& path, TListArray<TPeak3D>* peaks);
bool Write3DPeaksStructureFile(const QString& path, TListArray<TPeak3D>* peaks, TImage3D* volume);
