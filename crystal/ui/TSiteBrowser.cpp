#include "crystal/ui/TSiteBrowser.h"

#include <QHeaderView>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstring>

#include "core/messaging/FourCharCode.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/CrystalEditorSupport.h"
#include "gui/DialogFieldText.h"

namespace {

constexpr int kShowColumn = 1;
constexpr int kColorColumn = 2;
constexpr int kRadiusColumn = 3;

TSitePropertyTreeWidgetItem* SiteItem(QTreeWidgetItem* item) { return static_cast<TSitePropertyTreeWidgetItem*>(item); }

bool Ignores(QTreeWidgetItem* item) { return !item || SiteItem(item)->mAtomCopy.atomicNumber == -1; }

TAtomSubgroup* NewSubgroup(TAtom* atom) {
  auto* subgroup = new TAtomSubgroup;
  subgroup->atoms.append(atom);
  subgroup->element = uint32_t(atom->atomicNumber);
  subgroup->debyeWaller = float(atom->debyeWaller);
  subgroup->tag = QString::fromLatin1(atom->tag);
  return subgroup;
}

void SetAtomShown(TAtom* atom, bool shown) { atom->drawingState = shown ? kDrawNormal : kDrawHidden; }

void RecomputeCheckState(QTreeWidgetItem* item) {
  if (item && item->childCount() > 0) item->setCheckState(kShowColumn, CombinedCheckState(item, kShowColumn));
}

}  // namespace

QString SiteElementSymbol(int atomicNumber) {
  if (atomicNumber < 1 || atomicNumber > kNumElementSymbols) return QStringLiteral("?");
  return QString::fromLatin1(chemsymb[atomicNumber - 1]);
}

Qt::CheckState CombinedCheckState(const QTreeWidgetItem* item, int column) {
  bool anyChecked = false, anyUnchecked = false;
  for (int i = 0; i < item->childCount(); ++i) {
    const Qt::CheckState state = item->child(i)->checkState(column);
    if (state != Qt::Checked) anyUnchecked = true;
    if (state != Qt::Unchecked) anyChecked = true;
  }
  if (anyChecked && !anyUnchecked) return Qt::Checked;
  if (anyUnchecked && !anyChecked) return Qt::Unchecked;
  return Qt::PartiallyChecked;
}

// ---- the swatch ----

void TSiteBrowserColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  if (index.column() != kColorColumn) {
    QItemDelegate::paint(painter, option, index);
    return;
  }
  auto* item = SiteItem(mTree->itemFromIndex(index));
  if (!item) return;
  painter->save();
  if (option.state & QStyle::State_Selected) {
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
  }
  if (item->mAtomCopy.atomicNumber != -1) {
    const AtomColor& color = item->childCount() == 0 && item->mAtom ? item->mAtom->color : item->mAtomCopy.color;
    QRect box = option.rect.adjusted(3, 3, -3, -3);
    painter->fillRect(box, Qt::white);
    painter->setPen(Qt::black);
    painter->drawRect(box);
    box.adjust(3, 3, -3, -3);
    painter->fillRect(box, AtomQColor(color));
    painter->drawRect(box);
  }
  painter->restore();
}

// ---- the browser ----

TSiteBrowser::TSiteBrowser(TCrystalObject* crystal, QWidget* parent) : QDialog(parent), mCrystal(crystal) {
  setObjectName(QStringLiteral("TSiteBrowser"));
  resize(260, 488);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  mTree = new TSitePropertyTreeWidget(this);
  mTree->setObjectName(QStringLiteral("treeWidget"));
  mTree->setColumnCount(4);
  mTree->setHeaderLabels({"Site", "Show", "Color", "R[A]"});
  for (int c = 1; c <= 3; ++c) mTree->headerItem()->setTextAlignment(c, Qt::AlignCenter);
  QFont font;
  font.setPointSize(10);
  mTree->setFont(font);
  mTree->setUniformRowHeights(true);
  mTree->header()->setDefaultSectionSize(50);

  setWindowTitle(QStringLiteral("Site Properties: ") + QString::fromLatin1(crystal ? crystal->mName : ""));
  const int widths[4] = {100, 40, 40, 60};
  for (int c = 0; c < 4; ++c) mTree->setColumnWidth(c, widths[c]);
  mTree->setGeometry(0, 0, 260, 400);
  if (parent) setGeometry(parent->width(), parent->y(), 260, 400);
  setFixedWidth(260);
  setFixedHeight(400);
  connect(mTree, &QTreeWidget::itemClicked, this, &TSiteBrowser::itemClicked);
  connect(mTree, &QTreeWidget::itemDoubleClicked, this, &TSiteBrowser::onTreeWidgetItemDoubleClicked);
  mTree->setItemDelegateForColumn(kColorColumn, new TSiteBrowserColumnDelegate(mTree, mTree));

  if (crystal) {
    const uint32_t type = crystal->GetType();
    if (type == FourCharCode("crys"))
      setUpForCrystal();
    else if (type == FourCharCode("xsec"))
      setUpForCrossSection();
    else if (type == FourCharCode("spec"))
      setUpForSpecimen();
  }
  show();
}

TSiteBrowser::~TSiteBrowser() {
  if (mCrystal && mCrystal->mSiteBrowser == static_cast<CrystalDialog*>(this)) mCrystal->mSiteBrowser = nullptr;
  qDeleteAll(mGroups);
}

void TSiteBrowser::ShowAndRaise() {
  show();
  raise();
  activateWindow();
}

void TSiteBrowser::DetachCrystal() {
  mCrystal = nullptr;
  // The rows point into the crystal's atoms, which go with it.
  disconnect(mTree, nullptr, this, nullptr);
  mTree->clear();
  mLastItem = nullptr;
  qDeleteAll(mGroups);
  mGroups.clear();
}

void TSiteBrowser::setUpForCrystal() {
  mTree->setAlternatingRowColors(true);
  auto* crystal = dynamic_cast<TCrystal*>(mCrystal);
  if (!crystal || !crystal->mBasisAtoms) return;
  mAtomCount = crystal->mNumBasisAtoms;
  createAtomGroups(crystal->mBasisAtoms, crystal->mNumBasisAtoms);
  populateTreeWidgets(nullptr);
}

void TSiteBrowser::setUpForCrossSection() { setUpForCrystal(); }

void TSiteBrowser::setUpForSpecimen() {
  mTree->setAlternatingRowColors(true);
  if (!mCrystal || !mCrystal->mAtoms) return;
  mAtomCount = mCrystal->mNumAtoms;
  createAtomGroups(mCrystal->mAtoms, mCrystal->mNumAtoms);
  populateTreeWidgets(nullptr);
}

void TSiteBrowser::createAtomGroups(TAtom* atoms, int count) {
  qDeleteAll(mGroups);
  mGroups.clear();
  mAtomCount = count;
  if (!atoms || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    TAtom* atom = &atoms[i];
    TAtomGroup* group = nullptr;
    for (TAtomGroup* g : mGroups)
      if (g->element == atom->atomicNumber) {
        group = g;
        break;
      }
    if (!group) {
      group = new TAtomGroup;
      group->current = NewSubgroup(atom);
      group->subgroups.append(group->current);
      group->element = atom->atomicNumber;
      group->tagged = atom->tag[0] != '\0';
      mGroups.append(group);
      continue;
    }
    if (atom->tag[0] != '\0') group->tagged = true;
    TAtomSubgroup* current = group->current;
    if (QString::fromLatin1(atom->tag) == current->tag &&
        std::fabs(atom->debyeWaller - double(current->debyeWaller)) < 1e-4) {
      current->atoms.append(atom);
    } else {
      group->current = NewSubgroup(atom);
      group->subgroups.append(group->current);
      group->element = atom->atomicNumber;
    }
  }
  // An untagged element of several sites gets the site numbers as tags.
  for (TAtomGroup* group : mGroups) {
    if (group->tagged || group->subgroups.size() < 2) continue;
    for (int k = 0; k < group->subgroups.size(); ++k) {
      const QByteArray number = QByteArray::number(k + 1).left(4);
      for (TAtom* atom : group->subgroups[k]->atoms) {
        std::memset(atom->tag, 0, sizeof atom->tag);
        std::memcpy(atom->tag, number.constData(), size_t(number.size()));
      }
      group->subgroups[k]->tag = QString::fromLatin1(number);
    }
  }
}

TSitePropertyTreeWidgetItem* TSiteBrowser::AddAtomRow(QTreeWidgetItem* parent, TAtom* atom) {
  auto* row = new TSitePropertyTreeWidgetItem(parent);
  row->mAtom = atom;
  row->setText(0, SiteElementSymbol(atom->atomicNumber) + QString::fromLatin1(atom->tag));
  row->setFlags(row->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
  for (int c = 1; c <= 3; ++c) row->setTextAlignment(c, Qt::AlignHCenter);
  row->setText(kRadiusColumn, FormatValue("%0.3f", atom->radius));
  row->setCheckState(kShowColumn, atom->drawingState == kDrawHidden ? Qt::Unchecked : Qt::Checked);
  return row;
}

void TSiteBrowser::populateTreeWidgets(TSitePropertyTreeWidgetItem* parent) {
  QFont bold = mTree->font();
  bold.setWeight(QFont::Bold);
  for (TAtomGroup* group : mGroups) {
    TAtom* first = group->subgroups.first()->atoms.first();
    auto* element = parent ? new TSitePropertyTreeWidgetItem(parent) : new TSitePropertyTreeWidgetItem(mTree);
    element->mAtom = first;
    element->mAtomCopy = *first;
    element->setText(0, SiteElementSymbol(first->atomicNumber));
    element->setFlags(element->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    element->setFont(0, bold);
    element->setFont(kRadiusColumn, bold);
    element->setText(kRadiusColumn, FormatValue("%0.3f", first->radius));
    if (group->subgroups.size() == 1) {
      for (TAtom* atom : group->subgroups.first()->atoms) AddAtomRow(element, atom);
    } else {
      for (TAtomSubgroup* subgroup : group->subgroups) {
        TAtom* head = subgroup->atoms.first();
        auto* site = new TSitePropertyTreeWidgetItem(element);
        site->mAtom = head;
        site->mAtomCopy = *head;
        site->setFlags(site->flags() | Qt::ItemIsUserCheckable);
        site->setText(0, SiteElementSymbol(head->atomicNumber) + QString::fromLatin1(head->tag));
        for (TAtom* atom : subgroup->atoms) AddAtomRow(site, atom);
        RecomputeCheckState(site);
      }
    }
    RecomputeCheckState(element);
    for (int c = 1; c <= 3; ++c) element->setTextAlignment(c, Qt::AlignHCenter);
  }
}

void TSiteBrowser::UpdateStyles() {
  if (mCrystal) mCrystal->UpdateAtomStyles();
}

void TSiteBrowser::itemClicked(QTreeWidgetItem* item, int column) {
  if (Ignores(item) || !mCrystal) return;
  mTree->setCurrentItem(item);
  auto* row = SiteItem(item);
  if (column == kShowColumn) {
    if (row->childCount() == 0) {
      const bool shown = row->checkState(kShowColumn) == Qt::Checked;
      if (row->mAtom) {
        SetAtomShown(row->mAtom, shown);
        row->mAtom->opacity = shown ? 1.0f : 0.0f;
      }
      RecomputeCheckState(row->parent());
      if (row->parent()) RecomputeCheckState(row->parent()->parent());
    } else {
      const Qt::CheckState state = row->checkState(kShowColumn);
      for (int i = 0; i < row->childCount(); ++i) {
        auto* child = SiteItem(row->child(i));
        child->setCheckState(kShowColumn, state);
        if (child->childCount() == 0 && child->mAtom) SetAtomShown(child->mAtom, state == Qt::Checked);
        for (int j = 0; j < child->childCount(); ++j) {
          auto* grandchild = SiteItem(child->child(j));
          grandchild->setCheckState(kShowColumn, state);
          if (grandchild->mAtom) SetAtomShown(grandchild->mAtom, state == Qt::Checked);
        }
      }
      RecomputeCheckState(row->parent());
    }
    UpdateStyles();
  } else if (column == kColorColumn && item == mLastItem) {
    const bool atomRow = row->childCount() == 0;
    const AtomColor& current = atomRow && row->mAtom ? row->mAtom->color : row->mAtomCopy.color;
    QColor chosen;
    if (ChooseColor(AtomQColor(current), this, &chosen)) {
      if (atomRow) {
        if (row->mAtom) SetAtomColor(&row->mAtom->color, chosen);
        if (row->parent() && row->parent()->childCount() == 1)
          SetAtomColor(&SiteItem(row->parent())->mAtomCopy.color, chosen);
        UpdateStyles();
        mTree->viewport()->update();
      } else {
        SetAtomColor(&row->mAtomCopy.color, chosen);
        for (int i = 0; i < row->childCount(); ++i) {
          auto* child = SiteItem(row->child(i));
          if (child->mAtom) SetAtomColor(&child->mAtom->color, chosen);
          if (child->childCount() > 0) {
            SetAtomColor(&child->mAtomCopy.color, chosen);
            for (int j = 0; j < child->childCount(); ++j)
              if (TAtom* atom = SiteItem(child->child(j))->mAtom) SetAtomColor(&atom->color, chosen);
          }
        }
        mTree->viewport()->update();
        UpdateStyles();
      }
    }
    update();
    if (atomRow) {
      raise();
      activateWindow();
    }
  }
  mLastItem = item;
}

void TSiteBrowser::onTreeWidgetItemDoubleClicked(QTreeWidgetItem* item, int column) {
  if (Ignores(item)) return;
  if (column != kRadiusColumn) {
    itemClicked(item, column);
    return;
  }
  mLastItem = item;
  if (!(item->flags() & Qt::ItemIsEditable)) return;
  mRadiusBeforeEdit = item->text(kRadiusColumn);
  connect(mTree, &QTreeWidget::itemChanged, this, &TSiteBrowser::onTreeWidgetItemTextChanged, Qt::UniqueConnection);
  mTree->editItem(item, kRadiusColumn);
}

void TSiteBrowser::onTreeWidgetItemTextChanged(QTreeWidgetItem* item, int column) {
  if (item != mLastItem) return;
  disconnect(mTree, &QTreeWidget::itemChanged, this, &TSiteBrowser::onTreeWidgetItemTextChanged);
  const QString typed = item->text(column).trimmed();
  // A drawing radius a structure file can hold, above 0.
  const FieldRange allowed{0.0, kMaxAtomRadius, true};
  const QString refusal =
      FieldTextRefusal(QStringLiteral("R[A] of %1").arg(item->text(0).trimmed()), typed, allowed);
  if (!refusal.isEmpty()) {
    // The atoms keep their radius; once the editing has ended the refusal is
    // shown and the cell opens again for the value to be typed anew.
    item->setText(column, mRadiusBeforeEdit);
    QTimer::singleShot(0, this, [this, item, refusal] {
      RefuseField(mTree, refusal);
      if (item == mLastItem) onTreeWidgetItemDoubleClicked(item, kRadiusColumn);
    });
    return;
  }
  const double r = *NumberOfText(typed);
  const QString text = FormatValue("%.3f", r);
  item->setText(column, text);
  auto* row = SiteItem(item);
  if (row->childCount() == 0) {
    if (row->mAtom) row->mAtom->radius = r;
    if (row->parent() && row->parent()->childCount() == 1) {
      SiteItem(row->parent())->mAtomCopy.radius = r;
      row->parent()->setText(column, text);
    }
  } else {
    row->mAtomCopy.radius = r;
    for (int i = 0; i < row->childCount(); ++i) {
      auto* child = SiteItem(row->child(i));
      if (child->childCount() == 0) {
        child->setText(column, text);
        if (child->mAtom) child->mAtom->radius = r;
      } else {
        for (int j = 0; j < child->childCount(); ++j) {
          auto* grandchild = SiteItem(child->child(j));
          grandchild->setText(column, text);
          if (grandchild->mAtom) grandchild->mAtom->radius = r;
        }
        child->setText(column, text);
        if (child->mAtom) child->mAtom->radius = r;
      }
    }
  }
  mTree->viewport()->update();
  UpdateStyles();
}
