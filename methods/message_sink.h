// The one way the engine shows a message to the user.
//
// Every text that the desktop program shows in a message box titled "Kelvara" is handed to a
// sink: the main window turns it into a message box, the batch command prints it to standard
// error, tests collect it. The engine never calls a windowing toolkit itself.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace kelvara {

struct Message {
  Message(std::string text, std::string file = {}, int line = 0)
      : text(std::move(text)), file(std::move(file)), line(line) {}

  std::string text;  // exactly what the message box shows
  // Where it arose, when it concerns a file: the file's name as the user chose it, and the
  // 1-based line (0 when the message concerns the whole file). Empty for the numeric routines.
  std::string file;
  int line = 0;
};

using MessageSink = std::function<void(const Message& message)>;

}  // namespace kelvara
