// The schema step of the spooler store that keeps other machines' print
// servers and this machine's connections to them. Server, port and share
// names are compared folded (upper case), each within its server.
//   printservers(id, name, folded)
//   serverports(id, server, name, folded, monitor, description)
//   serverportvalues(port, name, folded, value)  a port's configuration
//   servershares(id, server, name, share, folded, port, driver)  the shared
//            queues, folded being the share name's
//   connections(id, name, folded)  "\\srv\share" or "\\http://srv\q", in the
//            order they were added
#pragma once

namespace win::spooler {

inline constexpr const char kPrintServersSchemaStep[] =
    "CREATE TABLE IF NOT EXISTS printservers("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS serverports("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " server INTEGER NOT NULL REFERENCES printservers(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, folded TEXT NOT NULL,"
    " monitor TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '',"
    " UNIQUE(server, folded));"
    "CREATE TABLE IF NOT EXISTS serverportvalues("
    " port INTEGER NOT NULL REFERENCES serverports(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, folded TEXT NOT NULL, value TEXT NOT NULL,"
    " PRIMARY KEY(port, folded));"
    "CREATE TABLE IF NOT EXISTS servershares("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " server INTEGER NOT NULL REFERENCES printservers(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, share TEXT NOT NULL, folded TEXT NOT NULL,"
    " port TEXT NOT NULL, driver TEXT NOT NULL, UNIQUE(server, folded));"
    "CREATE TABLE IF NOT EXISTS connections("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE);";

} // namespace win::spooler
