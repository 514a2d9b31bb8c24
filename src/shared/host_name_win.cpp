// The host names that live in the string table.
#include <string>

#include "shared/host_name.h"
#include "shared/strings.h"

bool HostNameIsText(uint16_t stringId) {
    const std::string text = ToAnsi(LoadText(stringId));
    return !text.empty() && HostNameIs(text.c_str());
}
