// The Qt message box and standard error box through which the core and the forms report.
#pragma once

#include <QString>

#include "engine/boxes.h"

class QWidget;

namespace tav {

// The caption of the message box: the program file's name, as the system started it.
QString ProgramFileName();

class QtMessageBoxes : public MessageBoxes {
  public:
    // parent only makes the boxes transient for that window; they are modal for the whole
    // application either way, so no other window of the program takes input meanwhile.
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}

    // Text, OK, no icon, captioned with the program file's name, centred on the display.
    void ShowMessage(std::string_view text) override;
    // message + ".", caption "Tavrinth 2.5", stop icon, OK.
    void ShowError(std::string_view message) override;

  private:
    QWidget* parent_;
};

}  // namespace tav
