#include "app/commands.h"

namespace oplever::app {

int intakeCommand(const Settings&, const QString&, const std::optional<QString>&, QTextStream&,
                  QTextStream& err) {
    err << "oplever: the intake command is not built yet\n";
    return kExitFailure;
}

} // namespace oplever::app
