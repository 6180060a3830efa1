// The sub-commands of kalden, one file each: each takes its arguments (the
// first being "kalden COMMAND") and returns the exit status.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace cli {

int runPorts(const QStringList& args, QTextStream& out, QTextStream& err);
int runFrame(const QStringList& args, QTextStream& out);
int runSend(const QStringList& args, QTextStream& out, QTextStream& err);
int runIdentify(const QStringList& args, QTextStream& out, QTextStream& err);
int runLog(const QStringList& args, QTextStream& out);
int runServe(const QStringList& args, QTextStream& out, QTextStream& err);
int runBoard(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace cli
