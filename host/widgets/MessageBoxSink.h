// The window program's message sink: a real modal box, OK only, with the
// application title as caption and the warning icon for the exclamation style.
#pragma once

class QWidget;

namespace host {

void InstallMessageBoxSink(QWidget* parent = nullptr);

}  // namespace host
