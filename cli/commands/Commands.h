// The sub-commands of kalden, one file each in this folder.
#pragma once

#include <QList>

#include "cli/CommandLine.h"

namespace cli {

extern const Command PortsCommand;
extern const Command FrameCommand;
extern const Command SendCommand;
extern const Command IdentifyCommand;
extern const Command ServeCommand;
extern const Command LogCommand;
extern const Command BoardCommand;

// Every sub-command, in the order of the top help.
const QList<const Command*>& Commands();

}  // namespace cli
