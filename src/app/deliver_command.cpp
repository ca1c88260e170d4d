#include "app/commands.h"

namespace oplever::app {

int deliverCommand(const Settings&, const QString&, QTextStream&, QTextStream& err) {
    err << "oplever: the deliver command is not built yet\n";
    return kExitFailure;
}

} // namespace oplever::app
