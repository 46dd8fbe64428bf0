// Ending the program at any moment: every box, dialog and menu the program has open is closed,
// and any that a handler still running opens afterwards closes as soon as it shows, so nothing
// waits for the user while the pager gathers the windows and the program ends.
#pragma once

#include <QObject>

namespace tav {

class DialogCloser : public QObject {
  public:
    explicit DialogCloser(QObject* parent = nullptr) : QObject(parent) {}

    // Closes every open dialog (message and error boxes, the about box, the configuration
    // dialog, file pickers, the input query) and every open menu, each as its Cancel would, so
    // the handler that opened it goes on from there. From then on every dialog shown is closed
    // the same way once the event loop runs again.
    void CloseAll();
    bool Closing() const { return closing_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool closing_ = false;
};

}  // namespace tav
