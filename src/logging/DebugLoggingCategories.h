// The KC_ debug-logging categories: a 64-bit mask that a log call, a throw or
// an assertion carries besides its verbosity level. Each of bits 0 to 58 names
// one component or concern; KC_NONE and KC_ALL are the empty and the full mask.
// The enumerator names are also the category names of the configuration text.
#pragma once

#include <cstdint>

enum tagDebugLoggingCategoryEnumType : std::uint64_t {
    KC_NONE = 0,
    KC_ERR = 1ull << 0, // passes every destination filter that allows it at all
    KC_TRACE = 1ull << 1,
    KC_PERFORMANCE = 1ull << 2,
    KC_UTILDLL = 1ull << 3, // every site of this library
    KC_BIDIQUERY = 1ull << 4,
    KC_JOB_EVENTAPP = 1ull << 5,
    KC_ADV_KCPT_FILTERDLL = 1ull << 6,
    KC_COMMDLL = 1ull << 7,
    KC_FILTER_UTILDLL = 1ull << 8,
    KC_ANNOTATION_FILTERDLL = 1ull << 9,
    KC_PROXY_FILTERDLL = 1ull << 10,
    KC_CORE_INTEROPDLL = 1ull << 11,
    KC_COMM_INTEROPDLL = 1ull << 12,
    KC_PDL_FILTERDLL = 1ull << 13,
    KC_TRANSFORM_FILTERDLL = 1ull << 14,
    KC_INTEROP_CORE_WRTDLL = 1ull << 15,
    KC_INNER_CORE = 1ull << 16,
    KC_OUTER_CORE = 1ull << 17,
    KC_FILTER_UTILITIES = 1ull << 18,
    KC_UTILITIES = 1ull << 19,
    KC_CORE_FILTER = 1ull << 20,
    KC_FLOW = 1ull << 21,
    KC_DRIVER_ENTRY = 1ull << 22,
    KC_TIMING = 1ull << 23,
    KC_COREDLLS = 1ull << 24,
    KC_ATTRADV = 1ull << 25,
    KC_ATTRDUMP = 1ull << 26,
    KC_ATTRIBUTES = 1ull << 27,
    KC_CAPABILITIES = 1ull << 28,
    KC_CONSTRAINT = 1ull << 29,
    KC_CONSTRAINT_VERBOSE = 1ull << 30,
    KC_DATAMODEL = 1ull << 31,
    KC_DATAMODEL_INNERDLL = 1ull << 32,
    KC_DEFAULTSETTINGS = 1ull << 33,
    KC_FEATURE_CHANGE_DEBUGGER = 1ull << 34,
    KC_FEATUREREF = 1ull << 35,
    KC_OBSERVER = 1ull << 36,
    KC_SPECIALPAGES = 1ull << 37,
    KC_TRANSACTIONS = 1ull << 38,
    KC_TRANSACTORS = 1ull << 39,
    KC_TRANSLATORS = 1ull << 40,
    KC_XML_CONSTRAINT = 1ull << 41,
    KC_INTEROP_OBSERVED_FEATURES = 1ull << 42,
    KC_MANAGED = 1ull << 43,
    KC_PINVOKE = 1ull << 44,
    KC_CBRS = 1ull << 45,
    KC_DEVICESTATUS = 1ull << 46,
    KC_HANDLERS = 1ull << 47,
    KC_NAMEDPAPER = 1ull << 48,
    KC_PRINTTICKET = 1ull << 49,
    KC_THREAD = 1ull << 50,
    KC_ASYNCH_HTTP = 1ull << 51,
    KC_ATTRBYTES = 1ull << 52, // attribute-bytes code
    KC_COMPRESS = 1ull << 53,  // compression code
    KC_DICTINFRA = 1ull << 54,
    KC_PROCESS = 1ull << 55,
    KC_REGISTRY = 1ull << 56, // registry code
    KC_XMLPARSE = 1ull << 57, // XML parser
    KC_PRINT_HELPER_UTILDLL = 1ull << 58,
    // Bits 59 to 63 have no name of their own.
    KC_ALL = ~0ull,
};
