// SHFileOperationW of the stand-in: copies and permanent deletes of files and
// folder trees, without a window or a question (the machine is headless, so
// there is nobody to ask: existing files are overwritten, folders made as
// needed, read-only files and folders handled like others).
//
// - FO_DELETE deletes every name of pFrom: a file, or a folder with all it
//   holds. A name whose last component has wildcards ("dir\*.*") stands for
//   the entries it matches.
// - FO_COPY copies every name of pFrom to the one destination of pTo. The
//   items go into the destination folder (made when missing) when pFrom has
//   wildcards or several names or the destination is a folder already;
//   otherwise the destination is the copy's own name. Folders are copied with
//   all they hold, merged into a folder of that name that is there already.
// - A symbolic link is never followed into a folder: a delete removes the link
//   itself and leaves its target alone, and a copy leaves links to folders
//   out (a link to a file is copied as the file).
//
// fFlags may hold FOF_SILENT, FOF_NOCONFIRMATION, FOF_NOCONFIRMMKDIR and
// FOF_NOERRORUI; other flags and operations are refused. Answers 0 on success,
// else the first failure: ERROR_INVALID_PARAMETER for a bad request,
// ERROR_FILE_NOT_FOUND for a source that is not there, DE_SAMEFILE for a copy
// onto itself, DE_DESTSUBTREE for a folder copied into itself, or the error
// of the file function that failed; the work done before it stays done.
// fAnyOperationsAborted is always FALSE, as nothing is asked.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/shell/ShellTypes.h"

namespace win {

KELVO_API int SHFileOperationW(SHFILEOPSTRUCTW* operation) noexcept;

} // namespace win
