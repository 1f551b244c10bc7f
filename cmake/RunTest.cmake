# Runs one test binary with a fresh private home: XDG_RUNTIME_DIR must be a
# directory of mode 0700, and the home, configuration and data directories
# must not be the developer's own (the desktop folder lies in the home). The
# session bus points nowhere, so no test reaches the developer's keyring.
file(REMOVE_RECURSE "${TEST_HOME}")
file(MAKE_DIRECTORY "${TEST_HOME}/home" "${TEST_HOME}/runtime" "${TEST_HOME}/config" "${TEST_HOME}/data")
file(CHMOD "${TEST_HOME}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{HOME} "${TEST_HOME}/home")
set(ENV{XDG_RUNTIME_DIR} "${TEST_HOME}/runtime")
set(ENV{XDG_CONFIG_HOME} "${TEST_HOME}/config")
set(ENV{XDG_DATA_HOME} "${TEST_HOME}/data")
set(ENV{DBUS_SESSION_BUS_ADDRESS} "unix:path=${TEST_HOME}/runtime/no-session-bus")
execute_process(COMMAND "${TEST_BINARY}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TEST_BINARY} failed: ${result}")
endif()
