# The table generator for the build machine, when the compiler is built for
# another one: the same source tree, configured with the host's own
# compiler; with QUILLET_TABLEGEN_ONLY it holds nothing beyond the generator.
include(ExternalProject)
set(host_generator_dir ${CMAKE_BINARY_DIR}/host-table-generator)
if(CMAKE_HOST_WIN32)
  set(host_generator ${host_generator_dir}/generate_tables.exe)
else()
  set(host_generator ${host_generator_dir}/generate_tables)
endif()
ExternalProject_Add(host_table_generator
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${host_generator_dir}
  CMAKE_ARGS -DQUILLET_TABLEGEN_ONLY=ON -DCMAKE_BUILD_TYPE=Release
  BUILD_BYPRODUCTS ${host_generator}
  INSTALL_COMMAND ""
  LOG_CONFIGURE ON
  LOG_BUILD ON
  LOG_OUTPUT_ON_FAILURE ON
  BUILD_ALWAYS ON)
set(table_generator ${host_generator})
# The target orders the builds; the file makes the tables be generated again
# when the generator has changed.
set(table_generator_depends host_table_generator ${host_generator})
