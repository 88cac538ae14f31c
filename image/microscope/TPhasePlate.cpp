#include "image/microscope/TPhasePlate.h"

#include "core/numeric/Messages.h"

#include <QString>
#include <algorithm>

void SetDefaultPhasePlateArmAngles(TPhasePlateArm* arms, int count) {
  static constexpr float kTwo[4] = {0, 90, 0, 0};
  static constexpr float kThree[4] = {0, 120, 240, 0};
  static constexpr float kFour[4] = {0, 90, 180, 270};
  const float* angles = count == 2 ? kTwo : count == 3 ? kThree : count == 4 ? kFour : nullptr;
  for (int i = 0; i < TPhasePlate::kMaxArms; ++i) arms[i].angle = angles ? angles[i] : 0.0f;
}

TPhasePlate::TPhasePlate(float shift, float inner, float outer, short count, float armWidth)
    : phaseShift(shift), innerRadius(inner), outerRadius(outer), numberArms(count),
      arms(new TPhasePlateArm[kMaxArms]) {
  for (int i = 0; i < kMaxArms; ++i) arms[i].width = armWidth;
  SetDefaultPhasePlateArmAngles(arms, count);
}

TPhasePlate::TPhasePlate(const TPhasePlate* source) : TPhasePlate(*source) {}

TPhasePlate::TPhasePlate(const TPhasePlate& source)
    : phaseShift(source.phaseShift), innerRadius(source.innerRadius), outerRadius(source.outerRadius),
      numberArms(source.numberArms), active(source.active), opaqueInnerDisk(source.opaqueInnerDisk),
      arms(new TPhasePlateArm[kMaxArms]) {
  std::copy(source.arms, source.arms + kMaxArms, arms);
}

TPhasePlate& TPhasePlate::operator=(const TPhasePlate& source) {
  phaseShift = source.phaseShift;
  innerRadius = source.innerRadius;
  outerRadius = source.outerRadius;
  numberArms = source.numberArms;
  active = source.active;
  opaqueInnerDisk = source.opaqueInnerDisk;
  std::copy(source.arms, source.arms + kMaxArms, arms);
  return *this;
}

TPhasePlate::~TPhasePlate() { delete[] arms; }

TPhasePlate* PhasePlateFromStoredValues(float phaseShift, float innerRadius, float outerRadius, int armCount,
                                        float armWidth, const float storedAngles[4], bool active) {
  if (innerRadius == 0.0f || (phaseShift == 0.0f && innerRadius == outerRadius)) return nullptr;
  if (armCount > TPhasePlate::kMaxArms) {
    Report(QString("The phase plate holds %1 arms; only the first %2 are used.")
               .arg(armCount)
               .arg(TPhasePlate::kMaxArms));
    armCount = TPhasePlate::kMaxArms;
  }
  armCount = std::max(armCount, 0);
  auto* plate = new TPhasePlate(phaseShift, innerRadius, outerRadius, short(armCount), armWidth);
  for (int i = 0; i < armCount; ++i) plate->arms[i].angle = storedAngles[i];
  plate->active = active;
  plate->opaqueInnerDisk = false;
  return plate;
}
