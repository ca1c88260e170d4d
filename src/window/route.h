#pragma once

#include <QChar>
#include <QString>

namespace oplever::window {

// The name Label1 shows for an open folder: `path` upper-cased, with everything
// up to and including its last `separator` dropped. A path that ends with the
// separator (a root) gives empty text.
QString routeOf(const QString& path, QChar separator);

} // namespace oplever::window
