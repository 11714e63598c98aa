/*
 * Ties the file's lifetime to the reference when m_owned is set.
 */
#include "compression/CabFileReference.h"

CabFileReference::~CabFileReference() {
    if (m_owned) {
        delete m_file;
    }
}
