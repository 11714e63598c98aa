/*
 * Loads a store's text from the user's properties and writes it back only after an edit: a store
 * starts unmodified, so one that was merely read, the driver's default included, is not saved.
 */
#include "stores/AnnotationStoreProperty.h"

#include "values/ByteBuffer.h"

#include <utility>

KlvUniquePtr<AnnotationStore> AnnotationStoreProperty::CreateAnnotationStore(bool fax) const {
    CPString text;
    m_userProperties.GetAnnotationStoreData(fax, text);
    bool isDefault = false;
    if (!fax && text.isEmpty()) {
        text = m_driverBag.GetDefaultAnnotationStoreData();
        isDefault = true;
    }
    return KlvUniquePtr<AnnotationStore>(new AnnotationStore(std::move(text), isDefault));
}

bool AnnotationStoreProperty::WriteAnnotationStore(bool fax, const AnnotationStore& store) {
    if (!m_userProperties.AreUserPropertiesWritable() || !store.HasAnnotationStoreBeenModified()) {
        return false;
    }
    const CPString text = store.GetAnnotationStoreXml();
    // The length is that of the UTF-8 bytes, not of the characters, which may take several bytes
    // each.
    const ByteBuffer bytes(reinterpret_cast<const unsigned char*>(text.utf8RawBytes()),
                           static_cast<win::DWORD>(text.sizeOfUtf8RawBytes().value()));
    m_userProperties.SetAnnotationStoreData(fax, bytes);
    return true;
}
