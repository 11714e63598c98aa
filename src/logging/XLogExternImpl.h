// The flat logging hooks of the library's undecorated interface. They take
// no action: whatever a caller passes is ignored and each returns at once.
#pragma once

#include "CorvaneExport.h"

extern "C" {
KELVO_API void XLog1ExternImpl(const char* format, ...);
KELVO_API void XLog2ExternImpl(const char* format, ...);
KELVO_API void XLog3ExternImpl(const char* format, ...);
KELVO_API void XLog4ExternImpl(const char* format, ...);
KELVO_API void XLog5ExternImpl(const char* format, ...);
KELVO_API void XLogErrorExternImpl(const char* format, ...);
KELVO_API void XLogWarnExternImpl(const char* format, ...);
KELVO_API void XLogFlow1ExternImpl(const char* format, ...);
KELVO_API void XLogFlow2ExternImpl(const char* format, ...);
KELVO_API void XLogFlow3ExternImpl(const char* format, ...);
}
