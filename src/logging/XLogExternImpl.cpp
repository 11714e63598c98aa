#include "logging/XLogExternImpl.h"

// The arguments are never read, so no va_list is opened.
extern "C" {
void XLog1ExternImpl(const char*, ...) {}
void XLog2ExternImpl(const char*, ...) {}
void XLog3ExternImpl(const char*, ...) {}
void XLog4ExternImpl(const char*, ...) {}
void XLog5ExternImpl(const char*, ...) {}
void XLogErrorExternImpl(const char*, ...) {}
void XLogWarnExternImpl(const char*, ...) {}
void XLogFlow1ExternImpl(const char*, ...) {}
void XLogFlow2ExternImpl(const char*, ...) {}
void XLogFlow3ExternImpl(const char*, ...) {}
}
