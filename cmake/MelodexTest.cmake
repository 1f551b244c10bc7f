# melodex_add_test(NAME SOURCES ... LIBS ... [GUI] [THREADS] [WEB_ENGINE])
# GUI tests run on Qt's offscreen platform and are left out of the logic-only
# build. THREADS marks a test that runs threads of our own: it carries the
# CTest label "threads", which the ThreadSanitizer tree runs. WEB_ENGINE marks
# a test that loads Qt WebEngine: Chromium inside it frees some objects with a
# sized delete of another size, so AddressSanitizer's check of that is off for
# these tests alone.
# Every test gets its own runtime and configuration directories so nothing
# leaks into the user's home.
set(MELODEX_TEST_TIMEOUT 120 CACHE STRING "Seconds a test may run before CTest stops it")

function(melodex_add_test name)
    cmake_parse_arguments(ARG "GUI;THREADS;WEB_ENGINE" "" "SOURCES;LIBS" ${ARGN})
    if(ARG_GUI AND MELODEX_LOGIC_ONLY)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND}
        -DTEST_BINARY=$<TARGET_FILE:${name}>
        -DTEST_HOME=${CMAKE_BINARY_DIR}/test-home/${name}
        -P ${PROJECT_SOURCE_DIR}/cmake/RunTest.cmake)
    # The web view's engine runs as root here, and must not reach out on its own.
    set(env "QTWEBENGINE_DISABLE_SANDBOX=1"
        "QTWEBENGINE_CHROMIUM_FLAGS=--disable-background-networking --disable-component-update")
    if(ARG_GUI)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${MELODEX_TEST_TIMEOUT})
    if(ARG_WEB_ENGINE)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
            "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
    endif()
    if(ARG_THREADS)
        set_tests_properties(${name} PROPERTIES LABELS threads)
    endif()
endfunction()
