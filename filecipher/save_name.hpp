#pragma once
#include <QString>
#include <string>

namespace kit::filecipher {

// The name the save dialog proposes for an input, and the file a chosen path stands for.
// File names are bytes; the dialog shows them as UTF-8 text. A name that is not UTF-8
// is shown with "�" for what cannot be read, and that shown name, if the user keeps it,
// stands for the input's own name rather than for a name with "�" in it.
class SaveName {
 public:
  explicit SaveName(std::string bytes);

  const QString& shown() const { return shown_; }
  // Whether the shown name is the name itself; when not, the user is told before writing.
  bool exact() const { return exact_; }
  // Whether `chosen` keeps a shown name that is not exact.
  bool KeepsInexactName(const QString& chosen) const;
  // The path to write for a path chosen in the dialog.
  std::string PathFor(const QString& chosen) const;

 private:
  std::string bytes_;
  QString shown_;
  bool exact_;
};

}  // namespace kit::filecipher
