# Read by cpack: the package depends on the C library version that the
# packaged compiler needs, the highest GLIBC_ symbol version it uses.
include(${CPACK_QUILLET_PACKAGED_COMPILER_FILE})
execute_process(COMMAND objdump -T ${QUILLET_PACKAGED_COMPILER}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${QUILLET_PACKAGED_COMPILER}")
endif()
set(glibc 0)
string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${symbols}")
foreach(version IN LISTS versions)
  string(REPLACE "GLIBC_" "" version ${version})
  if(version VERSION_GREATER glibc)
    set(glibc ${version})
  endif()
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${glibc})")
