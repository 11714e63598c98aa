// The flat submission of a print-ready file: the file's bytes, optionally
// behind a UTF-8 text header, go to a print queue as one raw job, with the
// caller's job parameters in the job's client job data (entries 600 to 604).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

// 0: the job was not started, the file could not be read whole, or something
// failed on the way (reported to the exception facility); 1: submitted;
// 2: the print-time dialog cancelled the job (client-job-data entry 200 is 2)
// or the job was gone when its data was read back.
extern "C" KELVO_API int
SubmitPrintReadyFileToQueue(const win::WCHAR* queueName, const win::WCHAR* documentName,
                            const win::WCHAR* filePath, const win::WCHAR* datatype,
                            int jobParameter601, const win::WCHAR* jobParameter602,
                            int jobParameter603, int jobParameter604, const win::WCHAR* header);
