// Controls addressed by item number: an owner that follows the whole
// registration protocol (mapper parented to the owner, clicks through map(),
// mappedInt -> clickedEvent -> clicked(int) -> handleCommand), the value and
// text operations on every kind of control as one table, combo entries
// counted from 1, and the mapper deleted exactly once with its owner (run
// under AddressSanitizer: scripts/build address test_simulation_windows).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalMapper>
#include <QTest>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "simulation/ui/setup/TDialogResponder.h"

namespace {

enum Item { kBox = 1, kEdit = 2, kLabel = 3, kPush = 4, kGroup = 5, kUnregistered = 42 };

class ItemDialog : public QDialog, public TDialogResponder {
  Q_OBJECT

public:
  ItemDialog() {
    auto* box = new QCheckBox(QStringLiteral("box"), this);
    box->setObjectName(QStringLiteral("box"));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("edit"));
    auto* label = new QLabel(QStringLiteral("12.5"), this);
    label->setObjectName(QStringLiteral("repeat"));
    auto* push = new QPushButton(QStringLiteral("push"), this);
    push->setObjectName(QStringLiteral("push"));
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("group"));
    setMappings();
    connect(box, &QCheckBox::clicked, this, [this](bool checked) { ownSlot.push_back(checked); });
  }

  void setMappings() {
    if (!mControlMapper) mControlMapper = new QSignalMapper(this);
    const struct {
      const char* name;
      int item;
      bool clicks;
    } controls[] = {{"box", kBox, true},     {"edit", kEdit, false},   {"repeat", kLabel, false},
                    {"push", kPush, true},   {"group", kGroup, false}, {"missing", 7, true}};
    for (const auto& c : controls) {
      QWidget* control = findChild<QWidget*>(QString::fromLatin1(c.name));
      if (!control) continue;  // not in the form: not registered
      mControlMapper->setMapping(control, c.item);
      if (auto* button = qobject_cast<QAbstractButton*>(control); button && c.clicks)
        connect(button, &QAbstractButton::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
    }
    connect(mControlMapper, &QSignalMapper::mappedInt, this, &ItemDialog::clickedEvent);
    connect(this, &ItemDialog::clicked, this, &ItemDialog::handleCommand);
  }

  std::vector<int> handled;
  std::vector<bool> ownSlot;

Q_SIGNALS:
  void clicked(int item);

public Q_SLOTS:
  void clickedEvent(int item) { Q_EMIT clicked(item); }
  void handleCommand(int item) { handled.push_back(item); }
};

template <class T> T* child(ItemDialog& d, const char* name) { return d.findChild<T*>(QString::fromLatin1(name)); }

std::string ReadChars(ItemDialog& d, int item) {
  char buffer[256];
  std::memset(buffer, 'z', sizeof buffer);
  d.GetDialogItemText(item, buffer);
  EXPECT_LT(std::strlen(buffer), 256u);
  return buffer;
}

struct OperationCase {
  const char* what;
  std::function<void(ItemDialog&)> act;
  std::function<void(ItemDialog&)> check;
};

TEST(DialogResponder, OperationsByItemNumber) {
  const QString longText = QString(200, QChar('a')) + QString(100, QChar('b'));
  const OperationCase cases[] = {
      {"value 2 leaves a check box unchecked",
       [](ItemDialog& d) {
         child<QCheckBox>(d, "box")->setChecked(true);
         d.SetControlValue(kBox, 2);
       },
       [](ItemDialog& d) {
         EXPECT_FALSE(child<QCheckBox>(d, "box")->isChecked());
         EXPECT_EQ(d.GetControlValue(kBox), 0);
       }},
      {"value 1 checks", [](ItemDialog& d) { d.SetControlValue(kBox, 1); },
       [](ItemDialog& d) { EXPECT_EQ(d.GetControlValue(kBox), 1); }},
      {"a button that is not checkable stays as it is", [](ItemDialog& d) { d.SetControlValue(kPush, 1); },
       [](ItemDialog& d) {
         EXPECT_FALSE(child<QPushButton>(d, "push")->isChecked());
         EXPECT_EQ(d.GetControlValue(kPush), 0);
       }},
      {"values of a line edit and of nothing read 0",
       [](ItemDialog& d) {
         d.SetDialogItemText(kEdit, "1");
         d.SetControlValue(kEdit, 1);
         d.SetControlValue(kUnregistered, 1);
       },
       [](ItemDialog& d) {
         EXPECT_EQ(d.GetControlValue(kEdit), 0);
         EXPECT_EQ(d.GetControlValue(kUnregistered), 0);
         EXPECT_EQ(d.GetControlValue(7), 0);  // named in the mappings but absent from the form
       }},
      {"UTF-8 text in, Latin-1 characters out", [](ItemDialog& d) { d.SetDialogItemText(kEdit, "5.0 \xC3\x85"); },
       [](ItemDialog& d) {
         EXPECT_EQ(child<QLineEdit>(d, "edit")->text(), QString::fromUtf8("5.0 \xC3\x85"));
         EXPECT_EQ(ReadChars(d, kEdit), "5.0 \xC5");
       }},
      {"a null text empties the field",
       [](ItemDialog& d) {
         d.SetDialogItemText(kEdit, "x");
         d.SetDialogItemText(kEdit, static_cast<const char*>(nullptr));
       },
       [](ItemDialog& d) { EXPECT_TRUE(child<QLineEdit>(d, "edit")->text().isEmpty()); }},
      {"300 characters read back as the first 255",
       [&](ItemDialog& d) { d.SetDialogItemText(kEdit, longText); },
       [](ItemDialog& d) { EXPECT_EQ(ReadChars(d, kEdit), std::string(200, 'a') + std::string(55, 'b')); }},
      {"an unregistered item: empty characters, the string kept",
       [](ItemDialog& d) { d.SetDialogItemText(kUnregistered, "ignored"); },
       [](ItemDialog& d) {
         EXPECT_EQ(ReadChars(d, kUnregistered), "");
         QString kept = QStringLiteral("kept");
         d.GetDialogItemText(kUnregistered, kept);
         EXPECT_EQ(kept, QStringLiteral("kept"));
       }},
      {"labels are written and read by number", [](ItemDialog& d) { d.SetDialogItemText(kLabel, "3.905"); },
       [](ItemDialog& d) {
         EXPECT_EQ(child<QLabel>(d, "repeat")->text(), QStringLiteral("3.905"));
         QString text;
         d.GetDialogItemText(kLabel, text);
         EXPECT_EQ(text, QStringLiteral("3.905"));
       }},
      {"a control without text reads empty in both forms and is not written",
       [](ItemDialog& d) { d.SetDialogItemText(kBox, "renamed"); },
       [](ItemDialog& d) {
         EXPECT_EQ(child<QCheckBox>(d, "box")->text(), QStringLiteral("box"));
         EXPECT_EQ(ReadChars(d, kBox), "");
         QString text = QStringLiteral("old");
         d.GetDialogItemText(kGroup, text);
         EXPECT_TRUE(text.isEmpty());
       }},
      {"enable, disable and show act on any widget",
       [](ItemDialog& d) {
         d.DisableControl(kGroup);
         d.DisableControl(kLabel);
         d.EnableControl(kLabel);
         d.SetVisible(kPush, false);
         d.DisableControl(kUnregistered);
         d.SetVisible(kUnregistered, false);
       },
       [](ItemDialog& d) {
         EXPECT_FALSE(child<QGroupBox>(d, "group")->isEnabled());
         EXPECT_TRUE(child<QLabel>(d, "repeat")->isEnabled());
         EXPECT_TRUE(child<QPushButton>(d, "push")->isHidden());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemDialog d;
    c.act(d);
    c.check(d);
  }
}

TEST(DialogResponder, OperationsBeforeTheMapperExistFindNothing) {
  TDialogResponder bare;
  bare.SetControlValue(1, 1);
  EXPECT_EQ(bare.GetControlValue(1), 0);
  char buffer[256] = "stale";
  bare.GetDialogItemText(1, buffer);
  EXPECT_STREQ(buffer, "");
}

TEST(DialogResponder, OneClickReachesTheHandlerOnceBesideTheOwnersSlot) {
  ItemDialog d;
  d.show();
  QTest::mouseClick(child<QCheckBox>(d, "box"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(d, "push"), Qt::LeftButton);
  EXPECT_EQ(d.handled, (std::vector<int>{kBox, kPush}));
  EXPECT_EQ(d.ownSlot, std::vector<bool>{true});
}

TEST(DialogResponder, DeletingTheOwnerDeletesTheMapperOnce) {
  auto* d = new ItemDialog;
  QPointer<QSignalMapper> mapper = d->mControlMapper;
  int destroyed = 0;
  QObject::connect(mapper.data(), &QObject::destroyed, [&destroyed] { ++destroyed; });
  delete d;  // a second delete of the mapper would be reported by AddressSanitizer
  EXPECT_TRUE(mapper.isNull());
  EXPECT_EQ(destroyed, 1);
}

TEST(DialogResponder, SelectMenuItemCountsFromOne) {
  QComboBox menu;
  menu.addItems({"first", "second", "third"});
  for (int item : {1, 3, 2}) {
    SelectMenuItem(&menu, item);
    EXPECT_EQ(menu.currentIndex(), item - 1);
  }
}

} // namespace

#include "DialogResponderTest.moc"
