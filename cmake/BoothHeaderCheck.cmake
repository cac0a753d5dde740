# Header check: every header of the program's libraries compiled on its own,
# without the precompiled header, so that a header that uses a type it does not
# include fails the build here rather than under another compiler or in another
# file's company. A header with Q_OBJECT, Q_GADGET or Q_NAMESPACE is checked
# through its moc output, which includes the header first and then needs every
# type its signals, slots and properties use to be complete.
#
# One object library per subsystem library (header_check_<library>, all of them
# behind the target header_check), with the library's include folders and
# definitions. Built with the tests (scripts/test.sh builds everything), not
# in the sanitizer builds.
function(booth_add_header_check)
    # The plain build checks the headers; an instrumented one (the sanitizer
    # and fuzz builds) would only check them again, slower.
    if(NOT BUILD_TESTING OR BOOTH_SANITIZE)
        return()
    endif()
    set(out "${CMAKE_BINARY_DIR}/header_check")
    # The compiler's own macros for moc, as Qt's AUTOMOC gives them.
    set(predefs "${out}/moc_predefs.h")
    add_custom_command(OUTPUT "${predefs}"
        COMMAND "${CMAKE_CXX_COMPILER}" -std=c++17 -dM -E -x c++ /dev/null -o "${predefs}"
        VERBATIM)
    add_custom_target(header_check ALL)
    foreach(dir IN LISTS BOOTH_SUBSYSTEMS)
        string(REPLACE "/" "" lib "${dir}")
        if(lib STREQUAL "app")
            set(lib appwiring)
        endif()
        if(NOT TARGET ${lib} OR lib STREQUAL "qml")
            continue()
        endif()
        file(GLOB headers LIST_DIRECTORIES false "${CMAKE_SOURCE_DIR}/${dir}/*.h")
        list(SORT headers)
        set(sources "")
        set(includes "$<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>")
        set(defines "$<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>")
        foreach(header IN LISTS headers)
            get_filename_component(name "${header}" NAME_WE)
            file(READ "${header}" text)
            if(text MATCHES "(^|\n)[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)")
                set(source "${out}/${lib}/moc_${name}.cpp")
                add_custom_command(OUTPUT "${source}"
                    COMMAND Qt6::moc --include "${predefs}"
                            "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
                            "$<$<BOOL:${defines}>:-D$<JOIN:${defines},;-D>>"
                            "${header}" -o "${source}"
                    DEPENDS "${header}" "${predefs}" Qt6::moc
                    COMMAND_EXPAND_LISTS VERBATIM)
            else()
                set(source "${out}/${lib}/${name}.cpp")
                file(GENERATE OUTPUT "${source}" CONTENT "#include \"${header}\"\n")
            endif()
            list(APPEND sources "${source}")
        endforeach()
        if(NOT sources)
            continue()
        endif()
        add_library(header_check_${lib} OBJECT EXCLUDE_FROM_ALL ${sources})
        set_target_properties(header_check_${lib} PROPERTIES
            AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_include_directories(header_check_${lib} PRIVATE ${includes})
        target_compile_definitions(header_check_${lib} PRIVATE ${defines})
        # Only whether it compiles matters: no optimisation to spend time on.
        target_compile_options(header_check_${lib} PRIVATE -O0)
        add_dependencies(header_check header_check_${lib})
    endforeach()
endfunction()
