# booth_add_test(NAME tst_x SOURCES a.cpp ... LIBS target ... [GUI] [LABELS ...] [COST seconds])
# One Qt Test executable registered with CTest. COST (about how long the test
# runs) lets a parallel run start the long tests first, so that none of them
# is left alone at the end. Tests run offscreen, with a
# private HOME and XDG folders so nothing touches the developer's own files.
set(BOOTH_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")

# Light optimisation for a target of test code only (tests and their support
# libraries): most of their build time is the compiler's optimiser, and the
# code they check is built, and measured, as shipped.
function(booth_quick_compile target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1>)
endfunction()

# One precompiled header (cmake/booth_pch.h) for the program's libraries and
# one for the test code: each compiled once by its own target (booth_pch,
# booth_testpch) and reused by the others. Reuse needs the same compiler flags
# everywhere (the libraries all build with the build type's, the tests all with
# booth_quick_compile's); -Winvalid-pch with -Werror fails a compile that could
# not use it. GCC only: the clang build (tests/fuzz) goes without.
option(BOOTH_PCH "Precompile the headers most sources include" ON)
function(_booth_pch_target name)
    add_library(${name} OBJECT "${CMAKE_SOURCE_DIR}/cmake/booth_pch.cpp")
    # Every macro defined for the header must be defined alike for each target
    # that reuses it, so it gets only what they all have: Qt Core's
    # (tst_startupdatabase links no Qt Gui). The other modules lend their
    # include folders only, not their QT_*_LIB macros.
    target_link_libraries(${name} PRIVATE Qt6::Core)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    foreach(module Gui Network Qml QmlModels QmlIntegration Quick OpenGL Sql)
        target_include_directories(${name} SYSTEM PRIVATE
            $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_precompile_headers(${name} PRIVATE "${CMAKE_SOURCE_DIR}/cmake/booth_pch.h")
endfunction()

# A library or program of the booth itself.
function(booth_use_pch target)
    if(NOT BOOTH_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    if(NOT TARGET booth_pch)
        _booth_pch_target(booth_pch)
    endif()
    target_precompile_headers(${target} REUSE_FROM booth_pch)
endfunction()

# A test, or a library of test code.
function(booth_use_test_pch target)
    if(NOT BOOTH_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    if(NOT TARGET booth_testpch)
        _booth_pch_target(booth_testpch)
        booth_quick_compile(booth_testpch)
    endif()
    target_precompile_headers(${target} REUSE_FROM booth_testpch)
    # A test's mocs_compilation.cpp is mostly empty (its moc output is included
    # by its source), and any file that reads the header pays about two seconds
    # for it, even an empty one.
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
        PROPERTIES SKIP_PRECOMPILE_HEADERS TRUE)
endfunction()

function(booth_add_test)
    cmake_parse_arguments(T "GUI" "NAME;TIMEOUT;COST" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    # The test's own code needs little optimisation and compiles faster
    # without it; the code under test keeps the build's optimisation.
    booth_quick_compile(${T_NAME})
    booth_use_test_pch(${T_NAME})
    # Header-only helpers every test may use (tests/support/logcapture.h).
    target_include_directories(${T_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
    target_compile_definitions(${T_NAME} PRIVATE
        BOOTH_TEST_DATA_DIR="${BOOTH_TEST_DATA_DIR}"
        BOOTH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        BOOTH_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(home "${CMAKE_BINARY_DIR}/test-home/${T_NAME}")
    file(MAKE_DIRECTORY "${home}")
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "BOOTH_TEST_UNDER_CTEST=1;QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_DATA_HOME=${home}/.local/share;XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;XDG_PICTURES_DIR=${home}/Pictures;${T_ENVIRONMENT}")
    # Started directly from the build folder, the test sets the same
    # environment itself (booth_write_test_defaults), once the directory has
    # added everything to it.
    set(defaults "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_testdefaults.cpp")
    set_source_files_properties("${defaults}" PROPERTIES GENERATED TRUE SKIP_AUTOGEN TRUE
        SKIP_PRECOMPILE_HEADERS TRUE)
    target_sources(${T_NAME} PRIVATE "${defaults}")
    cmake_language(EVAL CODE "cmake_language(DEFER CALL booth_write_test_defaults ${T_NAME})")
    set(timeout 300)
    if(T_TIMEOUT)
        set(timeout ${T_TIMEOUT})
    endif()
    # Instrumented code runs several times slower.
    if(BOOTH_SANITIZE)
        math(EXPR timeout "${timeout} * 3")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${timeout})
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_COST)
        set_tests_properties(${T_NAME} PROPERTIES COST ${T_COST})
    endif()
    # A Qt Quick window (a Quick test, or the program itself) ends with cycles
    # of Qt's own scene-graph objects that nothing frees, textures of window
    # grabs among them; the leak check would report those. Such tests keep the
    # address and undefined-behaviour checks without the leak check.
    if(BOOTH_SANITIZE AND ("${T_LIBS}" MATCHES "Quick|qmltestsupport"
                           OR "${T_ENVIRONMENT}" MATCHES "BOOTH_PROGRAM="))
        set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT "LSAN_OPTIONS=detect_leaks=0")
    endif()
endfunction()

# Writes <test>_testdefaults.cpp: a static initialiser that gives a test started
# directly from the build folder (not by ctest) the environment its ctest entry
# has, so that it finds the program, its QML documents and its private home by
# itself. The private HOME and XDG folders always apply, so a direct run never
# touches the developer's own files; every other variable applies only when the
# environment does not set it already. Under ctest (BOOTH_TEST_UNDER_CTEST is
# set) it changes nothing.
function(booth_write_test_defaults name)
    get_test_property(${name} ENVIRONMENT env)
    set(keys "")
    foreach(entry IN LISTS env)
        string(FIND "${entry}" "=" eq)
        if(eq LESS 1)
            continue()
        endif()
        string(SUBSTRING "${entry}" 0 ${eq} key)
        math(EXPR start "${eq} + 1")
        string(SUBSTRING "${entry}" ${start} -1 value)
        string(REPLACE "\\" "\\\\" value "${value}")
        string(REPLACE "\"" "\\\"" value "${value}")
        # A later entry takes the place of an earlier one, as in ctest.
        list(REMOVE_ITEM keys "${key}")
        list(APPEND keys "${key}")
        set(value_${key} "${value}")
    endforeach()
    set(rows "")
    foreach(key IN LISTS keys)
        if(key STREQUAL "BOOTH_TEST_UNDER_CTEST")
            continue()
        endif()
        set(force 0)
        if(key MATCHES "^(HOME|XDG_DATA_HOME|XDG_CONFIG_HOME|XDG_CACHE_HOME|XDG_PICTURES_DIR)$")
            set(force 1)
        endif()
        string(APPEND rows "    {\"${key}\", \"${value_${key}}\", ${force}},\n")
    endforeach()
    file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${name}_testdefaults.cpp" CONTENT
"// Generated by booth_write_test_defaults (cmake/BoothHelpers.cmake).
#include <cstdlib>

namespace {
struct BoothTestDefault
{
    const char *name;
    const char *value;
    int force;
};
const BoothTestDefault kBoothTestDefaults[] = {
${rows}    {nullptr, nullptr, 0}};

struct BoothTestDefaults
{
    BoothTestDefaults()
    {
        if (std::getenv(\"BOOTH_TEST_UNDER_CTEST\"))
            return;
        for (const BoothTestDefault *d = kBoothTestDefaults; d->name; ++d)
            setenv(d->name, d->value, d->force);
    }
} boothTestDefaults;
} // namespace
")
endfunction()
