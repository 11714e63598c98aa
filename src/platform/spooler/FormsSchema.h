// The schema step of the spooler store that makes its forms database: the
// forms table, seeded with the built-in paper sizes of a fresh Windows in the
// order Windows lists them (the first forty-seven of its paper numbers, then
// A2, A6 and B6 (JIS)). Sizes are in thousandths of a millimetre; a built-in
// form's imageable area is the whole sheet and its keyword its name.
#pragma once

namespace win::spooler {

inline constexpr const char kFormsSchemaStep[] =
    "CREATE TABLE IF NOT EXISTS forms("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE,"
    " flags INTEGER NOT NULL,"
    " width INTEGER NOT NULL, height INTEGER NOT NULL,"
    " arealeft INTEGER NOT NULL, areatop INTEGER NOT NULL,"
    " arearight INTEGER NOT NULL, areabottom INTEGER NOT NULL,"
    " keyword BLOB NOT NULL);"
    "WITH builtin(name, width, height) AS (VALUES"
    " ('Letter', 215900, 279400), ('Letter Small', 215900, 279400),"
    " ('Tabloid', 279400, 431800), ('Ledger', 431800, 279400),"
    " ('Legal', 215900, 355600), ('Statement', 139700, 215900),"
    " ('Executive', 184150, 266700), ('A3', 297000, 420000),"
    " ('A4', 210000, 297000), ('A4 Small', 210000, 297000),"
    " ('A5', 148000, 210000), ('B4 (JIS)', 257000, 364000),"
    " ('B5 (JIS)', 182000, 257000), ('Folio', 215900, 330200),"
    " ('Quarto', 215000, 275000), ('10x14', 254000, 355600),"
    " ('11x17', 279400, 431800), ('Note', 215900, 279400),"
    " ('Envelope #9', 98425, 225425), ('Envelope #10', 104775, 241300),"
    " ('Envelope #11', 114300, 263525), ('Envelope #12', 120650, 279400),"
    " ('Envelope #14', 127000, 292100), ('C size sheet', 431800, 558800),"
    " ('D size sheet', 558800, 863600), ('E size sheet', 863600, 1117600),"
    " ('Envelope DL', 110000, 220000), ('Envelope C5', 162000, 229000),"
    " ('Envelope C3', 324000, 458000), ('Envelope C4', 229000, 324000),"
    " ('Envelope C6', 114000, 162000), ('Envelope C65', 114000, 229000),"
    " ('Envelope B4', 250000, 353000), ('Envelope B5', 176000, 250000),"
    " ('Envelope B6', 176000, 125000), ('Envelope', 110000, 230000),"
    " ('Envelope Monarch', 98425, 190500), ('6 3/4 Envelope', 92075, 165100),"
    " ('US Std Fanfold', 377825, 279400), ('German Std Fanfold', 215900, 304800),"
    " ('German Legal Fanfold', 215900, 330200), ('B4 (ISO)', 250000, 353000),"
    " ('Japanese Postcard', 100000, 148000), ('9x11', 228600, 279400),"
    " ('10x11', 254000, 279400), ('15x11', 381000, 279400),"
    " ('Envelope Invite', 220000, 220000), ('A2', 420000, 594000),"
    " ('A6', 105000, 148000), ('B6 (JIS)', 128000, 182000))"
    " INSERT OR IGNORE INTO forms(name, folded, flags, width, height, arealeft, areatop,"
    " arearight, areabottom, keyword)"
    " SELECT name, upper(name), 1, width, height, 0, 0, width, height, CAST(name AS BLOB)"
    " FROM builtin;";

} // namespace win::spooler
