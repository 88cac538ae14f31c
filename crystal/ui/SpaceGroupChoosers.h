#pragma once
// The space-group choosers, one per crystal system: small frameless modal
// dialogs that pick a space group of the system by its number in the
// International Tables, typed into "lineEdit" (or picked on the system's map
// of symbols, "mapLabel"). Four of them offer a second setting
// ("secondSetting"; rhombohedral axes in the trigonal chooser).
//
// The map is drawn from the space-group symbols: a grid of 57 x 23-pixel
// cells holding the Hermann-Mauguin symbols of the system in order of
// number, row by row. OK with a number field that holds no number of the
// chooser's range is refused with a message naming the range.
//
// Opening protocol: construct with the current number when it lies in the
// chooser's range (else the range's first number) and, where there is an
// option, the current setting; move the top-left corner to the cursor;
// exec(); on Accepted read spaceGroupNumber and secondSetting().

#include <QDialog>
#include <QPixmap>
#include <QPoint>

class QCheckBox;
class QLineEdit;
class TClickableMap;

// The grid of one chooser's map.
struct SpaceGroupMapGeometry {
  int columns;
  int rows;
  QPoint origin;  // the top-left corner of the first cell in the picture
};

// The picture of the symbols of numbers first .. first + count - 1 in the
// grid (cells of 57 x 23 pixels), with the grid's margins around it.
QPixmap SpaceGroupMapPicture(int first, int count, const SpaceGroupMapGeometry& grid);

class TSpaceGroupChooser : public QDialog {
  Q_OBJECT

public:
  // The number chosen so far; only numbers of the chooser's range are taken.
  int spaceGroupNumber = 0;

  int FirstNumber() const { return mFirst; }
  int NumberCount() const { return mCount; }
  // Whether the setting option is ticked (false in a chooser without one).
  bool secondSetting() const;
  TClickableMap* map() const { return mMap; }

public Q_SLOTS:
  // A cell of the map (index = number - first number); an index outside the
  // range or of the current number is ignored.
  void chooseSpaceGroup(int index);
  // The number field's text; a text that is not a number of the range is
  // ignored.
  void spaceGroupEdited(const QString& text);
  // Refuses a number field that holds no number of the range.
  void accept() override;

protected:
  // option: the setting check box's caption, or null for none; on its own
  // line above the number row when optionOnOwnLine.
  TSpaceGroupChooser(int first, int count, const SpaceGroupMapGeometry& grid, int start, const char* option,
                     bool startSetting, bool optionOnOwnLine, QWidget* parent);
  // Selects the map's cell of the current number.
  void ShowSelection();

  QLineEdit* mNumberField = nullptr;
  QCheckBox* mSettingBox = nullptr;
  TClickableMap* mMap = nullptr;
  QWidget* mButtons = nullptr;

  void resizeEvent(QResizeEvent* event) override;

private:
  int mFirst;
  int mCount;
};

class TMonoclinicSpacegroupDialog : public TSpaceGroupChooser {
  Q_OBJECT
public:
  TMonoclinicSpacegroupDialog(int number, QWidget* parent);
};

class TOrthorhombicSpacegroupDialog : public TSpaceGroupChooser {
  Q_OBJECT
public:
  TOrthorhombicSpacegroupDialog(int number, bool secondSetting, QWidget* parent);
};

class TTetragonalSpacegroupDialog : public TSpaceGroupChooser {
  Q_OBJECT
public:
  TTetragonalSpacegroupDialog(int number, bool secondSetting, QWidget* parent);
};

class TTrigonalSpacegroupDialog : public TSpaceGroupChooser {
  Q_OBJECT
public:
  TTrigonalSpacegroupDialog(int number, bool rhombohedralAxes, QWidget* parent);
};

class THexagonalSpacegroupDialog : public TSpaceGroupChooser {
  Q_OBJECT
public:
  THexagonalSpacegroupDialog(int number, QWidget* parent);
};

class TCubicSpacegroupDialog : public TSpaceGroupChooser {
  Q_OBJECT
public:
  TCubicSpacegroupDialog(int number, bool secondSetting, QWidget* parent);
};

// Runs the chooser of the crystal system (0 monoclinic with triclinic, 1
// orthorhombic, 2 tetragonal, 3 trigonal, 4 hexagonal, 5 cubic) by the
// opening protocol above, over parent at topLeft: it starts on *number when
// that lies in the system's range, else on the range's first number, and
// on *secondSetting only for a number in range. True, with *number and
// (for the four choosers with a setting) *secondSetting, when a group was
// chosen; false, both untouched, on Cancel or for an unknown system.
bool RunSpaceGroupChooser(int system, QPoint topLeft, QWidget* parent, int* number, bool* secondSetting);
