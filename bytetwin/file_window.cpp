#include "bytetwin/file_window.hpp"

#include <QKeyEvent>
#include <QTableView>

#include "dupfinder/finder_window.hpp"

namespace kit::bytetwin {
namespace {

// Hands key presses in the list to `ListView1KeyDown`, then lets the list have them.
class KeyDownBinding : public QObject {
 public:
  explicit KeyDownBinding(QObject* parent) : QObject(parent) { setObjectName("ListView1KeyDown"); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ListView1KeyDown(*static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void ListView1KeyDown(QKeyEvent&) {}

void PrepareWindow(dup::TForm1& form) { form.ListView1->installEventFilter(new KeyDownBinding(form.ListView1)); }

}  // namespace kit::bytetwin
