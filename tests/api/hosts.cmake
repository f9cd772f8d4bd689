# Host's-eye tests: they see only the public header and the shared library.

# The public header compiles as C (strict) and the C host drives the library.
add_executable(CHostTest ${CMAKE_CURRENT_LIST_DIR}/CHostTest.c)
set_target_properties(CHostTest PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
target_compile_options(CHostTest PRIVATE -Wall -Wextra -pedantic -Werror)
target_link_libraries(CHostTest PRIVATE ZELKAPI-Trainer)
add_test(NAME CHostTest COMMAND CHostTest ${CMAKE_CURRENT_BINARY_DIR}/tmp/chost)

# The C interface cases, written with GoogleTest but linked like a host.
add_executable(InterfaceTest ${CMAKE_CURRENT_LIST_DIR}/InterfaceCases.cpp)
target_link_libraries(InterfaceTest PRIVATE ZELKAPI-Trainer GTest::gtest GTest::gtest_main)
target_compile_definitions(InterfaceTest PRIVATE ZELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_include_directories(InterfaceTest PRIVATE ${PROJECT_SOURCE_DIR}/tests)
gtest_discover_tests(InterfaceTest DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "ZELK_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp")

# The dynamic symbol table holds exactly the 20 functions of the interface.
add_test(NAME ExportedSymbols
  COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:ZELKAPI-Trainer>
          -DEXPECTED=${PROJECT_SOURCE_DIR}/api/exports.map
          -P ${CMAKE_CURRENT_LIST_DIR}/CheckExports.cmake)

# The command-line host trains the bundled sample, makes a QR target and
# writes the heat-map PNG (its test decodes what the host wrote).
target_compile_definitions(CommandLineHostTest PRIVATE ZELK_CLI="$<TARGET_FILE:zelk-train>")
add_dependencies(CommandLineHostTest zelk-train)
