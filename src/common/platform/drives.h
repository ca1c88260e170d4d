#pragma once

#include <QList>
#include <QString>

// The drives of a Windows machine, as its file manager shows them.
namespace oplever::platform {

struct Drive {
    enum class Kind { Fixed, Removable, Network, Optical, Memory };
    QString root;  // "C:/"
    QString label; // the volume's name, empty where it has none
    Kind kind = Kind::Fixed;
};

// The lettered drives that are ready (a removable drive holds a medium, a
// network drive answers), in letter order. Windows only: other systems
// mount volumes in folders (see window/drive_list.h).
QList<Drive> readyDrives();

} // namespace oplever::platform
