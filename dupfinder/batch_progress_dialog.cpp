/*
 * Shows a batch's progress in a non-modal dialog over the window, created on the first Show and
 * refilled from the shared Progress on each call. Once a byte total is known, the bar runs from 0
 * to 1000 by bytes read; before that it is a busy bar with folder and file counts. The current
 * path follows, elided in the middle. Cancel forwards to the Progress, and Hide only hides the
 * dialog.
 */
#include "dupfinder/batch_progress_dialog.hpp"

#include <QWidget>
#include <algorithm>

#include "dupfinder/progress.hpp"

namespace kit::dup {
namespace {

QString Megabytes(uint64_t bytes) { return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', 1); }

}  // namespace

BatchProgressDialog::~BatchProgressDialog() { delete dialog_; }

void BatchProgressDialog::Show(const QString& phase) {
  if (!dialog_) {
    dialog_ = new QProgressDialog(&window_);
    dialog_->setObjectName("ProgressDialog");
    dialog_->setWindowTitle(window_.windowTitle());
    dialog_->setCancelButtonText(QString::fromUtf8("Отмена"));
    // Without auto close and auto reset, the dialog neither closes nor resets its range on
    // reaching the maximum, so only Show and Hide change it.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    dialog_->setMinimumWidth(420);
    dialog_->setWindowModality(Qt::NonModal);
    QObject::connect(dialog_, &QProgressDialog::canceled, &window_, [progress = &progress_] { progress->Cancel(); });
  }
  QString text = phase + QString::fromUtf8("…");
  const uint64_t total = progress_.bytes_total;
  if (total > 0) {
    text += QString::fromUtf8("\nПрочитано: %1 из %2 МБ").arg(Megabytes(progress_.bytes_done), Megabytes(total));
    dialog_->setRange(0, 1000);
    // This is the per-mille of bytes read, capped at 1000: 512 MB done of 1024 MB gives 500.
    dialog_->setValue(static_cast<int>(std::min<uint64_t>(1000, progress_.bytes_done * 1000 / total)));
  } else {
    text += QString::fromUtf8("\nПапок: %1, файлов: %2").arg(progress_.folders).arg(progress_.files);
    dialog_->setRange(0, 0);
  }
  const QString current = QString::fromUtf8(progress_.Current());
  text += QLatin1Char('\n') + window_.fontMetrics().elidedText(current, Qt::ElideMiddle, 400);
  dialog_->setLabelText(text);
  if (progress_.Cancelled()) dialog_->setLabelText(QString::fromUtf8("Отмена…"));
  if (!dialog_->isVisible()) dialog_->show();
}

void BatchProgressDialog::Hide() {
  if (dialog_) dialog_->hide();
}

}  // namespace kit::dup
