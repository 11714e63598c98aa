# corvane-utilities.pc. The prefix is the one given at install time
# (cmake --install --prefix ...), so the file is written by the install step:
# configure time fills in everything else and leaves @CORVANE_PC_PREFIX@.
#
# Cflags carry -std=c++20 because the headers need it and most compilers
# default to an older standard; a consumer that wants a later one puts its own
# -std after these flags.
set(CORVANE_PC_PREFIX "@CORVANE_PC_PREFIX@")
foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
        set(CORVANE_PC_${kind} "${CMAKE_INSTALL_${kind}}")
    else()
        set(CORVANE_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
endforeach()
# What a static link would also need; the lines are left out when empty
# (threads are in the C library of current glibc).
set(private_lines "")
if(CORVANE_PC_REQUIRES_PRIVATE)
    list(JOIN CORVANE_PC_REQUIRES_PRIVATE " " requires)
    list(APPEND private_lines "Requires.private: ${requires}")
endif()
if(CMAKE_THREAD_LIBS_INIT)
    list(APPEND private_lines "Libs.private: ${CMAKE_THREAD_LIBS_INIT}")
endif()
list(JOIN private_lines "\n" CORVANE_PC_PRIVATE_LINES)

set(corvane_pc_template ${PROJECT_BINARY_DIR}/corvane-utilities.pc.in)
set(corvane_pc_file ${PROJECT_BINARY_DIR}/pkgconfig/corvane-utilities.pc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/corvane-utilities.pc.in ${corvane_pc_template} @ONLY)
install(CODE "
    set(CORVANE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${corvane_pc_template}\" \"${corvane_pc_file}\" @ONLY)
" COMPONENT Development)
install(FILES ${corvane_pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT Development)
