#pragma once
#include <QString>

class QFontMetrics;

namespace kit::dup {

class Progress;

// The progress dialog's text for a running batch: the phase, the megabytes read
// or the folders and files counted, and the current path shortened to fit.
QString ProgressText(const QString& phase, const Progress& progress, const QFontMetrics& metrics);

}  // namespace kit::dup
