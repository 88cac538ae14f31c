#pragma once
// The database search's trace of its requests and replies (URLs, headers,
// reply bodies, CIF parsing steps). Silent unless asked for, e.g. with
// QT_LOGGING_RULES="quorin.database.debug=true"; what the user needs to
// know goes to the window's status line and the log instead.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDatabaseSearch)
