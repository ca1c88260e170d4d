#pragma once

#include <QCoreApplication>

#include <algorithm>
#include <climits>

namespace oplever {

// The translation contexts of the texts that plain functions show a person,
// one per part of the program; classes with Q_OBJECT use their own tr().
// Call them as e.g. RegisterText::tr("...") so the translation tools find them.
struct CommonText {
    Q_DECLARE_TR_FUNCTIONS(Common)
};
struct RegisterText {
    Q_DECLARE_TR_FUNCTIONS(Register)
};
struct StartupText {
    Q_DECLARE_TR_FUNCTIONS(Startup)
};
struct IntakeText {
    Q_DECLARE_TR_FUNCTIONS(Intake)
};
struct DeliveryText {
    Q_DECLARE_TR_FUNCTIONS(Delivery)
};
struct CommandText {
    Q_DECLARE_TR_FUNCTIONS(Command)
};
struct WindowText {
    Q_DECLARE_TR_FUNCTIONS(Window)
};

// A count as the plural forms take it: tr(..., n) counts in int.
inline int countOf(qint64 count) {
    return static_cast<int>(std::clamp<qint64>(count, INT_MIN, INT_MAX));
}

} // namespace oplever
