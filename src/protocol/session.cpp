/*
 * Defines the single session object, which lives as long as the module.
 */
#include "protocol/session.h"

DataSourceSession g_session;
