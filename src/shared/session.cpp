/*
 * Defines the session record, zero at load: state 0 is none of the kState values.
 */
#include "shared/session.h"

DataSourceSession g_session;
