// The program's icon: a 32 by 32 picture in 16 colours of the pager's nine screens, the home
// screen framed in the middle.
#pragma once

#include <QIcon>
#include <QImage>

namespace tav {

// The picture itself (fully transparent corners, every other pixel one of 16 colours).
QImage TavrinthIconImage();
QIcon TavrinthIcon();

}  // namespace tav
