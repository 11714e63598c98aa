// Reads and writes the user's annotation stores, one for printing and one for
// fax, kept in the user's property bag. A user without a printing store of
// their own starts from the driver's default store; a fax store never does.
// The bags' exceptions pass to the caller.
#pragma once

#include "CorvaneExport.h"
#include "stores/AnnotationStore.h"
#include "stores/IKelvoUserPropertiesAccess.h"
#include "stores/KelvoDriverPropertyBag.h"
#include "text/memory/KlvUniquePtr.h"

class KELVO_API AnnotationStoreProperty {
public:
    // Neither is owned; both must outlive this object.
    AnnotationStoreProperty(IKelvoUserPropertiesAccess& userProperties,
                            KelvoDriverPropertyBag& driverBag)
        : m_userProperties(userProperties), m_driverBag(driverBag) {}

    // An unmodified store over the user's text, else (printing only) over the
    // driver's default, then marked as default.
    KlvUniquePtr<AnnotationStore> CreateAnnotationStore(bool fax) const;
    // Writes the store's current text; false, writing nothing, when the
    // user's properties are read-only or the store has not been modified.
    bool WriteAnnotationStore(bool fax, const AnnotationStore& store);

private:
    IKelvoUserPropertiesAccess& m_userProperties;
    KelvoDriverPropertyBag& m_driverBag;
};
