/*
 * Builds the find dialog around the last request. It has a line edit prefilled with the last text,
 * three radio buttons for the pattern kind, a case checkbox, and OK and Cancel buttons wired to
 * accept and reject. After exec, request() reads the widgets back into a FindRequest. The case
 * checkbox is enabled only while a text kind is selected.
 */
#include "hexview/find_dialog.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kit::hexview {

FindDialog::FindDialog(const FindRequest& last, QWidget* parent) : QDialog(parent) {
  setObjectName("FindDialog");
  setWindowTitle(QStringLiteral("Найти"));
  auto* column = new QVBoxLayout(this);

  auto* label = new QLabel(QStringLiteral("&Что искать:"), this);
  // Selecting the old text lets typing replace it, while it can still be kept or edited.
  Edit1 = new QLineEdit(last.text, this);
  Edit1->setObjectName("Edit1");
  Edit1->selectAll();
  // The buddy makes the label's mnemonic move focus to the edit.
  label->setBuddy(Edit1);
  column->addWidget(label);
  column->addWidget(Edit1);

  auto* kinds = new QGroupBox(QStringLiteral("Искать как"), this);
  auto* kind_column = new QVBoxLayout(kinds);
  RadioButton1 = new QRadioButton(QStringLiteral("&текст в Windows-1251"), kinds);
  RadioButton2 = new QRadioButton(QStringLiteral("т&екст в UTF-8"), kinds);
  RadioButton3 = new QRadioButton(QStringLiteral("&шестнадцатеричные байты (DE AD BE EF)"), kinds);
  for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3}) {
    kind_column->addWidget(button);
    // toggled fires both for the button turning off and for the one turning on. KindChanged reads
    // the current state each time, so both calls leave the same result.
    connect(button, &QRadioButton::toggled, this, &FindDialog::KindChanged);
  }
  column->addWidget(kinds);

  CheckBox1 = new QCheckBox(QStringLiteral("&Без учёта регистра"), this);
  CheckBox1->setChecked(last.ignore_case);
  column->addWidget(CheckBox1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Найти"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);

  // Checking a button fires toggled, which already runs KindChanged.
  switch (last.kind) {
    case PatternKind::kCp1251Text: RadioButton1->setChecked(true); break;
    case PatternKind::kUtf8Text: RadioButton2->setChecked(true); break;
    case PatternKind::kHexBytes: RadioButton3->setChecked(true); break;
  }
  // Called once more so the checkbox matches the selected kind even when no toggled signal fired.
  KindChanged();
  Edit1->setFocus();
}

FindRequest FindDialog::request() const {
  FindRequest request;
  request.text = Edit1->text();
  // Windows-1251 is the fallback whenever neither hex nor UTF-8 is checked.
  request.kind = RadioButton3->isChecked()   ? PatternKind::kHexBytes
                 : RadioButton2->isChecked() ? PatternKind::kUtf8Text
                                             : PatternKind::kCp1251Text;
  request.ignore_case = CheckBox1->isChecked();
  return request;
}

// Case means nothing for byte values.
void FindDialog::KindChanged() { CheckBox1->setEnabled(!RadioButton3->isChecked()); }

}  // namespace kit::hexview
