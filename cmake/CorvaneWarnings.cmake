# The warnings of the library's own targets. They are errors only where
# CORVANE_WARNINGS_AS_ERRORS is on: in the project's presets and CI, not in a
# consumer's build, where a newer compiler's new warning must not stop it.
function(corvane_set_warnings target)
    if(CORVANE_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic
        -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
        -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
    # Several classes keep fields that only fix their exported layout.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE -Wno-unused-private-field)
    endif()
endfunction()
