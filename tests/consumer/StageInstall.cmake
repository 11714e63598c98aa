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
message(STATUS "installed to ${STAGE}")
