/*
 * Appends each non-empty chunk at the string's end, with its length given explicitly.
 */
#include "xml/XmlOutputUtf8StringCallback.h"

#include "text/CPString.h"

void XmlOutputUtf8StringCallback::HandleOutput(unsigned char* const data, unsigned long length) {
    if (length == 0) {
        return;
    }
    target_.insert(CPString::npos, reinterpret_cast<const char*>(data), length);
}
