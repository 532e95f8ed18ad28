#pragma once
#include <QString>

class QFontMetrics;

namespace kit {
class JobProgress;
}  // namespace kit

namespace kit::dup {

// The progress dialog's text for a running batch: the phase, the megabytes read
// or the folders and files counted, and the current path shortened to fit.
QString ProgressText(const QString& phase, const JobProgress& progress, const QFontMetrics& metrics);

}  // namespace kit::dup
