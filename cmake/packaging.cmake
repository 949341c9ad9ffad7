# The Debian package: `cpack -G DEB` in a build folder writes
# quillet_VERSION_ARCH.deb with everything `cmake --install` installs (the
# compiler, the tools, the runtime libraries, the manual pages, the examples).
set(QUILLET_MAINTAINER "Quillet maintainers <maintainers@quillet.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUILLET_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BASIC to Intel 8051 assembly compiler")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Quillet compiles programs in a small line-numbered BASIC dialect that computes
with bytes into assembly source for the Intel 8051 microcontroller. The package
also holds the serial runtime libraries, quillet-run, which assembles, links
and runs a program on the s51 simulator or builds its image for a board,
quillet-debug, which steps through a program on s51 line by line, the
translator quillet-sdas, quillet-renum, which renumbers a program's lines,
the language server quillet-lsp, Vim syntax and filetype files, manual pages
and example programs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLET_MAINTAINER})
# The compiler links the C++ runtime in and needs the C library alone; the
# tools are Python scripts that drive SDCC's assembler, linker and simulator.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, sdcc, sdcc-ucsim")
set(CPACK_GENERATOR DEB)

# The C library version comes from the built compiler's symbol versions,
# read when the package is made (cmake/debian_depends.cmake).
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaged_compiler.cmake
     CONTENT "set(QUILLET_PACKAGED_COMPILER \"$<TARGET_FILE:quillet>\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian_depends.cmake)
set(CPACK_QUILLET_PACKAGED_COMPILER_FILE ${PROJECT_BINARY_DIR}/packaged_compiler.cmake)

include(CPack)

# The package is built and used unpacked by the test suite (not in the
# sanitizer build, whose compiler needs the sanitizer runtimes).
if(QUILLET_TESTS AND NOT QUILLET_SANITIZE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # With the VS Code extension built, the package ships it.
  set(vsix_check)
  if(QUILLET_VSIX)
    set(vsix_check --vsix quillet-${PROJECT_VERSION}.0.vsix)
  endif()
  add_test(NAME package.deb
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/package/check_package.py
            --cpack ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
            --version ${PROJECT_VERSION} --source ${PROJECT_SOURCE_DIR} ${vsix_check})
  set_tests_properties(package.deb PROPERTIES TIMEOUT 120 LABELS package)
endif()
