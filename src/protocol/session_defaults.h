// The values of a freshly opened session.
#pragma once
#include <string>

// A unique name in the temporary directory with the transfer file extension; the file
// itself does not exist. Empty when the system gives no name.
std::string MakeTransferFileName();
// Transfer group, image information, layouts, file set-ups, strip record copy, pending
// count, capability indexes and the scanner window, as every open leaves them.
void ResetSessionDefaults();
