# Install rules: the library, its headers under include/corvane, the CMake
# package (targets as Corvane::Utilities, a config file and a version file) and
# a pkg-config file. Included at the end of src/CMakeLists.txt when
# CORVANE_INSTALL is on.
include(CMakePackageConfigHelpers)

set(CORVANE_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/CorvaneUtilities)

install(TARGETS corvane-utilities EXPORT CorvaneUtilitiesTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT Runtime
        NAMELINK_COMPONENT Development)
include(${CMAKE_CURRENT_LIST_DIR}/CorvaneInstalledHeaders.cmake)
corvane_installed_headers(corvane_public_headers ${PROJECT_SOURCE_DIR}/src)
foreach(header ${corvane_public_headers})
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/src/${header}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane/${folder} COMPONENT Development)
endforeach()
install(EXPORT CorvaneUtilitiesTargets NAMESPACE Corvane:: FILE CorvaneUtilitiesTargets.cmake
    DESTINATION ${CORVANE_CMAKE_INSTALL_DIR} COMPONENT Development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorvaneUtilitiesConfig.cmake.in
    ${PROJECT_BINARY_DIR}/CorvaneUtilitiesConfig.cmake
    INSTALL_DESTINATION ${CORVANE_CMAKE_INSTALL_DIR})
# A consumer asking for 6.x gets any 6.y.z; another major version is another ABI.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvaneUtilitiesConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CorvaneUtilitiesConfig.cmake
              ${PROJECT_BINARY_DIR}/CorvaneUtilitiesConfigVersion.cmake
    DESTINATION ${CORVANE_CMAKE_INSTALL_DIR} COMPONENT Development)

include(${CMAKE_CURRENT_LIST_DIR}/CorvanePkgConfig.cmake)
