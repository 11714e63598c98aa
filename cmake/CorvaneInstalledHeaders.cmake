# The headers a consumer gets: every header under src/ except the internal
# ones, which wrap a private dependency (cpptoml, toml++, libxml2, SQLite,
# OpenSSL, zlib) or include such a wrapper. Those dependencies are linked
# privately, so their headers are not installed and a consumer need not have
# them; a header that needs them cannot be installed either.
#
# corvane_installed_headers(<out-var> <source-dir>) sets <out-var> to the
# headers to install, relative to <source-dir>.
function(corvane_installed_headers out source_dir)
    file(GLOB_RECURSE headers RELATIVE ${source_dir}
         ${source_dir}/*.h ${source_dir}/*.inc)
    set(private_include "^(cpptoml|toml\\+\\+/|libxml/|sqlite3\\.h|openssl/|zlib\\.h)")
    set(internal "")
    # What each header includes from the library (quoted, written from src/),
    # and the first internal headers: those that include a private dependency.
    foreach(header ${headers})
        file(STRINGS ${source_dir}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        set(includes_${header} "")
        foreach(line ${lines})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" included "${line}")
            if(included MATCHES "${private_include}")
                list(APPEND internal ${header})
            elseif(line MATCHES "\"")
                list(APPEND includes_${header} ${included})
            endif()
        endforeach()
    endforeach()
    # Then every header that includes an internal one, until none is added.
    set(grown TRUE)
    while(grown)
        set(grown FALSE)
        foreach(header ${headers})
            if(header IN_LIST internal)
                continue()
            endif()
            foreach(included ${includes_${header}})
                if(included IN_LIST internal)
                    list(APPEND internal ${header})
                    set(grown TRUE)
                    break()
                endif()
            endforeach()
        endforeach()
    endwhile()
    list(REMOVE_ITEM headers ${internal})
    set(${out} ${headers} PARENT_SCOPE)
endfunction()
