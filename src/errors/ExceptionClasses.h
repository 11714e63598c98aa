// Every numbered exception class of the library, generated from one table. Each
// class adds nothing to CPException but its type and its fixed numeric code.
#pragma once

#include "errors/CPException.h"
#include "errors/ExceptionCatalogueTable.h"

// The constructors only pass their arguments on to Base. The copy and move members are spelled out
// because the declared destructor would otherwise suppress the implicit moves. kNumericCode
// belongs to the class it is named through, while the virtual getExceptionTypeByNumericCode gives
// the code of the object's actual class, even through a reference to a base.
#define KELVO_DECLARE_EXCEPTION_CLASS(Code, Name, Base)                                            \
    class KELVO_API Name : public Base {                                                           \
    public:                                                                                        \
        static constexpr int kNumericCode = Code;                                                  \
        Name(const char* message, win::DWORD lastError, DebugContextCopy context)                  \
            : Base(message, lastError, std::move(context)) {}                                      \
        Name(std::string&& message, win::DWORD lastError, DebugContextCopy context)                \
            : Base(std::move(message), lastError, std::move(context)) {}                           \
        Name(win::DWORD lastError, DebugContextCopy context)                                       \
            : Base(lastError, std::move(context)) {}                                               \
        Name(const Name&) = default;                                                               \
        Name(Name&&) = default;                                                                    \
        Name& operator=(const Name&) = default;                                                    \
        Name& operator=(Name&&) = default;                                                         \
        ~Name() override;                                                                          \
        int getExceptionTypeByNumericCode() const override;                                        \
    };

// A base class must be complete before another derives from it, so a row that names a catalogue
// class as its Base has to come after that class's own row.
KELVO_EXCEPTION_CATALOGUE(KELVO_DECLARE_EXCEPTION_CLASS)

#undef KELVO_DECLARE_EXCEPTION_CLASS
