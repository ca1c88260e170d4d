#include "app/commands.h"

#include "common/failure.h"
#include "delivery/delivery_list.h"
#include "register/register.h"

namespace oplever::app {

int deliverCommand(const Settings& settings, const QString& batch, QTextStream& out,
                   QTextStream& err) {
    try {
        // A batch text that cannot name a list is refused before the register is reached.
        delivery::deliveryListPath(settings.dataDir, batch);
        const auto reg = Register::open(RegisterLocation::parse(settings.registerLocation));
        const delivery::DeliveryResult result =
            delivery::writeDeliveryList(*reg, settings.dataDir, batch);
        reg->close();
        for (const QString& line : delivery::deliveryReport(result, batch)) {
            out << line << "\n";
        }
        return kExitOk;
    } catch (const Failure& failure) {
        err << userMessage(failure) << "\n";
        return kExitFailure;
    }
}

} // namespace oplever::app
