/*
 * Turns a path chosen in the save dialog into bytes, putting back the input's own name bytes where
 * the dialog kept its inexact shown form.
 */
#include "filecipher/save_name.hpp"

#include <QFile>

namespace kit::filecipher {

SaveName::SaveName(std::string bytes)
    : bytes_(std::move(bytes)),
      shown_(QFile::decodeName(QByteArray::fromStdString(bytes_))),
      exact_(QFile::encodeName(shown_).toStdString() == bytes_) {}

bool SaveName::KeepsInexactName(const QString& chosen) const {
  // The leading '/' makes only a whole last component count, not a longer name that merely ends in
  // the shown one.
  return !exact_ && chosen.endsWith(QLatin1Char('/') + shown_);
}

std::string SaveName::PathFor(const QString& chosen) const {
  if (!KeepsInexactName(chosen)) return QFile::encodeName(chosen).toStdString();
  // For "/d/" followed by shown_, only "/d/" is encoded and bytes_ follows unchanged.
  return QFile::encodeName(chosen.chopped(shown_.size())).toStdString() + bytes_;
}

}  // namespace kit::filecipher
