#include "platform/spooler/FormRecord.h"

#include "platform/WinError.h"
#include "platform/spooler/Forms.h"

namespace win::spooler {

DWORD formRecordError(const FormRecord& form) noexcept {
    if (form.name.empty() || form.name.find(u'\0') != std::u16string::npos) {
        return ERROR_INVALID_FORM_NAME;
    }
    const bool sized = form.width > 0 && form.height > 0;
    const bool areaInside = 0 <= form.left && form.left < form.right && form.right <= form.width &&
                            0 <= form.top && form.top < form.bottom && form.bottom <= form.height;
    return sized && areaInside ? 0 : ERROR_INVALID_FORM_SIZE;
}

} // namespace win::spooler
