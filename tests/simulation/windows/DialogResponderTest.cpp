// Controls addressed by item number: ticking only with 1, texts of
// unregistered items, the 255-character limit, combo entries from 1, one
// handler call per click, and the mapper deleted with its owner.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSignalMapper>
#include <QTest>

#include "simulation/windows/TDialogResponder.h"

namespace {

class ItemDialog : public QDialog, public TDialogResponder {
public:
  ItemDialog() {
    box = new QCheckBox(QStringLiteral("box"), this);
    edit = new QLineEdit(this);
    mControlMapper = new QSignalMapper(this);
    mControlMapper->setMapping(box, 11);
    mControlMapper->setMapping(edit, 12);
    connect(box, &QCheckBox::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
    connect(mControlMapper, &QSignalMapper::mappedInt, this, [this](int item) { handled.push_back(item); });
  }
  QCheckBox* box;
  QLineEdit* edit;
  std::vector<int> handled;
};

TEST(DialogResponder, ValuesAndTextsByItemNumber) {
  ItemDialog d;
  d.SetControlValue(11, 2);
  EXPECT_FALSE(d.box->isChecked());
  d.SetControlValue(11, 1);
  EXPECT_TRUE(d.box->isChecked());
  EXPECT_EQ(d.GetControlValue(11), 1);
  EXPECT_EQ(d.GetControlValue(99), 0);

  d.SetDialogItemText(12, "0.75");
  char text[256] = "stale";
  d.GetDialogItemText(12, text);
  EXPECT_STREQ(text, "0.75");
  d.GetDialogItemText(99, text);
  EXPECT_STREQ(text, "");
  QString kept = QStringLiteral("kept");
  d.GetDialogItemText(99, kept);
  EXPECT_EQ(kept, "kept");
  d.SetDialogItemText(12, QString(300, QChar('x')));
  d.GetDialogItemText(12, text);
  EXPECT_EQ(std::strlen(text), 255u);
  d.SetDialogItemText(12, static_cast<const char*>(nullptr));
  EXPECT_TRUE(d.edit->text().isEmpty());

  d.DisableControl(12);
  EXPECT_FALSE(d.edit->isEnabled());
  d.EnableControl(12);
  EXPECT_TRUE(d.edit->isEnabled());
  d.SetVisible(11, false);
  EXPECT_TRUE(d.box->isHidden());
  d.DisableControl(99);  // no control: nothing
}

TEST(DialogResponder, ClickReachesTheHandlerOnceAndTheMapperDiesWithItsOwner) {
  auto* d = new ItemDialog;
  d->show();
  QTest::mouseClick(d->box, Qt::LeftButton);
  EXPECT_EQ(d->handled, std::vector<int>{11});
  QPointer<QSignalMapper> mapper = d->mControlMapper;
  delete d;
  EXPECT_TRUE(mapper.isNull());
}

TEST(DialogResponder, SelectMenuItemCountsFromOne) {
  QComboBox menu;
  menu.addItems({"first", "second"});
  menu.setCurrentIndex(1);
  SelectMenuItem(&menu, 1);
  EXPECT_EQ(menu.currentIndex(), 0);
}

} // namespace
