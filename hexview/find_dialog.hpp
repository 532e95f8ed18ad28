#pragma once
#include <QDialog>
#include <QString>

#include "hexview/search_pattern.hpp"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace kit::hexview {

// What the user asked to find.
struct FindRequest {
  QString text;
  PatternKind kind = PatternKind::kCp1251Text;
  bool ignore_case = false;
};

// The pattern, its kind and whether case matters; opens with the last request.
class FindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FindDialog(const FindRequest& last, QWidget* parent = nullptr);
  FindRequest request() const;

  QLineEdit* Edit1;
  QRadioButton* RadioButton1;  // text in Windows-1251
  QRadioButton* RadioButton2;  // text in UTF-8
  QRadioButton* RadioButton3;  // hexadecimal bytes
  QCheckBox* CheckBox1;        // ignore case

 private:
  void KindChanged();
};

}  // namespace kit::hexview
