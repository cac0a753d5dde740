# Compiler warnings for the project's own code.
#
# -Wall -Wextra go onto every C/C++ file of the source tree that a target
# compiles (programs, libraries, tests, benchmarks), and -Werror as well with
# BOOTH_WERROR (scripts/test.sh, which CI runs, turns it on). They are set per
# source file rather than per target: what Qt generates into the build tree
# (moc, rcc, qmlcachegen output) is built with Qt's flags only, since its code
# is not ours to fix. Qt's and the system's headers come in as system include
# folders, so the compiler stays quiet about them. Targets added anywhere in
# the tree are covered: booth_enable_warnings() runs last, over all of them.
option(BOOTH_WERROR "Treat warnings in the project's own code as errors" OFF)

function(_booth_targets_below dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _booth_targets_below("${sub}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(booth_enable_warnings)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        return()
    endif()
    set(flags -Wall -Wextra)
    if(BOOTH_WERROR)
        list(APPEND flags -Werror)
    endif()
    _booth_targets_below("${CMAKE_SOURCE_DIR}" targets)
    set(done "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(dir ${target} SOURCE_DIR)
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
                continue()
            endif()
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${dir}")
            string(FIND "${path}" "${CMAKE_BINARY_DIR}/" inBuild)
            string(FIND "${path}" "${CMAKE_SOURCE_DIR}/" inSource)
            if(inBuild EQUAL 0 OR NOT inSource EQUAL 0)
                continue() # generated, or not the project's own file
            endif()
            # A file that two targets of one folder compile gets its flags once.
            if("${dir}|${path}" IN_LIST done)
                continue()
            endif()
            list(APPEND done "${dir}|${path}")
            set_property(SOURCE "${path}" TARGET_DIRECTORY ${target}
                         APPEND PROPERTY COMPILE_OPTIONS ${flags})
        endforeach()
    endforeach()
endfunction()
