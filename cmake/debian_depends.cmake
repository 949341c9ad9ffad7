# Read by cpack: the package depends on what the packaged compiler loads. A
# statically linked compiler loads nothing; a dynamic one needs the C library
# at the highest GLIBC_ symbol version it uses.
include(${CPACK_QUILLET_PACKAGED_COMPILER_FILE})
execute_process(COMMAND objdump -p ${QUILLET_PACKAGED_COMPILER}
                OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${QUILLET_PACKAGED_COMPILER}")
endif()
if(NOT headers MATCHES "NEEDED")
  return()
endif()
execute_process(COMMAND objdump -T ${QUILLET_PACKAGED_COMPILER}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump could not read the symbols of ${QUILLET_PACKAGED_COMPILER}")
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
