#include "errors/ExceptionClasses.h"

// The destructor is each class's key function, so its virtual table and type
// information live in the library and are exported with the class.
#define KELVO_DEFINE_EXCEPTION_CLASS(Code, Name, Base)                                             \
    Name::~Name() = default;                                                                       \
    int Name::getExceptionTypeByNumericCode() const {                                              \
        return kNumericCode;                                                                       \
    }

KELVO_EXCEPTION_CATALOGUE(KELVO_DEFINE_EXCEPTION_CLASS)

#undef KELVO_DEFINE_EXCEPTION_CLASS
