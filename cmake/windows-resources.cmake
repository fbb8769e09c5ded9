# Version information and an application manifest for each Windows program, so that Explorer,
# AppLocker and IT's inventory show what it is, and Windows knows the systems it was made for.

set(LORVANE_COMPANY_NAME "TAVRIX" CACHE STRING "The company's name, as programs show it")

# The oldest Windows the programs run on: Windows 7 SP1. Header declarations follow it
# (_WIN32_WINNT), and newer functions are looked up at run time.
set(LORVANE_WINDOWS_MINIMUM 0x0601)

# Adds the version resource and the manifest to `target`; `description` is the
# FileDescription that Explorer and the Task Manager show.
function(lorvane_windows_resources target description)
  set(LORVANE_RC_NAME "${target}${CMAKE_EXECUTABLE_SUFFIX}")
  set(LORVANE_RC_DESCRIPTION "${description}")
  set(LORVANE_RC_INTERNAL "${target}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/resources/${target}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/program.manifest.in" "${dir}/program.manifest" @ONLY)
  set(LORVANE_RC_MANIFEST "${dir}/program.manifest")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/program.rc.in" "${dir}/program.rc" @ONLY)
  target_sources(${target} PRIVATE "${dir}/program.rc")
  set_source_files_properties("${dir}/program.rc" TARGET_DIRECTORY ${target} PROPERTIES
    OBJECT_DEPENDS "${dir}/program.manifest")
endfunction()
