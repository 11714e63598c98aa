# cmake -DMODE=<find-package|pkg-config|version|add-subdirectory> -DWORK=<folder> ... -P RunConsumer.cmake
# Builds a consumer of the library in WORK and runs it; the arguments are set
# by tests/consumer/CMakeLists.txt.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/machine)
set(first_program ${SOURCE_DIR}/examples/FirstProgram.cpp)
list(JOIN SANITIZER_FLAGS " " sanitizer_flags)
set(libdir ${STAGE}/${LIBDIR})

# Runs a command; stops the test with its output when it fails.
function(run_step what)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${ARGN}\n${out}\n${err}")
    endif()
    set(step_output "${out}${err}" PARENT_SCOPE)
endfunction()

# The CMake options every consumer configure gets: the same generator and
# compilers as this build, and no search of the user's package registry.
set(configure_options
    -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
# For a consumer of the staged library: this build's sanitizers too.
set(staged_options ${configure_options} -DCMAKE_PREFIX_PATH=${STAGE}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} ${sanitizer_flags}"
    "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS} ${sanitizer_flags}")

# Runs examples/FirstProgram.cpp built as program and checks what it printed.
function(check_first_program program)
    run_step("running ${program}" ${CMAKE_COMMAND} -E env CORVANE_MACHINE_DIR=${WORK}/machine
             ${program})
    foreach(expected
            "The printer \"Bureau 2 – Café\" has a name of 15 characters in 18 bytes\\."
            "Reading a 32-bit value from 3 bytes failed: Cannot convert"
            "\n  thrown in src/values/ByteBuffer\\.cpp, line [0-9]+\n"
            "Done: one text formatted, one exception caught\\.")
        if(NOT step_output MATCHES "${expected}")
            message(FATAL_ERROR "${program} printed:\n${step_output}\nwhich lacks ${expected}")
        endif()
    endforeach()
    message(STATUS "${program} printed:\n${step_output}")
endfunction()

function(consume_with_find_package)
    run_step("configuring" ${CMAKE_COMMAND} -S ${PROJECTS_DIR}/find-package -B ${WORK}/build
             ${staged_options} -DFIRST_PROGRAM=${first_program})
    file(STRINGS ${WORK}/build/CMakeCache.txt found_dir REGEX "^CorvaneUtilities_DIR:")
    if(NOT found_dir MATCHES "=${libdir}/cmake/CorvaneUtilities$")
        message(FATAL_ERROR "find_package took ${found_dir}, not the staged package")
    endif()
    run_step("building" ${CMAKE_COMMAND} --build ${WORK}/build)
    check_first_program(${WORK}/build/first-program)
endfunction()

function(consume_with_pkg_config)
    set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${libdir}/pkgconfig)
    run_step("pkg-config --modversion" ${env} ${PKG_CONFIG} --modversion corvane-utilities)
    if(NOT step_output MATCHES "^6\\.")
        message(FATAL_ERROR "pkg-config gives version ${step_output}")
    endif()
    run_step("pkg-config --cflags --libs" ${env} ${PKG_CONFIG} --print-errors --cflags --libs
             corvane-utilities)
    separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
    separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS} ${sanitizer_flags}")
    run_step("compiling" ${CXX_COMPILER} ${flags} ${first_program} -o ${WORK}/first-program
             ${pc_flags} -Wl,-rpath,${libdir})
    check_first_program(${WORK}/first-program)
endfunction()

# A program compiled as C++17 meets one clear message, not errors from deep
# inside the headers: the compiler stops at the language check.
function(consume_as_cxx17)
    set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${libdir}/pkgconfig)
    run_step("pkg-config --cflags" ${env} ${PKG_CONFIG} --cflags corvane-utilities)
    separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
    execute_process(COMMAND ${CXX_COMPILER} ${pc_flags} -std=c++17 -fsyntax-only ${first_program}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(status EQUAL 0)
        message(FATAL_ERROR "FirstProgram.cpp compiled as C++17")
    endif()
    string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${err}")
    list(LENGTH errors count)
    list(GET errors 0 first)
    if(NOT count EQUAL 2 OR NOT first MATCHES "needs C\\+\\+20: compile with -std=c\\+\\+20")
        message(FATAL_ERROR "compiled as C++17, the compiler said:\n${err}")
    endif()
    message(STATUS "compiled as C++17, the compiler said:\n${err}")
endfunction()

# Major version 6 is taken, with or without a minor; 5 and 7 are refused by the
# version file.
function(consume_versions)
    foreach(wanted 6 6.0 5 7)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -S ${PROJECTS_DIR}/version -B ${WORK}/${wanted}
                    ${staged_options} -DWANTED=${wanted}
            OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
        if(wanted MATCHES "^6" AND NOT status EQUAL 0)
            message(FATAL_ERROR "find_package(CorvaneUtilities ${wanted}) failed:\n${out}${err}")
        endif()
        if(NOT wanted MATCHES "^6")
            if(status EQUAL 0)
                message(FATAL_ERROR "find_package(CorvaneUtilities ${wanted}) took version 6")
            endif()
            if(NOT err MATCHES "version: 6\\.0\\.0")
                message(FATAL_ERROR "find_package(CorvaneUtilities ${wanted}) failed otherwise:\n${err}")
            endif()
        endif()
    endforeach()
endfunction()

# The library's source tree as the consumer sees it, copied first: the
# consumer's build takes minutes, and a tree that is edited meanwhile must not
# break it halfway. Only what add_subdirectory reads is copied (no build trees).
function(copy_source_tree destination)
    file(MAKE_DIRECTORY ${destination})
    file(COPY ${SOURCE_DIR}/CMakeLists.txt DESTINATION ${destination})
    foreach(folder cmake src examples)
        file(COPY ${SOURCE_DIR}/${folder} DESTINATION ${destination})
    endforeach()
endfunction()

# The consumer builds its own copy of the library (with none of the sanitizer
# flags of this build); its install step installs only the consumer's program.
function(consume_with_add_subdirectory)
    copy_source_tree(${WORK}/source)
    run_step("configuring" ${CMAKE_COMMAND} -S ${PROJECTS_DIR}/subdirectory -B ${WORK}/build
             ${configure_options} -DCORVANE_SOURCE_DIR=${WORK}/source
             -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
    # The library's warnings stay warnings in a consumer's build.
    file(READ ${WORK}/build/compile_commands.json commands)
    if(NOT commands MATCHES "src/text/CPString\\.cpp" OR commands MATCHES "-Werror")
        message(FATAL_ERROR "the consumer compiles the library with -Werror, or not at all")
    endif()
    run_step("building" ${CMAKE_COMMAND} --build ${WORK}/build --parallel 4)
    check_first_program(${WORK}/build/first-program)
    foreach(folder tests examples)
        if(EXISTS ${WORK}/build/corvane-utilities/${folder})
            message(FATAL_ERROR "the consumer's build took the library's ${folder} in")
        endif()
    endforeach()
    run_step("installing" ${CMAKE_COMMAND} --install ${WORK}/build --prefix ${WORK}/installed)
    file(GLOB_RECURSE installed RELATIVE ${WORK}/installed ${WORK}/installed/*)
    if(NOT installed STREQUAL "bin/first-program")
        message(FATAL_ERROR "the consumer's install holds ${installed}, not only bin/first-program")
    endif()
endfunction()

if(MODE STREQUAL "find-package")
    consume_with_find_package()
elseif(MODE STREQUAL "pkg-config")
    consume_with_pkg_config()
elseif(MODE STREQUAL "version")
    consume_versions()
elseif(MODE STREQUAL "cxx17")
    consume_as_cxx17()
elseif(MODE STREQUAL "add-subdirectory")
    consume_with_add_subdirectory()
else()
    message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
