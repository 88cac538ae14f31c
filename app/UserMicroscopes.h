#pragma once
// The user's stored microscopes and the default microscope, kept in the
// settings store: the array "microscopes" (one group per microscope, keys
// "mName", "mVoltage", "mCs", "mCs5", "mDelta", "mTheta", "mAperture", in kV,
// mm, mm, Å, mrad and 1/Å) and the group "defaultMicroscope" with the same
// keys. The start-up reads both; the application object writes both back
// when it goes, and the microscope browser writes them as the user edits.
// The list itself, gUserMicroscopeList, is declared with its record
// (image/microscope/TUserMicroscope.h). Interface thread only.

#include <QList>
#include <QString>

#include "image/microscope/TUserMicroscope.h"

// The six microscopes of a first start, in their order.
QList<TUserMicroscope> BuiltInMicroscopes();

// Fills gUserMicroscopeList from the settings. Without a stored list, or
// when the stored list starts with a voltage of 0 (a damaged list), the
// built-in list replaces it and is written. A stored list of size 0 stays
// empty.
void readUserMicroscopes();
// Makes the built-in list the list and writes it.
void setupUserMicroscopes();
// Writes gUserMicroscopeList as the array "microscopes".
void setUserMicroscopes();
// Reads "defaultMicroscope" into gMicroscope (Å, rad) and the microscope
// of gTIERecord (mm, mrad); missing keys take the CM300 values.
void readDefaultMicroscope();
// Writes gMicroscope as "defaultMicroscope", in mm and mrad.
void writeDefaultMicroscope();
// Makes the first stored microscope of that name (case-sensitive) the
// default one in the settings; an unknown name writes the CM300 values.
void setDefaultMicroscope(const QString& name);

// Makes a microscope in stored units the default one in memory: gMicroscope
// takes it in Å and rad, gTIERecord's microscope the same values back in
// mm and mrad. The settings are not written.
void SetDefaultMicroscopeInMemory(const TUserMicroscope& microscope);
