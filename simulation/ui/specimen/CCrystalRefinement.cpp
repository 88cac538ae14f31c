// The choice of atoms to refine on a projected view: by click, rectangle or
// tag, alone or as user groups, and its conversion to and from the
// refinement's RefinementList. The choice is held on each unit-cell atom
// and on every view atom standing for it (drawing state 1 and the group).

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/ui/dialogs/TDrawingArea.h"
#include "simulation/ui/specimen/CCrystal.h"

namespace {

constexpr int kFirstAloneGroup = 100;  // group numbers of atoms chosen alone while a list is built
constexpr int kMaxUserGroup = kFirstAloneGroup - 1;
const char* const kNoRefinement = "The StructureRefinement Instance not Set";
const char* const kNoRefinementShort = "The StrucureRefinement Instance not Set";

// The label read as a decimal integer from its leading characters (an
// optional sign; no digits reads 0).
int LeadingInteger(const char* tag) { return int(std::strtol(tag, nullptr, 10)); }

// A label that is a tag: non-empty and only decimal digits.
bool IsTag(const char* tag) { return tag[0] != '\0' && isInteger(tag); }

}  // namespace

bool CCrystal::isActiveElement(int atomicNumber) {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinement);
    return false;
  }
  const auto& numbers = mStructureRefinement->mActiveElementNumber;
  const int n = std::min<int>(mStructureRefinement->mNumActiveElements, int(numbers.size()));
  for (int i = 0; i < n; ++i)
    if (numbers[size_t(i)] == atomicNumber) return true;
  return false;
}

void CCrystal::setUnitCellAndViewState(int unitCellIndex, int state, int group) {
  if (unitCellIndex < 0 || unitCellIndex >= mUnitCellCapacity) return;
  mUnitCellAtoms[unitCellIndex].drawingState = state;
  mUnitCellAtoms[unitCellIndex].refinementGroup = group;
  for (int i = 0; i < mNumViewAtoms; ++i)
    if (mViewAtoms[i].atomIndex == unitCellIndex) {
      mViewAtoms[i].drawingState = state;
      mViewAtoms[i].atom.drawingState = state;
      mViewAtoms[i].refinementGroup = group;
    }
}

void CCrystal::markUnitCellAtom(int unitCellIndex, int group) { setUnitCellAndViewState(unitCellIndex, kDrawPicked, group); }

void CCrystal::DeselectAllAtomsToBeRefined() {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinement);
    return;
  }
  for (int i = 0; i < mNumViewAtoms; ++i) {
    mViewAtoms[i].drawingState = mViewAtoms[i].atom.drawingState = kDrawNormal;
    mViewAtoms[i].refinementGroup = -1;
  }
  for (int u = 0; u < mUnitCellCapacity; ++u) {
    mUnitCellAtoms[u].drawingState = kDrawNormal;
    mUnitCellAtoms[u].refinementGroup = -1;
  }
  mNextGroup = 1;
  DeleteRefinementList(&mStructureRefinement->mRefinementList);
  repaint();
}

void CCrystal::AddAtomToBeRefined(const QPoint& point) {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinementShort);
    return;
  }
  const int hit = pickStrict(point);
  if (hit < 0) return;
  const SAtom& atom = mViewAtoms[hit];
  if (!isActiveElement(atom.atom.atomicNumber)) {
    PutMessage("Atom type is not an active element");
    return;
  }
  markUnitCellAtom(atom.atomIndex, 0);
  repaint();
}

void CCrystal::RemoveAtomToBeRefined(const QPoint& point) {
  const int hit = pickStrict(point);
  if (hit < 0) return;
  setUnitCellAndViewState(mViewAtoms[hit].atomIndex, kDrawMarked, -1);
  repaint();
}

bool CCrystal::drawnInside(const SAtom& atom, const TRect& rect) const {
  const double x = mDisplayRect.left + atom.screenX, y = mDisplayRect.top + mDisplayHeight - atom.screenY;
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

bool CCrystal::markAtomsForRefinement(const std::function<bool(const SAtom&)>& take, int group) {
  bool marked = false;
  for (int i : mDrawOrder) {
    const SAtom& atom = mViewAtoms[i];
    if (!isActiveElement(atom.atom.atomicNumber) || !take(atom)) continue;
    markUnitCellAtom(atom.atomIndex, group);
    marked = true;
  }
  if (marked) repaint();
  return marked;
}

void CCrystal::AddAtomsToBeRefined(TRect& rect) {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinementShort);
    return;
  }
  markAtomsForRefinement(
      [&](const SAtom& atom) {
        return drawnInside(atom, rect) && mUnitCellAtoms[atom.atomIndex].refinementGroup == -1;
      },
      0);
}

// The rectangle in fractions of the view, y measured from the top.
void CCrystal::AddAtomsToBeRefined(FRect& rect) {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinement);
    return;
  }
  markAtomsForRefinement(
      [&](const SAtom& atom) {
        const double x = atom.atom.x, y = atom.atom.y;
        return x >= rect.left && x <= rect.right && y >= 1.0 - rect.bottom && y <= 1.0 - rect.top &&
               mUnitCellAtoms[atom.atomIndex].refinementGroup == -1;
      },
      0);
}

void CCrystal::AddGroupedAtomsToBeRefined(TRect& rect) {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinementShort);
    return;
  }
  if (mNextGroup > kMaxUserGroup) {
    PutMessage(QString::asprintf("There are already %d groups of atoms to refine; no more can be made", kMaxUserGroup));
    return;
  }
  const bool marked = markAtomsForRefinement(
      [&](const SAtom& atom) { return drawnInside(atom, rect) && atom.refinementGroup == -1; }, mNextGroup);
  if (marked) ++mNextGroup;
}

void CCrystal::AddTagAtomsToBeRefined(int tag) {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinementShort);
    return;
  }
  markAtomsForRefinement([tag](const SAtom& atom) { return LeadingInteger(atom.atom.tag) == tag; }, 0);
}

void CCrystal::AddGroupedTagAtomsToBeRefined(int tag) {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinementShort);
    return;
  }
  if (mNextGroup > kMaxUserGroup) {
    PutMessage(QString::asprintf("There are already %d groups of atoms to refine; no more can be made", kMaxUserGroup));
    return;
  }
  const bool marked =
      markAtomsForRefinement([tag](const SAtom& atom) { return LeadingInteger(atom.atom.tag) == tag; }, mNextGroup);
  if (marked) ++mNextGroup;
}

bool CCrystal::hasTagGroups() {
  mMinTag = 100000;
  bool any = false;
  for (int i = 0; i < mNumAtoms; ++i) {
    if (!IsTag(mAtoms[i].tag)) continue;
    any = true;
    mMinTag = std::min(mMinTag, LeadingInteger(mAtoms[i].tag));
  }
  if (any) gTagID = mMinTag;
  return any;
}

bool CCrystal::hasTagGroup(int tag) {
  mMinTag = 100000;
  for (int i = 0; i < mNumAtoms; ++i)
    if (IsTag(mAtoms[i].tag) && LeadingInteger(mAtoms[i].tag) == tag) return true;
  return false;
}

namespace {

// Fills the list's groups from the atoms' groups: first the numbered ones
// (kFirstAloneGroup on), then the user groups 1 .. nextGroup - 1. An atom
// that is chosen alone (group 0) was given no number (no view atom stands
// for it) and is named in the log and left out.
void FillGroups(RefinementList* list, const TAtom* atoms, int count, int numbered, int nextGroup,
                const std::function<bool(int)>& active) {
  DeleteRefinementList(list);
  const int numGroups = std::max(0, (numbered - kFirstAloneGroup) + (nextGroup - 1));
  list->groups.resize(size_t(numGroups));
  list->numGroups = numGroups;
  auto slotOf = [&](int group) { return group >= kFirstAloneGroup ? group - kFirstAloneGroup : (numbered - kFirstAloneGroup) + group - 1; };
  for (int u = 0; u < count; ++u) {
    const TAtom& atom = atoms[u];
    if (atom.drawingState != kDrawPicked || atom.refinementGroup == -1 || !active(atom.atomicNumber)) continue;
    if (atom.refinementGroup == 0) {
      Report(QString::asprintf("Atom %d (%s%s) is chosen but not shown and is left out of the refinement\n", u,
                               atom.symbol ? atom.symbol : "?", atom.tag));
      continue;
    }
    const int slot = slotOf(atom.refinementGroup);
    if (slot < 0 || slot >= numGroups) continue;
    RefinementGroup& group = list->groups[size_t(slot)];
    group.atomIndex.push_back(u);
    group.refinementFlag.push_back(atom.refinementFlags);
    ++group.numInGroup;
  }
}

// Every member of the list's groups: its unit-cell index, its refinement
// flags and the number its group is drawn with (0 for a group of one atom,
// else the next number from nextGroup, which counts on).
template <class Visit>
void ForEachGroupMember(const RefinementList& list, int& nextGroup, Visit visit) {
  const int numGroups = std::min<int>(list.numGroups, int(list.groups.size()));
  for (int g = 0; g < numGroups; ++g) {
    const RefinementGroup& group = list.groups[size_t(g)];
    int number = 0;
    if (group.numInGroup != 1) number = nextGroup++;
    const int members = std::min<int>({group.numInGroup, int(group.atomIndex.size()), int(group.refinementFlag.size())});
    for (int m = 0; m < members; ++m) visit(group.atomIndex[size_t(m)], group.refinementFlag[size_t(m)], number);
  }
}

}  // namespace

void CCrystal::CreateRefinementList(RefinementList* list) {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinement);
    return;
  }
  if (!list) return;
  DeleteRefinementList(list);
  const bool closeAtoms = mStructureRefinement->mRelaxationParams.groupCloseAtoms;
  const double within = mStructureRefinement->mRelaxationParams.groupAtomsWithin;
  int n = kFirstAloneGroup;
  const int numOrdered = int(mDrawOrder.size());
  for (int p = 0; p < numOrdered; ++p) {
    SAtom& atom = mViewAtoms[mDrawOrder[size_t(p)]];
    if (atom.drawingState != kDrawPicked || atom.refinementGroup != 0 || !isActiveElement(atom.atom.atomicNumber))
      continue;
    const int u = atom.atomIndex;
    atom.refinementGroup = n;
    for (int q = p + 1; q < numOrdered; ++q) {
      SAtom& later = mViewAtoms[mDrawOrder[size_t(q)]];
      if (later.atomIndex == u) later.refinementGroup = n;
    }
    mUnitCellAtoms[u].drawingState = kDrawPicked;
    mUnitCellAtoms[u].refinementGroup = n;
    if (closeAtoms) {
      const TAtom& centre = mUnitCellAtoms[u];
      for (int q = p + 1; q < numOrdered; ++q) {
        SAtom& other = mViewAtoms[mDrawOrder[size_t(q)]];
        const int v = other.atomIndex;
        if (other.drawingState == kDrawMarked || v == u) continue;
        const double dx = (mUnitCellAtoms[v].x - centre.x) * mA, dy = (mUnitCellAtoms[v].y - centre.y) * mB;
        if (dx * dx + dy * dy >= within * within) continue;
        other.refinementGroup = n;
        other.drawingState = other.atom.drawingState = kDrawPicked;
        mUnitCellAtoms[v].drawingState = kDrawPicked;
        mUnitCellAtoms[v].refinementGroup = n;
        for (int r = q + 1; r < numOrdered; ++r) {
          SAtom& image = mViewAtoms[mDrawOrder[size_t(r)]];
          if (image.atomIndex == v) image.refinementGroup = n;
        }
      }
    }
    ++n;
  }
  FillGroups(list, mUnitCellAtoms, mNumUnitCellAtoms, n, mNextGroup,
             [this](int z) { return isActiveElement(z); });
}

void CCrystal::CreateNonGUIRefinementList(RefinementList* list) {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinement);
    return;
  }
  if (!list) return;
  DeleteRefinementList(list);
  const bool closeAtoms = mStructureRefinement->mRelaxationParams.groupCloseAtoms;
  const int count = std::min(mNumFullUnitCellAtoms, mUnitCellCapacity);
  int n = kFirstAloneGroup;
  for (int u = 0; u < count; ++u) {
    TAtom& atom = mUnitCellAtoms[u];
    if (atom.drawingState != kDrawPicked || atom.refinementGroup != 0 || !isActiveElement(atom.atomicNumber)) continue;
    atom.refinementGroup = n;
    if (closeAtoms)
      for (int v = u + 1; v < count; ++v) {
        TAtom& other = mUnitCellAtoms[v];
        if (other.drawingState == kDrawMarked) continue;
        const double dx = (other.x - atom.x) * mA, dy = (other.y - atom.y) * mB;
        if (dx * dx + dy * dy >= 0.01) continue;
        other.drawingState = kDrawPicked;
        other.refinementGroup = n;
      }
    ++n;
  }
  FillGroups(list, mUnitCellAtoms, count, n, mNextGroup, [this](int z) { return isActiveElement(z); });
}

void CCrystal::UseRefinementList(RefinementList* list) {
  mNextGroup = 1;
  if (!list) return;
  ForEachGroupMember(*list, mNextGroup, [this](int u, uint8_t flags, int number) {
    bool shown = false;
    for (int i = 0; i < mNumViewAtoms; ++i) {
      SAtom& atom = mViewAtoms[i];
      if (atom.atomIndex != u) continue;
      atom.drawingState = atom.atom.drawingState = kDrawPicked;
      atom.refinementGroup = number;
      atom.atom.refinementFlags = flags;
      shown = true;
    }
    if (shown && u >= 0 && u < mUnitCellCapacity) {
      mUnitCellAtoms[u].drawingState = kDrawPicked;
      mUnitCellAtoms[u].refinementGroup = number;
      mUnitCellAtoms[u].refinementFlags = flags;
    }
  });
}

void CCrystal::UseNonGUIRefinementList(RefinementList* list) {
  mNextGroup = 1;
  if (!list) return;
  ForEachGroupMember(*list, mNextGroup, [this](int u, uint8_t flags, int number) {
    if (u < 0 || u >= mUnitCellCapacity) return;
    mUnitCellAtoms[u].drawingState = kDrawPicked;
    mUnitCellAtoms[u].refinementGroup = number;
    mUnitCellAtoms[u].refinementFlags = flags;
  });
}

void CCrystal::MarkAtomsInArea(double xmin, double ymin, double xmax, double ymax) {
  if (!mStructureRefinement) {
    PutMessage(kNoRefinement);
    return;
  }
  const int count = std::min(mNumFullUnitCellAtoms, mUnitCellCapacity);
  bool marked = false;
  for (int u = 0; u < count; ++u) {
    const TAtom& atom = mUnitCellAtoms[u];
    if (!isActiveElement(atom.atomicNumber) || atom.x < xmin || atom.x > xmax || atom.y < ymin || atom.y > ymax)
      continue;
    markUnitCellAtom(u, 0);
    marked = true;
  }
  if (marked) repaint();
}

int CCrystal::MakeOneAtomGroups(RefinementList* list, uint8_t flags) {
  if (!list) return 0;
  DeleteRefinementList(list);
  const int count = std::min(mNumFullUnitCellAtoms, mUnitCellCapacity);
  for (int u = 0; u < count; ++u) {
    TAtom& atom = mUnitCellAtoms[u];
    if (atom.drawingState != kDrawPicked) continue;
    RefinementGroup group;
    group.numInGroup = 1;
    group.atomIndex = {u};
    group.refinementFlag = {flags};
    atom.refinementFlags = flags;
    atom.refinementGroup = int32_t(list->groups.size());
    list->groups.push_back(std::move(group));
  }
  list->numGroups = int32_t(list->groups.size());
  return list->numGroups;
}
