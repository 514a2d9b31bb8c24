/*
 * Tests the session's host identity for an exact match, not a prefix; the array size deduced from
 * each field bounds the comparison.
 */
#include "shared/host_name.h"

#include <cstring>

#include "shared/session.h"

namespace {
template <size_t N>
bool FieldIs(const char (&field)[N], const char* text) {
    return std::strncmp(field, text, N) == 0;
}
}  // namespace

bool HostNameIs(const char* productName) { return FieldIs(g_session.appIdentity.ProductName, productName); }

bool HostFamilyIs(const char* productFamily) { return FieldIs(g_session.appIdentity.ProductFamily, productFamily); }
