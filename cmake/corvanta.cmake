# Shared helpers for the project's targets.

# corvanta_glob(OUT ROOT [EXCLUDE regex...]): every .cc below ROOT, re-globbed when files appear.
function(corvanta_glob out root)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/*.cc ${root}/*.c)
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Unity builds: a target's sources are compiled a few at a time as one unit, so that the heavy
# headers (gtkmm, nlohmann-json, GoogleTest) are parsed once per unit instead of once per file.
# Our own implementation instead of CMake's: the generated units include the sources by paths
# relative to the source tree, so ccache (with base_dir) hits across clones of the repository.
# Sources are grouped by their area (the first two folders below ROOT: features/playback,
# core/async, ...), so adding a file regroups only its own area (or, for a small area, the small
# areas below the same first folder).
option(CORVANTA_UNITY "Compile sources in groups (off: one unit per file, for quick incremental builds)" ON)
set(CORVANTA_UNITY_BATCH 8 CACHE STRING "Largest number of sources in one unit")

# corvanta_unity(TARGET ROOT): groups TARGET's .cc sources below ROOT. A source whose
# CORVANTA_UNITY_SKIP property is set, or that is generated, is compiled on its own.
function(corvanta_unity target root)
  if(NOT CORVANTA_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(areas)
  foreach(s IN LISTS sources)
    if(NOT IS_ABSOLUTE "${s}")
      set(s "${source_dir}/${s}")
    endif()
    if(NOT s MATCHES "\\.cc$" OR s MATCHES "^${CMAKE_BINARY_DIR}/")
      continue()
    endif()
    get_source_file_property(skip "${s}" CORVANTA_UNITY_SKIP)
    if(skip)
      continue()
    endif()
    file(RELATIVE_PATH rel "${root}" "${s}")
    if(rel MATCHES "^\\.\\./")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+/[^/]+/" area "${rel}")
    if(NOT area)
      string(REGEX MATCH "^[^/]+/" area "${rel}")
    endif()
    if(NOT area)
      set(area "top/")
    endif()
    string(REGEX REPLACE "[^A-Za-z0-9]+" "_" key "${area}")
    list(APPEND areas ${key})
    list(APPEND members_${key} "${s}")
    string(REGEX MATCH "^[^/]+/" top "${rel}")
    string(REGEX REPLACE "[^A-Za-z0-9]+" "_" top_${key} "${top}")
  endforeach()
  list(REMOVE_DUPLICATES areas)

  # Areas of a few files share units with the other small areas below the same first folder:
  # every unit parses the heavy headers once, and a unit of one or two sources paid that for
  # little code. An area of half a batch or more keeps units of its own.
  math(EXPR small "${CORVANTA_UNITY_BATCH} / 2")
  set(grouped)
  foreach(key IN LISTS areas)
    list(LENGTH members_${key} n)
    if(n LESS small)
      set(pool "${top_${key}}small_")
      list(APPEND members_${pool} ${members_${key}})
    else()
      set(pool ${key})
    endif()
    list(APPEND grouped ${pool})
  endforeach()
  list(REMOVE_DUPLICATES grouped)
  set(areas ${grouped})

  set(units)
  foreach(key IN LISTS areas)
    list(LENGTH members_${key} n)
    if(n LESS 2)
      continue()
    endif()
    # Split the area evenly: ceil(n / batch) units of nearly equal size.
    math(EXPR count "(${n} + ${CORVANTA_UNITY_BATCH} - 1) / ${CORVANTA_UNITY_BATCH}")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      math(EXPR begin "${i} * ${n} / ${count}")
      math(EXPR end "(${i} + 1) * ${n} / ${count}")
      math(EXPR len "${end} - ${begin}")
      list(SUBLIST members_${key} ${begin} ${len} part)
      set(content "// Generated: one compilation unit for several sources.\n")
      foreach(s IN LISTS part)
        file(RELATIVE_PATH inc "${CMAKE_SOURCE_DIR}" "${s}")
        string(APPEND content "#include \"${inc}\"\n")
      endforeach()
      set(unit "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/${key}${i}.cc")
      file(CONFIGURE OUTPUT "${unit}" CONTENT "${content}" @ONLY)
      # A source's private types seen from the unit look like a header's to this warning.
      set_source_files_properties("${unit}" PROPERTIES COMPILE_OPTIONS "-Wno-subobject-linkage")
      set_source_files_properties(${part} PROPERTIES HEADER_FILE_ONLY ON)
      list(APPEND units "${unit}")
    endforeach()
  endforeach()
  if(units)
    target_sources(${target} PRIVATE ${units})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  endif()
endfunction()
