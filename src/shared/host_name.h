// The bound host's identity against the names of hosts that are treated apart. Its texts
// were checked for their terminating zero at open; comparisons are case-sensitive.
#pragma once
#include <cstdint>

bool HostNameIs(const char* productName);
bool HostFamilyIs(const char* productFamily);
// The host's product name against a string-table text of the current language (never
// equal to a text the table does not have).
bool HostNameIsText(uint16_t stringId);
