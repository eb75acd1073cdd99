/*
 * Looks a system error number up in a fixed table of English messages and returns it as a new
 * string ended by a carriage return and line feed. A code the table lacks still gives a message
 * holding its number, so the result is never empty.
 */
#include "platform/winerror.h"

#include <map>

// The number is matched as it stands: 5 gives "Access is denied." plus the line break, while an
// HRESULT such as 0x800705B4, which wraps 1460, is not unwrapped and gets the unknown text.
std::string SystemErrorText(LONG code) {
    // Built at the first call and only read afterwards. The texts leave out the line break because
    // the return at the end adds it; an entry that had its own would get two.
    static const std::map<LONG, const char*> texts = {
        {ERROR_SUCCESS, "The operation completed successfully."},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
        {ERROR_INVALID_HANDLE, "The handle is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
        {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
        {ERROR_READ_FAULT, "The system cannot read from the specified device."},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
        {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
        {ERROR_BAD_PATHNAME, "The specified path is invalid."},
        {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
        {ERROR_MORE_DATA, "More data is available."},
        {ERROR_NO_MORE_ITEMS, "No more data is available."},
        {ERROR_BADDB, "The configuration registry database is corrupt."},
        {ERROR_BADKEY, "The configuration registry key is invalid."},
        {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
        {ERROR_CANTREAD, "The configuration registry key could not be read."},
        {ERROR_CANTWRITE, "The configuration registry key could not be written."},
        {ERROR_REGISTRY_CORRUPT,
         "The structure of one of the files containing registry data is corrupt, or the system's memory image of "
         "the file is corrupt, or the file could not be recovered because the alternate copy or log was absent "
         "or corrupt."},
        {ERROR_REGISTRY_IO_FAILED,
         "An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or "
         "write out, or flush, one of the files that contain the system's image of the registry."},
        {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
        {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    };
    auto it = texts.find(code);
    // LONG is signed, so a value with the top bit set is printed with a minus sign.
    if (it == texts.end()) return "Unknown error " + std::to_string(code) + ".\r\n";
    return std::string(it->second) + "\r\n";
}
