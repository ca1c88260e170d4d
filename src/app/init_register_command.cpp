/*
 * Creates an empty register at the location in the settings and prints where it is. Any Failure
 * from parsing or creating becomes its numbered message on err and a failure exit code.
 */
#include "app/commands.h"

#include "common/failure.h"
#include "register/register.h"

namespace oplever::app {

int initRegisterCommand(const Settings& settings, QTextStream& out, QTextStream& err) {
    try {
        const RegisterLocation location = RegisterLocation::parse(settings.registerLocation);
        Register::create(location);
        out << CommandText::tr("Created an empty register at %1").arg(location.display()) << "\n";
        return kExitOk;
    } catch (const Failure& failure) {
        err << userMessage(failure) << "\n";
        return kExitFailure;
    }
}

} // namespace oplever::app
