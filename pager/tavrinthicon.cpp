// The program's icon, kept as XPM source so that it stays editable by hand and needs no resource.
#include "pager/tavrinthicon.h"

#include <QPixmap>

namespace tav {

namespace {
#include "pager/tavrinth.xpm"
}  // namespace

QImage TavrinthIconImage() {
    return QImage(tavrinth_xpm);
}

QIcon TavrinthIcon() {
    return QIcon(QPixmap::fromImage(TavrinthIconImage()));
}

}  // namespace tav
