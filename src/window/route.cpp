#include "window/route.h"

#include "common/text.h"

namespace oplever::window {

QString routeOf(const QString& path, QChar separator) {
    using namespace oplever::text;
    const Text mark = toText(QString(separator));
    Text route = toText(path.toUpper());
    // One pass per separator, each dropping everything up to the first one left.
    while (position(route, mark) > 0) {
        const long long p = position(route, mark);
        route = substring(route, p + 1, static_cast<long long>(route.size()));
    }
    return toQString(route);
}

} // namespace oplever::window
