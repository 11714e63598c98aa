/*
 * Passes each non-empty chunk on to the target, unchanged and in order of arrival.
 */
#include "xml/XmlOutputBufferCallback.h"

#include "values/ByteBuffer.h"

void XmlOutputBufferCallback::HandleOutput(unsigned char* const data, unsigned long length) {
    if (length == 0) {
        return;
    }
    target_.appendLpbyte(data, static_cast<win::DWORD>(length));
}
