# cmake -DBUILD_DIR=... -DSTAGE=... -DLIBDIR=... -P StageInstall.cmake
# Installs the build tree to an empty STAGE prefix and checks that the package
# files a consumer looks for are there.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}
    OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${STAGE} failed: ${status}")
endif()

set(expected
    ${LIBDIR}/libcorvane-utilities.so
    ${LIBDIR}/libcorvane-utilities.so.6
    ${LIBDIR}/cmake/CorvaneUtilities/CorvaneUtilitiesConfig.cmake
    ${LIBDIR}/cmake/CorvaneUtilities/CorvaneUtilitiesConfigVersion.cmake
    ${LIBDIR}/cmake/CorvaneUtilities/CorvaneUtilitiesTargets.cmake
    ${LIBDIR}/pkgconfig/corvane-utilities.pc
    include/corvane/CorvaneExport.h
    include/corvane/text/CPString.h
    include/corvane/platform/machine/FaultPoints.inc)
foreach(file ${expected})
    if(NOT EXISTS ${STAGE}/${file})
        message(FATAL_ERROR "the staged install has no ${file}")
    endif()
endforeach()

# The pkg-config file names the prefix it was installed to, not the one the
# build was configured with.
file(STRINGS ${STAGE}/${LIBDIR}/pkgconfig/corvane-utilities.pc prefix_line REGEX "^prefix=")
if(NOT prefix_line STREQUAL "prefix=${STAGE}")
    message(FATAL_ERROR "corvane-utilities.pc has '${prefix_line}', expected prefix=${STAGE}")
endif()

# The installed headers need none of the library's private dependencies, and
# the install makes no empty folders.
file(GLOB_RECURSE installed_headers ${STAGE}/include/corvane/*)
foreach(header ${installed_headers})
    file(STRINGS ${header} private_includes
         REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](cpptoml|toml\\+\\+/|libxml/|sqlite3\\.h|openssl/|zlib\\.h)")
    if(private_includes)
        message(FATAL_ERROR "the installed ${header} includes a private dependency: ${private_includes}")
    endif()
endforeach()
file(GLOB_RECURSE folders LIST_DIRECTORIES true ${STAGE}/include/corvane/*)
foreach(folder ${folders})
    if(IS_DIRECTORY ${folder})
        file(GLOB entries ${folder}/*)
        if(NOT entries)
            message(FATAL_ERROR "the install made the empty folder ${folder}")
        endif()
    endif()
endforeach()

# pkg-config itself finds nothing wrong with the file.
execute_process(COMMAND ${PKG_CONFIG} --validate ${STAGE}/${LIBDIR}/pkgconfig/corvane-utilities.pc
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR out OR err)
    message(FATAL_ERROR "pkg-config --validate corvane-utilities.pc (${status}):\n${out}${err}")
endif()
file(STRINGS ${STAGE}/${LIBDIR}/pkgconfig/corvane-utilities.pc requires_lines REGEX "^Requires")
foreach(line ${requires_lines})
    string(REGEX REPLACE "^[^:]*: *" "" names "${line}")
    separate_arguments(names)
    list(LENGTH names count)
    list(REMOVE_DUPLICATES names)
    list(LENGTH names distinct)
    if(NOT count EQUAL distinct)
        message(FATAL_ERROR "corvane-utilities.pc names a package twice: ${line}")
    endif()
endforeach()
message(STATUS "installed to ${STAGE}")
