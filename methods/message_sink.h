// The one way the engine shows a message to the user.
//
// Every text that the desktop program shows in a message box titled "Kelvara" is handed to a
// sink: the main window turns it into a message box, the batch command prints it to standard
// error, tests collect it. The engine never calls a windowing toolkit itself.
#pragma once

#include <functional>
#include <string>

namespace kelvara {

using MessageSink = std::function<void(const std::string& text)>;

}  // namespace kelvara
