# Removes what an install wrote: cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake
# Every file the manifest lists goes, then the bundle's folders (lib/corvanta) once empty; shared
# folders such as share/applications stay. After removing a desktop entry from a live system (no
# DESTDIR) the desktop's database of entries is refreshed.

if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No install manifest at \"${MANIFEST}\": nothing was installed from this build folder")
endif()

file(STRINGS "${MANIFEST}" installed)
set(bundle_dirs)
set(entry_dirs)
foreach(path IN LISTS installed)
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
  if(path MATCHES "^(.*/lib/corvanta)/")
    list(APPEND bundle_dirs "${CMAKE_MATCH_1}")
  endif()
  if(path MATCHES "\\.desktop$")
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND entry_dirs "${dir}")
  endif()
endforeach()

# The bundle folder holds only what the install put there.
list(REMOVE_DUPLICATES bundle_dirs)
foreach(dir IN LISTS bundle_dirs)
  file(GLOB_RECURSE left LIST_DIRECTORIES false "${dir}/*")
  if(left)
    message(WARNING "Keeping ${dir}: it holds files the install did not write")
  else()
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()

if("$ENV{DESTDIR}" STREQUAL "" AND entry_dirs)
  find_program(update_desktop_database update-desktop-database)
  if(update_desktop_database)
    list(REMOVE_DUPLICATES entry_dirs)
    foreach(dir IN LISTS entry_dirs)
      execute_process(COMMAND ${update_desktop_database} -q "${dir}")
    endforeach()
  endif()
endif()
