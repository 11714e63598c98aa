// IXZipDataReaderCallbacks: how a ZipDataReader asks its owner whether a file
// that came up short is still being written. The owner decides how long to
// wait before answering.
#pragma once

#include "CorvaneExport.h"

class KELVO_API IXZipDataReaderCallbacks {
public:
    // 0: the file is still being written and a short read is worth retrying;
    // non-zero: no more data will come.
    virtual int IsDataComplete() = 0;

protected:
    ~IXZipDataReaderCallbacks() = default;
};
