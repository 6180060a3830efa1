// What the window program sets up before it makes its window: names, the
// Tahoma face, the real message box and the session-end signals. Shared by
// kalden-send and the start-up benchmark, so the two never drift apart.
#pragma once

void PrepareApplication();
