// The schema step of the spooler store that keeps printer drivers: the driver
// packages staged in the driver store (their INF's full path, compared
// folded, and their folder), and the drivers each package holds. A driver is
// installed when "installed" is above 0; the number orders the installed
// drivers as they came, and one name and environment (both compared folded)
// has at most one installed driver. File lists are full paths joined by a
// line feed, which no Windows path holds.
#pragma once

namespace win::spooler {

inline constexpr const char kDriversSchemaStep[] =
    "CREATE TABLE IF NOT EXISTS driverpackages("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " inf TEXT NOT NULL, folded TEXT NOT NULL UNIQUE, folder TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS drivers("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " package INTEGER NOT NULL REFERENCES driverpackages(id) ON DELETE CASCADE,"
    " installed INTEGER NOT NULL DEFAULT 0,"
    " name TEXT NOT NULL, folded TEXT NOT NULL,"
    " environment TEXT NOT NULL, envfolded TEXT NOT NULL,"
    " version INTEGER NOT NULL,"
    " driverpath TEXT NOT NULL DEFAULT '', datafile TEXT NOT NULL DEFAULT '',"
    " configfile TEXT NOT NULL DEFAULT '', helpfile TEXT NOT NULL DEFAULT '',"
    " dependents TEXT NOT NULL DEFAULT '', monitor TEXT NOT NULL DEFAULT '',"
    " datatype TEXT NOT NULL DEFAULT '', previousnames TEXT NOT NULL DEFAULT '',"
    " mfg TEXT NOT NULL DEFAULT '', oemurl TEXT NOT NULL DEFAULT '',"
    " hardwareid TEXT NOT NULL DEFAULT '', provider TEXT NOT NULL DEFAULT '',"
    " driverdate INTEGER NOT NULL DEFAULT 0, driverversion INTEGER NOT NULL DEFAULT 0,"
    " devmodesize INTEGER NOT NULL DEFAULT 220, devmodeprivate BLOB);"
    "CREATE INDEX IF NOT EXISTS driversbyname ON drivers(folded, envfolded, installed);";

} // namespace win::spooler
