#pragma once
// The choice of an axis of rotation for a movie: five radio buttons (about
// Y at start) and OK/Cancel. The caller reads the checked button after exec.

#include <QDialog>

class QDialogButtonBox;
class QGroupBox;
class QRadioButton;
class QVBoxLayout;
class QWidget;

class TCreateMovieDialog : public QDialog {
  Q_OBJECT
public:
  explicit TCreateMovieDialog(QWidget* parent = nullptr);

  QDialogButtonBox* buttonBox = nullptr;
  QGroupBox* groupBox = nullptr;
  QWidget* layoutWidget = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QRadioButton* rotateX = nullptr;
  QRadioButton* rotateY = nullptr;
  QRadioButton* rotateZ = nullptr;
  QRadioButton* rotateXYZ = nullptr;
  QRadioButton* rotate111 = nullptr;
};
