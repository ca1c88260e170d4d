#pragma once

#include <QString>

namespace oplever::window {

// Where XDG_RUNTIME_DIR is not set (a root session, a service), sets it to
// the per-user folder Qt itself would fall back to (the temporary folder's
// "runtime-<user>"), made private where missing, so that Qt does not warn on
// every start. A folder there that is not the user's own and private is left
// alone: Qt's warning about it is then worth reading. Gives the folder set,
// or empty.
QString prepareRuntimeFolder();

} // namespace oplever::window
