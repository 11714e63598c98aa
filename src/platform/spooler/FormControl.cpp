/*
 * Turns form descriptions into store records, checks them, and passes the whole batch to the store
 * in one call. Both public functions go through changeForms, giving it the flag that marks the
 * kind of form and the store method to run. Validation comes before the store is asked for, so one
 * bad form means that no form of the batch reaches the database.
 */
#include "platform/machine/FormControl.h"

#include "platform/WinError.h"
#include "platform/spooler/Forms.h"
#include "platform/spooler/SpoolerStore.h"

#include <new>

namespace win::machine {

namespace {

using spooler::FormRecord;
using spooler::SpoolerStore;

// The store's records of forms of one kind; error says which form broke the
// rules, if one did.
std::vector<FormRecord> recordsOf(const std::vector<MachineForm>& forms, DWORD flags,
                                  DWORD& error) {
    std::vector<FormRecord> records;
    records.reserve(forms.size());
    error = 0;
    for (const MachineForm& form : forms) {
        FormRecord& record = records.emplace_back();
        record.name = form.name;
        record.flags = flags;
        record.width = form.width;
        record.height = form.height;
        record.left = form.left;
        record.top = form.top;
        record.right = form.right;
        record.bottom = form.bottom;
        // Only an empty keyword is replaced by the form's name; one that came with the form is
        // kept as it is.
        record.keyword = form.keyword.empty() ? spooler::keywordOfName(form.name) : form.keyword;
        // The form that fails is already in records, so the result is partial on an error: with
        // three forms of which the second has width 0, two records come back with
        // ERROR_INVALID_FORM_SIZE. The caller must look at error first.
        if (error = spooler::formRecordError(record); error != 0) {
            break;
        }
    }
    return records;
}

template <class Change>
DWORD changeForms(const std::vector<MachineForm>& forms, DWORD flags, Change change) {
    try {
        DWORD error = 0;
        const std::vector<FormRecord> records = recordsOf(forms, flags, error);
        if (error != 0) {
            return error;
        }
        return SpoolerStore::with([&](SpoolerStore& store) { return change(store, records); });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

DWORD installDriverForms(const std::vector<MachineForm>& forms) {
    return changeForms(forms, FORM_PRINTER,
                       [](SpoolerStore& store, const std::vector<FormRecord>& records) {
                           return store.addFormsNotKnown(records);
                       });
}

DWORD replaceBuiltInForms(const std::vector<MachineForm>& forms) {
    return changeForms(forms, FORM_BUILTIN,
                       [](SpoolerStore& store, const std::vector<FormRecord>& records) {
                           return store.replaceBuiltInForms(records);
                       });
}

} // namespace win::machine
