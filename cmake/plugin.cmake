# The plugin's own code: capture and export, built once as objects and linked both into the
# loadable module and into the tests. Allocation lives in its own file so that tests can link a
# failing allocator in its place.
add_library(plugin_core OBJECT
  capture/capture.cpp
  export/number_format.cpp
  export/output_file.cpp
  export/milkshape_writer.cpp
  export/save.cpp)
target_include_directories(plugin_core PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(plugin_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options(plugin_core PRIVATE -fno-exceptions -fno-rtti -Wconversion -Wshadow)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i[3-6]86" OR CMAKE_CXX_COMPILER MATCHES "i686")
  # Exact float arithmetic needs SSE2 rather than x87 extended precision.
  target_compile_options(plugin_core PUBLIC -msse2 -mfpmath=sse)
endif()

add_library(plugin_allocation OBJECT capture/allocation.cpp)
target_include_directories(plugin_allocation PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(plugin_allocation PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The loadable module, named as the host expects. The host operations stay undefined here and are
# resolved from the program that loads it.
add_library(korvani_plugin MODULE plugin/plugin.cpp
  $<TARGET_OBJECTS:plugin_core> $<TARGET_OBJECTS:plugin_allocation>)
target_include_directories(korvani_plugin PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(korvani_plugin PRIVATE -fno-exceptions -fno-rtti)
set_target_properties(korvani_plugin PROPERTIES
  PREFIX "" SUFFIX "" OUTPUT_NAME "KorvaniMilkshapeExport.p"
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
if(NOT WIN32)
  target_link_options(korvani_plugin PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/plugin/exports.map)
  set_property(TARGET korvani_plugin APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/plugin/exports.map)
endif()
install(TARGETS korvani_plugin LIBRARY DESTINATION lib/korvani-milkshape)

if(WIN32)
  # On Windows the module imports every host operation by name from "ac3d.exe", through an import
  # library made from the host's export list. Its own exports come from plugin.def alone, and the
  # compiler runtime is linked in so that it needs nothing beyond KERNEL32.dll and msvcrt.dll.
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool is needed to make the host import library; set CMAKE_DLLTOOL")
  endif()
  set(KORVANI_HOST_IMPORTS ${PROJECT_BINARY_DIR}/libac3d.a)
  add_custom_command(OUTPUT ${KORVANI_HOST_IMPORTS}
    COMMAND ${CMAKE_DLLTOOL} -d ${PROJECT_SOURCE_DIR}/host/ac3d_imports.def
            -l ${KORVANI_HOST_IMPORTS} -D ac3d.exe
    DEPENDS ${PROJECT_SOURCE_DIR}/host/ac3d_imports.def
    COMMENT "Making the ac3d.exe import library" VERBATIM)
  add_custom_target(ac3d_import_library DEPENDS ${KORVANI_HOST_IMPORTS})
  add_dependencies(korvani_plugin ac3d_import_library)
  target_sources(korvani_plugin PRIVATE plugin/plugin.def)
  target_link_libraries(korvani_plugin PRIVATE ${KORVANI_HOST_IMPORTS})
  target_link_options(korvani_plugin PRIVATE -static-libgcc -static-libstdc++)
endif()
