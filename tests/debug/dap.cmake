# quillet-debug --dap: the protocol spoken over a pipe (framing, odd
# requests, closed pipes, signals), and a real client, the VS Code project's
# debug-adapter test client, installed from the npm registry into the
# build's npm-dap folder once (skipped without npm, node or the registry).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(dap_here ${CMAKE_CURRENT_SOURCE_DIR})
set(dap_client ${PROJECT_BINARY_DIR}/npm-dap)

add_test(NAME debug.dap_protocol
  COMMAND ${Python3_EXECUTABLE} ${dap_here}/dap_protocol_test.py
          --tools ${PROJECT_SOURCE_DIR}/tools --quillet $<TARGET_FILE:quillet>)
set_tests_properties(debug.dap_protocol PROPERTIES TIMEOUT 180 LABELS "debug;runtime")

add_test(NAME debug.dap_client_install
  COMMAND ${Python3_EXECUTABLE} ${dap_here}/dap_install_client.py --prefix ${dap_client})
set_tests_properties(debug.dap_client_install PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
                     FIXTURES_SETUP dap_client LABELS debug)
add_test(NAME debug.dap_client
  COMMAND ${Python3_EXECUTABLE} ${dap_here}/dap_client_test.py
          --tools ${PROJECT_SOURCE_DIR}/tools --quillet $<TARGET_FILE:quillet>
          --client ${dap_client})
set_tests_properties(debug.dap_client PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
                     FIXTURES_REQUIRED dap_client LABELS "debug;runtime")
