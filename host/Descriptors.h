// What a program makes sure of about its descriptors before anything else:
// that the three standard ones are taken, and (for a program that holds
// many connections) that it may open as many as the system lets it. One
// implementation per platform: PosixDescriptors.cpp, and Win32Descriptors.cpp,
// where a closed standard handle is never handed out again and neither
// question arises.
#pragma once

namespace host {

// Opens the null device onto each of standard input, output and error that
// is closed. Called first thing in main, before Qt or anything else opens a
// file: the system hands out the lowest free descriptor, so the first file
// opened with standard error closed (a serial port) would be descriptor 2,
// and every message meant for the user would go there. False when the null
// device cannot be opened; the program must not go on then.
bool TakeClosedStandardDescriptors();

// Raises the soft limit on open descriptors to the hard one. A service
// manager gives 1024 soft and far more hard, so that programs that use
// select() stay below FD_SETSIZE; ours wait with poll and epoll. Where the
// raise is refused the limit stays as it was.
void RaiseDescriptorLimit();

}  // namespace host
