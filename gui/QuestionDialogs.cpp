#include "gui/QuestionDialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

// The widgets both forms share: the message, the icon and the button box.
struct QuestionForm {
  QDialogButtonBox* buttonBox = nullptr;
  QLabel* text = nullptr;
  QLabel* icon = nullptr;

  void build(QDialog* dialog, const char* context, QSize size, QRect buttons, QRect textRect, QRect iconRect) {
    dialog->setObjectName(QString::fromLatin1(context));
    dialog->resize(size);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(buttons);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    text = new QLabel(dialog);
    text->setObjectName(QStringLiteral("text"));
    text->setGeometry(textRect);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setWordWrap(true);
    icon = new QLabel(dialog);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setGeometry(iconRect);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  }

  void showIcon() { icon->setPixmap(QPixmap(QStringLiteral(":/Images/Quorin48.png"))); }

  // Puts the message into the label. A message longer than the form's label
  // holds makes the label, and the dialog below it, taller, so the question
  // is never cut off; the form's size is the least.
  void setMessage(QDialog* dialog, const QString& message) {
    text->setText(message);
    const int needed = text->heightForWidth(text->width());
    const int grow = needed - text->height();
    if (grow <= 0) return;
    text->resize(text->width(), needed);
    buttonBox->move(buttonBox->x(), buttonBox->y() + grow);
    dialog->resize(dialog->width(), dialog->height() + grow);
  }
};

} // namespace

struct TTwoButtonDialog::Form : QuestionForm {
  void setupUi(QDialog* dialog) {
    build(dialog, "TTwoButtonDialog", QSize(394, 132), QRect(115, 88, 264, 32), QRect(84, 16, 288, 63),
          QRect(11, 13, 48, 48));
    dialog->setWindowTitle(QCoreApplication::translate("TTwoButtonDialog", "Dialog"));
  }
};

struct TContinueCancelDialog::Form : QuestionForm {
  void setupUi(QDialog* dialog) {
    build(dialog, "TContinueCancelDialog", QSize(396, 113), QRect(190, 76, 198, 32), QRect(84, 16, 294, 47),
          QRect(17, 16, 48, 48));
    // The message is shown as written: a question about a file called
    // "<b>.dat" must not turn bold.
    text->setTextFormat(Qt::PlainText);
    dialog->setWindowTitle(QCoreApplication::translate("TContinueCancelDialog", "Tirel"));
  }
};

TTwoButtonDialog::TTwoButtonDialog(const char* message, const char* acceptCaption, const char* rejectCaption,
                                   QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Form>()) {
  ui->setupUi(this);
  ui->showIcon();
  setAcceptLabel(acceptCaption);
  setRejectLabel(rejectCaption);
  setMessage(message);
}

TTwoButtonDialog::TTwoButtonDialog(const char* message, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Form>()) {
  ui->setupUi(this);
  ui->setMessage(this, Utf8(message));
  ui->showIcon();
}

TTwoButtonDialog::~TTwoButtonDialog() = default;

void TTwoButtonDialog::setAcceptLabel(const char* caption) {
  ui->buttonBox->button(QDialogButtonBox::Ok)->setText(Utf8(caption));
}

void TTwoButtonDialog::setRejectLabel(const char* caption) {
  ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(Utf8(caption));
}

void TTwoButtonDialog::setMessage(const char* message) { ui->setMessage(this, Utf8(message)); }

TContinueCancelDialog::TContinueCancelDialog(const char* message, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Form>()) {
  ui->setupUi(this);
  ui->setMessage(this, Utf8(message));
  ui->showIcon();
  ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Continue"));
}

TContinueCancelDialog::~TContinueCancelDialog() = default;
