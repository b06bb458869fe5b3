# korvani_plugin_code(TARGET): the flags every file of the plugin is built with. The plugin runs
# inside the host, so it carries no exceptions or RTTI, and it is held to the stricter warnings.
function(korvani_plugin_code target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -Wconversion -Wshadow)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "i[3-6]86" OR CMAKE_CXX_COMPILER MATCHES "i686")
    # Exact float arithmetic needs SSE2 rather than x87 extended precision.
    target_compile_options(${target} PUBLIC -msse2 -mfpmath=sse)
  endif()
endfunction()
