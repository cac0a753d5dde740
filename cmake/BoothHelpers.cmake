# booth_add_test(NAME tst_x SOURCES a.cpp ... LIBS target ... [GUI] [LABELS ...])
# One Qt Test executable registered with CTest. Tests run offscreen, with a
# private HOME and XDG folders so nothing touches the developer's own files.
set(BOOTH_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")

function(booth_add_test)
    cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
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
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_DATA_HOME=${home}/.local/share;XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;XDG_PICTURES_DIR=${home}/Pictures;${T_ENVIRONMENT}")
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
    # A Qt Quick window (a Quick test, or the program itself) ends with cycles
    # of Qt's own scene-graph objects that nothing frees, textures of window
    # grabs among them; the leak check would report those. Such tests keep the
    # address and undefined-behaviour checks without the leak check.
    if(BOOTH_SANITIZE AND ("${T_LIBS}" MATCHES "Quick|qmltestsupport"
                           OR "${T_ENVIRONMENT}" MATCHES "BOOTH_PROGRAM="))
        set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT "LSAN_OPTIONS=detect_leaks=0")
    endif()
endfunction()
