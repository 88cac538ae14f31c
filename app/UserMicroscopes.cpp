#include "app/UserMicroscopes.h"

#include <QSettings>

#include "analysis/TIERecord.h"
#include "image/microscope/TMicroscope.h"

namespace {

constexpr const char* kArray = "microscopes";
constexpr const char* kDefaultGroup = "defaultMicroscope";

// The seven keys of the current group or array entry; a missing key takes
// the value of a microscope made without arguments.
TUserMicroscope ReadEntry(QSettings& settings) {
  const TUserMicroscope d;
  TUserMicroscope m;
  m.mName = settings.value("mName", d.mName).toString();
  m.mVoltage = settings.value("mVoltage", double(d.mVoltage)).toFloat();
  m.mCs = settings.value("mCs", double(d.mCs)).toFloat();
  m.mCs5 = settings.value("mCs5", double(d.mCs5)).toFloat();
  m.mDelta = settings.value("mDelta", double(d.mDelta)).toFloat();
  m.mTheta = settings.value("mTheta", double(d.mTheta)).toFloat();
  m.mAperture = settings.value("mAperture", double(d.mAperture)).toFloat();
  return m;
}

// Numbers are stored as doubles widened from the float fields.
void WriteEntry(QSettings& settings, const TUserMicroscope& m) {
  settings.setValue("mName", m.mName);
  settings.setValue("mVoltage", double(m.mVoltage));
  settings.setValue("mCs", double(m.mCs));
  settings.setValue("mCs5", double(m.mCs5));
  settings.setValue("mDelta", double(m.mDelta));
  settings.setValue("mTheta", double(m.mTheta));
  settings.setValue("mAperture", double(m.mAperture));
}

void WriteList(const QList<TUserMicroscope>& list) {
  QSettings settings;
  // Entries of a longer earlier list would otherwise stay behind the new size.
  settings.remove(kArray);
  settings.beginWriteArray(kArray);
  for (int i = 0; i < list.size(); ++i) {
    settings.setArrayIndex(i);
    WriteEntry(settings, list[i]);
  }
  settings.endArray();
  settings.sync();
}

void WriteDefaultGroup(const TUserMicroscope& m) {
  QSettings settings;
  settings.beginGroup(kDefaultGroup);
  WriteEntry(settings, m);
  settings.endGroup();
  settings.sync();
}

} // namespace

QList<TUserMicroscope> BuiltInMicroscopes() {
  return {
      {"CM300", 300.0f, 0.6f, 0.0f, 20.0f, 0.15f, 1.5f},   {"4000EX", 400.0f, 1.0f, 0.0f, 80.0f, 0.55f, 1.5f},
      {"ABT", 200.0f, 0.3f, 0.0f, 50.0f, 0.5f, 1.5f},      {"ARM", 800.0f, 2.0f, 0.0f, 150.0f, 0.85f, 1.5f},
      {"200CX", 200.0f, 1.2f, 0.0f, 100.0f, 0.65f, 1.5f},  {"2000FX", 200.0f, 1.0f, 0.0f, 80.0f, 0.5f, 1.5f},
  };
}

void readUserMicroscopes() {
  QSettings settings;
  if (settings.contains(QStringLiteral("%1/size").arg(kArray))) {
    const int count = settings.beginReadArray(kArray);
    gUserMicroscopeList.clear();
    for (int i = 0; i < count; ++i) {
      settings.setArrayIndex(i);
      gUserMicroscopeList.append(ReadEntry(settings));
    }
    settings.endArray();
  } else {
    setupUserMicroscopes();
  }
  if (!gUserMicroscopeList.isEmpty() && gUserMicroscopeList.first().mVoltage == 0.0f) setupUserMicroscopes();
}

void setupUserMicroscopes() {
  gUserMicroscopeList = BuiltInMicroscopes();
  WriteList(gUserMicroscopeList);
}

void setUserMicroscopes() { WriteList(gUserMicroscopeList); }

void SetDefaultMicroscopeInMemory(const TUserMicroscope& m) {
  gMicroscope.name = m.mName;
  gMicroscope.voltage = m.mVoltage;
  gMicroscope.cs = m.mCs * 1.0e7f;
  gMicroscope.cs5 = m.mCs5 * 1.0e7f;
  gMicroscope.delta = m.mDelta;
  gMicroscope.divergence = m.mTheta * 0.001f;
  gMicroscope.outerAperture = m.mAperture;
  gMicroscope.Update();
  // The reconstruction record keeps the values as the user gave them.
  TMicroscope& record = gTIERecord.microscope;
  record.name = m.mName;
  record.voltage = m.mVoltage;
  record.cs = m.mCs;
  record.cs5 = m.mCs5;
  record.delta = m.mDelta;
  record.divergence = m.mTheta;
  record.outerAperture = m.mAperture;
  record.Update();
}

void readDefaultMicroscope() {
  QSettings settings;
  settings.beginGroup(kDefaultGroup);
  const TUserMicroscope m = ReadEntry(settings);
  settings.endGroup();
  SetDefaultMicroscopeInMemory(m);
}

void writeDefaultMicroscope() { WriteDefaultGroup(TUserMicroscope(gMicroscope)); }

void setDefaultMicroscope(const QString& name) {
  TUserMicroscope chosen;
  QSettings settings;
  const int count = settings.beginReadArray(kArray);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    const TUserMicroscope entry = ReadEntry(settings);
    if (entry.mName == name) {
      chosen = entry;
      break;
    }
  }
  settings.endArray();
  WriteDefaultGroup(chosen);
}
