// Operations whose engines are not built yet. They refuse honestly, so that no host is
// told a call succeeded that did nothing.
#include "protocol/handlers.h"
#include "protocol/session.h"

