#pragma once
#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QWidget;

namespace kit::dup {

class Progress;

// The progress of a running batch over its window: the phase, the megabytes read
// or the folders and files counted, the current path. Its Cancel button cancels
// the progress. Made on first show; not modal to the application.
class BatchProgressDialog {
 public:
  BatchProgressDialog(QWidget& window, Progress& progress) : window_(window), progress_(progress) {}
  ~BatchProgressDialog();
  BatchProgressDialog(const BatchProgressDialog&) = delete;
  BatchProgressDialog& operator=(const BatchProgressDialog&) = delete;

  void Show(const QString& phase);
  void Hide();

 private:
  QWidget& window_;
  Progress& progress_;
  QPointer<QProgressDialog> dialog_;  // a child of the window, gone with this
};

}  // namespace kit::dup
