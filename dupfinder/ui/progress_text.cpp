/*
 * Builds the progress dialog's three-line label: the phase with an ellipsis, then megabytes read
 * or folders and files counted, then the current path shortened to fit.
 */
#include "dupfinder/ui/progress_text.hpp"

#include <QFontMetrics>

#include "platform/job_progress.hpp"

namespace kit::dup {
namespace {

// Divides by 2^20 and keeps one decimal, so 1572864 bytes gives "1.5".
QString Megabytes(uint64_t bytes) { return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', 1); }

}  // namespace

QString ProgressText(const QString& phase, const JobProgress& progress, const QFontMetrics& metrics) {
  QString text = phase + QString::fromUtf8("…");
  const uint64_t total = progress.total;
  if (total > 0) {
    text += QString::fromUtf8("\nПрочитано: %1 из %2 МБ").arg(Megabytes(progress.done), Megabytes(total));
  } else {
    text += QString::fromUtf8("\nПапок: %1, файлов: %2").arg(progress.folders).arg(progress.files);
  }
  const QString current = QString::fromUtf8(progress.Current());
  // Middle elision keeps both ends of the path within 400 pixels.
  return text + QLatin1Char('\n') + metrics.elidedText(current, Qt::ElideMiddle, 400);
}

}  // namespace kit::dup
