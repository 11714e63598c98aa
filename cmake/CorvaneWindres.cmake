# Resource scripts compiled with the cross binutils' windres (Debian package
# binutils-mingw-w64-x86-64): to the .res format for embedding, or to a COFF
# object that the cross linker makes into a resource-only PE DLL (test
# fixtures). The C compiler of the build preprocesses the scripts.
include_guard(GLOBAL)

find_program(CORVANE_WINDRES NAMES x86_64-w64-mingw32-windres REQUIRED)
find_program(CORVANE_PE_LINKER NAMES x86_64-w64-mingw32-ld REQUIRED)

# corvane_compile_resources(<script> <output> <res|coff> [DEPENDS files...])
function(corvane_compile_resources script output format)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "DEPENDS")
    get_filename_component(folder ${script} DIRECTORY)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CORVANE_WINDRES} --preprocessor=${CMAKE_C_COMPILER} --preprocessor-arg=-E
                --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED -I ${folder} -O ${format} ${script} -o ${output}
        DEPENDS ${script} ${arg_DEPENDS}
        COMMENT "Compiling resources ${script}"
        VERBATIM)
endfunction()

# corvane_link_resource_dll(<script> <dll>): a PE DLL with only the script's resources.
function(corvane_link_resource_dll script dll)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS")
    get_filename_component(name ${dll} NAME_WE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.res.o)
    corvane_compile_resources(${script} ${object} coff DEPENDS ${arg_DEPENDS})
    add_custom_command(OUTPUT ${dll}
        COMMAND ${CORVANE_PE_LINKER} --dll -e 0 -s ${object} -o ${dll}
        DEPENDS ${object}
        COMMENT "Linking resource DLL ${dll}"
        VERBATIM)
endfunction()
