/*
 * Gathers the addresses of the sub-command constants into one list, built once at the first call.
 */
#include "cli/commands/Commands.h"

namespace cli {

const QList<const Command*>& Commands() {
  static const QList<const Command*> commands{&PortsCommand, &FrameCommand, &SendCommand, &IdentifyCommand,
                                              &ServeCommand, &LogCommand,   &BoardCommand};
  return commands;
}

}  // namespace cli
